// SPDX-License-Identifier: Apache-2.0
// Small containers: thin names over Abseil's, so the IR code reads as one library.
#pragma once

#include <cstddef>

#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"
#include "absl/container/inlined_vector.h"

namespace vorn {

template <typename T, size_t N = 4> using SmallVector = absl::InlinedVector<T, N>;

template <typename K, typename V, typename... HashAndEq> using DenseMap = absl::flat_hash_map<K, V, HashAndEq...>;

template <typename K, typename... HashAndEq> using DenseSet = absl::flat_hash_set<K, HashAndEq...>;

} // namespace vorn
