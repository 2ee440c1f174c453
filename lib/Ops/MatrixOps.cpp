// SPDX-License-Identifier: Apache-2.0
// The accumulator check shared by the two matrix multiply-accumulate
// operations.
#include "tazu/MatrixOps.h"

namespace omta::tazu::detail {

LogicalResult verifyAccumulatorType(Operation *op, unsigned cIndex) {
  // Called directly (not by the verifier) an operation may lack its result
  // or the accumulator may be null: neither is this check's to report.
  if (op->getNumResults() == 0 || op->getNumOperands() <= cIndex || !op->getOperand(cIndex)) return success();
  // Types are uniqued: equal types are the identical type.
  if (op->getOperand(cIndex).getType() != op->getResult(0).getType())
    return op->emitOpError("type of C operand must match result type");
  return success();
}

} // namespace omta::tazu::detail
