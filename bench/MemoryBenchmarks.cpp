// SPDX-License-Identifier: Apache-2.0
// Memory of a loaded module, per operation: what a module read from text or
// bytecode (or built) holds once loaded, its context's uniqued types and
// attributes included, and the peak during the load, input buffer copies
// and parser tables included. The workload's own text is allocated before
// the count starts and is not counted.
//
// Every allocation of the process goes through malloc, operator new
// included, so this program puts its own malloc family in front of the C
// library's and counts the usable size of each block.
#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "BenchSupport.h"
#include "omta/Bytecode/Bytecode.h"
#include "omta/Parser/Parser.h"

extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void *__libc_memalign(size_t, size_t);
void __libc_free(void *);
}

namespace {

// The counters of the interposed allocator; process-wide by nature.
std::atomic<size_t> liveBytes{0};
std::atomic<size_t> peakBytes{0};

void *counted(void *p) {
  if (!p) return p;
  size_t now = liveBytes.fetch_add(malloc_usable_size(p), std::memory_order_relaxed) + malloc_usable_size(p);
  size_t peak = peakBytes.load(std::memory_order_relaxed);
  while (now > peak && !peakBytes.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {}
  return p;
}
void uncount(void *p) {
  if (p) liveBytes.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
}

} // namespace

extern "C" {
void *malloc(size_t size) { return counted(__libc_malloc(size)); }
void *calloc(size_t n, size_t size) { return counted(__libc_calloc(n, size)); }
void *realloc(void *p, size_t size) {
  uncount(p);
  return counted(__libc_realloc(p, size));
}
void free(void *p) {
  uncount(p);
  __libc_free(p);
}
void *memalign(size_t align, size_t size) { return counted(__libc_memalign(align, size)); }
void *aligned_alloc(size_t align, size_t size) { return counted(__libc_memalign(align, size)); }
int posix_memalign(void **out, size_t align, size_t size) {
  void *p = counted(__libc_memalign(align, size));
  if (!p) return ENOMEM;
  *out = p;
  return 0;
}
}

using namespace omta;
using namespace omta::tazu::bench;

namespace {

// Loads the workload `how`, and reports the bytes held after the load and
// the peak during it, both per operation, over the baseline before it.
template <typename Load> void measure(benchmark::State &state, const Workload &w, Load load) {
  for (auto _ : state) {
    size_t baseline = liveBytes.load();
    peakBytes.store(baseline);
    std::unique_ptr<OMTAContext> context = makeContext();
    OwningOpRef<ModuleOp> module = load(*context);
    if (!module) {
      state.SkipWithError("the workload did not load");
      return;
    }
    size_t loaded = liveBytes.load() - baseline, peak = peakBytes.load() - baseline;
    double ops = static_cast<double>(w.numOps);
    state.counters["loaded_bytes_per_op"] = static_cast<double>(loaded) / ops;
    state.counters["peak_bytes_per_op"] = static_cast<double>(peak) / ops;
    state.counters["loaded_MB"] = static_cast<double>(loaded) / 1e6;
    // The share of the operations themselves (results, operands, regions
    // and properties included).
    state.counters["ir_bytes_per_op"] = static_cast<double>(context->getIRAllocator().getBytesReserved()) / ops;
  }
}

// The reference workload of bench/workload.py (one function, the same text):
// a five-operation mix, 0.6 results and 0.8 operands per operation.
std::string referenceWorkloadText(size_t numOps) {
  std::string text = "builtin.func @kernel0(%arg0: !vorn.ptr<1>, %arg1: !vorn.ptr<1>) {\n";
  for (size_t i = 0; i < numOps / 5; ++i) {
    std::string n = std::to_string(i);
    text += "  %t" + n + " = tazu.local_id.x : i32\n  %c" + n + " = builtin.constant " + std::to_string(i % 1024) +
            " : i32\n  %v" + n + " = tazu.blockload %arg0 : (!vorn.ptr<1>) -> i32\n  tazu.blockstore %arg1, %v" + n +
            " : (!vorn.ptr<1>, i32)\n  tazu.prefetch %arg0 : (!vorn.ptr<1>)\n";
  }
  return text + "}\n";
}

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  auto once = [](benchmark::internal::Benchmark *b) { b->Iterations(1); };
  registerOverWorkloads(
      "memory_parse_text",
      [](benchmark::State &state, const Workload &w) {
        measure(state, w, [&](OMTAContext &context) { return parseSourceString(w.text, &context, "workload.omta"); });
      },
      once);
  registerOverWorkloads(
      "memory_read_bytecode",
      [](benchmark::State &state, const Workload &w) {
        measure(state, w, [&](OMTAContext &context) { return readBytecode(w.bytecode, &context, "workload.omtabc"); });
      },
      once);
  registerOverWorkloads(
      "memory_build",
      [](benchmark::State &state, const Workload &w) {
        measure(state, w, [&](OMTAContext &context) {
          return buildWorkload(context, {w.numOps, /*seed=*/1, w.shape});
        });
      },
      once);
  for (size_t size : kWorkloadSizes) {
    std::string name = "memory_parse_reference/" + std::to_string(size);
    benchmark::RegisterBenchmark(
        name.c_str(),
        [size](benchmark::State &state) {
          Workload w;
          w.numOps = size;
          w.text = referenceWorkloadText(size);
          measure(state, w, [&](OMTAContext &context) { return parseSourceString(w.text, &context, "workload.omta"); });
        })
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
