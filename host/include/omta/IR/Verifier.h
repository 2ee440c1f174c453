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
LogicalResult verify(Operation *op);

} // namespace omta
