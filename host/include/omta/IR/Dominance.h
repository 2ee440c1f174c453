// SPDX-License-Identifier: Apache-2.0
// Dominance queries for passes, by the rule the verifier checks: a value
// dominates an operation that may use it. The framework has no branches, so
// dominance follows the nesting alone: within a block what comes earlier
// dominates what comes later and what it holds; a block argument dominates
// its block; in a region without order (GraphRegions, or a region of an
// unregistered operation) everything the region defines dominates all of it.
#pragma once

#include "omta/IR/Value.h"

namespace omta {

class Block;
class Operation;

class DominanceInfo {
public:
  // Whether `a` comes before `b` or before an operation that holds `b`, in
  // `a`'s block (or anywhere in it, when the block's region has no order).
  // An operation does not properly dominate itself or what it holds.
  bool properlyDominates(Operation *a, Operation *b) const;
  // properlyDominates, or `a` is `b`.
  bool dominates(Operation *a, Operation *b) const { return a == b || properlyDominates(a, b); }
  // Whether `value` may be used by `user`: a result of an operation that
  // properly dominates it, or an argument of a block that holds it.
  bool properlyDominates(Value value, Operation *user) const;
  bool dominates(Value value, Operation *user) const { return properlyDominates(value, user); }
  // Whether `block` holds `op`, directly or in the regions of its operations.
  static bool blockHolds(Block *block, Operation *op);
};

} // namespace omta
