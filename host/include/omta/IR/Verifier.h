// SPDX-License-Identifier: Apache-2.0
// The verifier: checks an operation and everything nested in it.
#pragma once

#include "omta/IR/Operation.h"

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

} // namespace omta
