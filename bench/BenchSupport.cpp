// SPDX-License-Identifier: Apache-2.0
#include "BenchSupport.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <utility>

#include "omta/Bytecode/Bytecode.h"
#include "omta/IR/Diagnostics.h"
#include "omta/IR/Verifier.h"
#include "vorn/raw_ostream.h"

namespace omta::tazu::bench {

// Builds the generated modules the benchmarks run on and registers benchmark bodies over them. A
// registered body gets its input through getWorkload, which builds, verifies and serialises a
// module once and then serves it from a process-wide cache with no locking. Setup failures end the
// process instead of returning an error.
[[noreturn]] static void fail(const char *what) {
  std::fprintf(stderr, "benchmark workload: %s\n", what);
  std::exit(1);
}

const Workload &getWorkload(size_t numOps, WorkloadShape shape) {
  // One process runs the benchmarks one after another, on one thread.
  static std::map<std::pair<size_t, WorkloadShape>, std::unique_ptr<Workload>> cache;
  // Indexing inserts an empty slot for a new key, so null means not built yet. The workload lives
  // behind its own pointer, so returned references survive later insertions.
  std::unique_ptr<Workload> &slot = cache[{numOps, shape}];
  if (slot) return *slot;
  auto workload = std::make_unique<Workload>();
  OMTAContext context;
  OwningOpRef<ModuleOp> module = buildWorkload(context, {numOps, /*seed=*/1, shape});
  Operation *op = module.get().getOperation();
  if (failed(verify(op))) fail("the generated module does not verify");
  workload->shape = shape;
  // Counted from the module, because buildWorkload raises requests below kMinWorkloadOps.
  workload->numOps = countOperations(op);
  vorn::raw_string_ostream text(workload->text);
  OpPrintingFlags flags;
  op->print(text, flags.assumeVerified());
  text.flush();
  vorn::raw_string_ostream bytecode(workload->bytecode);
  if (failed(writeBytecode(op, bytecode))) fail("the generated module cannot be written as bytecode");
  bytecode.flush();
  slot = std::move(workload);
  return *slot;
}

const char *shapeName(WorkloadShape shape) { return shape == WorkloadShape::Kernels ? "kernels" : "one_function"; }

void registerOverWorkloads(const std::string &name, BenchmarkBody body,
                           const std::function<void(benchmark::internal::Benchmark *)> &configure) {
  for (WorkloadShape shape : {WorkloadShape::Kernels, WorkloadShape::OneFunction})
    for (size_t size : kWorkloadSizes) {
      std::string fullName = name + "/" + shapeName(shape) + "/" + std::to_string(size);
      // The lambda copies its captures, since it outlives this loop. The workload is built only
      // when the benchmark runs, before the body starts its timing loop.
      benchmark::internal::Benchmark *registered = benchmark::RegisterBenchmark(
          fullName.c_str(), [=](benchmark::State &state) { body(state, getWorkload(size, shape)); });
      registered->Unit(benchmark::kMillisecond);
      // Runs after the default unit is set, so `configure` can override it.
      if (configure) configure(registered);
    }
}

void reportPerOp(benchmark::State &state, const Workload &workload, size_t bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  // An inverted rate: seconds per operation, printed with its SI prefix.
  state.counters["time_per_op"] =
      benchmark::Counter(static_cast<double>(workload.numOps),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  // A plain ratio, independent of iterations: 5,000,000 bytes over 100,000 operations gives 50.
  state.counters["bytes_per_op"] = static_cast<double>(bytes) / static_cast<double>(workload.numOps);
}

std::unique_ptr<OMTAContext> makeContext() {
  auto context = std::make_unique<OMTAContext>();
  loadWorkloadDialects(*context);
  // The handler exits on any diagnostic, so its return only supplies the lambda's result type.
  context->getDiagEngine().registerHandler([](Diagnostic &diag) {
    std::fprintf(stderr, "benchmark workload: unexpected diagnostic: %s\n", diag.str().c_str());
    std::exit(1);
    return success();
  });
  return context;
}

} // namespace omta::tazu::bench
