// SPDX-License-Identifier: Apache-2.0
// Building the reference workload's five-operation mix (a local id query, a
// constant, a 1D load, a store and a prefetch) through the C++ builders, one
// function of N operations: what the Python builders of the same mix
// (bench/python_bench.py) are measured against.
#include <benchmark/benchmark.h>

#include "Workload.h"
#include "omta/Dialect/VORN/VORNDialect.h"
#include "tazu/TazuOps.h"

namespace {

using namespace omta;
using namespace omta::tazu;

void buildMix(benchmark::State &state) {
  const auto numOps = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto context = std::make_unique<OMTAContext>();
    context->setThreadCount(1);
    bench::loadWorkloadDialects(*context);
    Location loc = UnknownLoc::get(context.get());
    OwningOpRef<ModuleOp> module = ModuleOp::create(loc);
    OpBuilder top = OpBuilder::atBlockEnd(module->getBody());
    Type ptr = VORN::VORNPointerType::get(context.get(), 1), i32 = top.getI32Type();
    FuncOp func = FuncOp::create(top, loc, "kernel", top.getFunctionType({ptr, ptr}, {}));
    Value src = func.getBody()->getArgument(0), dst = func.getBody()->getArgument(1);
    OpBuilder b = OpBuilder::atBlockEnd(func.getBody());
    state.ResumeTiming();
    for (size_t i = 0; i < numOps / 5; ++i) {
      WorkitemIdXOp::create(b, loc, i32, VORN::ConstantRangeAttr());
      ConstantOp::create(b, loc, i32, static_cast<int64_t>(i % 1024));
      Value v = BlockLoadOp::create(b, loc, i32, src, LoadCacheControlAttr()).getRes();
      BlockStoreOp::create(b, loc, dst, v, StoreCacheControlAttr());
      PrefetchOp::create(b, loc, src, LoadCacheControlAttr());
    }
    benchmark::DoNotOptimize(module.get());
    state.PauseTiming();
    module.reset();
    context.reset();
    state.ResumeTiming();
  }
  state.counters["ns_per_op"] = benchmark::Counter(static_cast<double>(numOps) * state.iterations(),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(buildMix)->Name("build_mix/cpp")->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
