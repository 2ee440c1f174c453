// SPDX-License-Identifier: Apache-2.0
// The benchmark workload: deterministic Tazu modules of a given number of
// operations, shaped like the output of a GPU compiler's GEMM lowering. Each
// function is one sub-group's tiled kernel: the id queries and surface
// constants of its prologue, K steps of 2D prefetches, loads and
// multiply-accumulates (plain, block-scaled, or on 8-bit inputs widened with
// tazu.extf), and an epilogue that stores the tile (narrowed with tazu.truncf
// where the output is 8-bit), fences, and moves per-sub-group data with the
// 1D block operations and a cache prefetch.
#pragma once

#include <cstddef>
#include <cstdint>

#include "omta/IR/BuiltinDialect.h"

namespace omta::tazu::bench {

enum class WorkloadShape : uint8_t {
  // Many functions of one or two tiles each (tens of operations apiece).
  Kernels,
  // One function holding every tile: one block of N operations, N values.
  OneFunction,
};

struct WorkloadOptions {
  // Operations in the module, the module and the functions included.
  size_t numOps = 10000;
  uint64_t seed = 1;
  WorkloadShape shape = WorkloadShape::Kernels;
};

// The smallest module the generator makes: the module, one function and its
// prologue.
inline constexpr size_t kMinWorkloadOps = 64;

// Loads the dialects a workload uses (builtin, VORN, Tazu).
void loadWorkloadDialects(OMTAContext &context);

// Builds the workload through the operations' C++ builders, every operation
// located in a synthetic source file. The same options give the same module.
// `options.numOps` below kMinWorkloadOps is raised to it.
OwningOpRef<ModuleOp> buildWorkload(OMTAContext &context, const WorkloadOptions &options);

// The number of operations in `op` and everything nested in it.
size_t countOperations(Operation *op);

} // namespace omta::tazu::bench
