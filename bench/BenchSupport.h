// SPDX-License-Identifier: Apache-2.0
// What the benchmark programs share: the workloads, made once per process
// in each form, and the registration of one benchmark over every size and
// shape.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <string>

#include "Workload.h"

namespace omta::tazu::bench {

// A workload in its two serialised forms.
struct Workload {
  WorkloadShape shape = WorkloadShape::Kernels;
  size_t numOps = 0;
  std::string text;
  std::string bytecode;
};

// Built, verified and serialised on first use; later calls return the same.
const Workload &getWorkload(size_t numOps, WorkloadShape shape);

// The sizes every benchmark runs at.
inline constexpr size_t kWorkloadSizes[] = {10'000, 100'000, 1'000'000};

const char *shapeName(WorkloadShape shape);

// Registers `body` as "<name>/<shape>/<N>" for every size and shape, each
// then set up by `configure` (millisecond unit by default).
using BenchmarkBody = std::function<void(benchmark::State &, const Workload &)>;
void registerOverWorkloads(const std::string &name, BenchmarkBody body,
                           const std::function<void(benchmark::internal::Benchmark *)> &configure = {});

// Per-operation and per-byte figures of a run over `bytes` bytes.
void reportPerOp(benchmark::State &state, const Workload &workload, size_t bytes);

// A fresh context with the workload's dialects loaded, whose diagnostics
// stop the benchmark (a workload that fails to read is a broken benchmark).
std::unique_ptr<OMTAContext> makeContext();

} // namespace omta::tazu::bench
