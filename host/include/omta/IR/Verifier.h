// SPDX-License-Identifier: Apache-2.0
// The verifier: checks an operation and everything nested in it.
#pragma once

#include "omta/IR/Operation.h"
#include "vorn/FunctionRef.h"

namespace omta {

// Runs each registered operation's invariants (trait checks, property and
// type constraints, own verifier), refuses unregistered operations unless the
// context allows them, and reports every failing operation. Operations nested
// in a failing one are still checked, so one run reports all independent faults.
// An operation, type or attribute of another context than the root's (which
// would dangle once that context is destroyed) is an error at the operation
// that holds it.
// Last, it checks dominance (below).
LogicalResult verify(Operation *op);

// Checks that every operand of `op` and of the operations nested in it is
// usable where it is used: after its definition in the same block or in the
// regions nested below that block, or, for a block argument, anywhere in its
// block's region. A region of an operation with the GraphRegions trait (a
// module's body) or of an unregistered operation carries no order: what it
// defines is usable anywhere in it. A use its definition does not reach is
// an error at the use, "operand #N does not dominate this use", with the
// note "operand defined here" at the definition. Values defined outside `op`
// are usable when they dominate `op` itself.
LogicalResult verifyDominance(Operation *op);

namespace detail {
// Dominance inside the regions of `op`, which uses no value defined outside
// them; its own operands are left to the walk around it.
LogicalResult verifyDominanceWithin(Operation *op);
// The same as verifyDominance, leaving out the regions of the operations for which
// `checkedApart` returns true: their insides were checked on their own
// (the callback reports what that found, at the point of the walk where it
// belongs) and can see nothing outside them.
LogicalResult verifyDominance(Operation *op, vorn::function_ref<bool(Operation *)> checkedApart);
} // namespace detail

} // namespace omta
