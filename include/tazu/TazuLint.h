// SPDX-License-Identifier: Apache-2.0
// Consistency checks the verifiers leave out: IR they accept that is very
// likely not what its author meant (fragments that do not fit an mma's shape,
// a stored value that is not the work-item's share, element-type properties
// that contradict the types at hand), on request (tazu-opt --lint); each
// finding names its check as " [tazu-lint:CODE]".
#pragma once

#include "omta/IR/Operation.h"
#include "vorn/ArrayRef.h"

namespace omta::tazu {

// A check, by the code its findings end with.
struct LintCheck {
  vorn::StringRef code;
  vorn::StringRef summary;
};
vorn::ArrayRef<LintCheck> getLintChecks();

// Runs every check on `root` and the operations nested in it, in walk order,
// reporting each finding at its operation: a warning, or an error with
// `asErrors`. Fails when `asErrors` is set and something was found. The
// checks trust what the verifier guarantees, so `root` is verified first:
// IR that does not verify gets the verifier's errors, no finding, and a
// failed result.
LogicalResult lintOperations(Operation *root, bool asErrors);

} // namespace omta::tazu
