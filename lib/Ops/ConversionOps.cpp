// SPDX-License-Identifier: Apache-2.0
// The narrow-float conversions' verifier, written once for both.
#include "tazu/ConversionOps.h"

#include "omta/IR/BuiltinTypes.h"

namespace omta::tazu {

template <typename Derived, typename Facts, bool Narrows>
LogicalResult NarrowFloatConversionOp<Derived, Facts, Narrows>::verify() {
  Operation *op = this->getOperation();
  // A missing operand or result is the trait checks' to report.
  if (op->getNumOperands() != 1 || op->getNumResults() != 1 || !op->getOperand(0)) return success();
  const Type srcType = op->getOperand(0).getType();
  const Type dstType = op->getResult(0).getType();
  if (vorn::isa<VectorType>(srcType) != vorn::isa<VectorType>(dstType))
    return op->emitOpError("both src and dst should be vector types or both should be scalar types");

  // A type that is neither integer nor float has no width (0), so it fails
  // the rule on whichever side must be the wider one.
  const unsigned srcWidth = getElementTypeOrSelf(srcType).getIntOrFloatBitWidth();
  const unsigned dstWidth = getElementTypeOrSelf(dstType).getIntOrFloatBitWidth();
  // Deliberately a plain error, without the operation-name prefix.
  if constexpr (Narrows) {
    if (dstWidth >= srcWidth) return op->emitError("dst element bitwidth should be less than src element bitwidth");
  } else {
    if (dstWidth <= srcWidth) return op->emitError("dst element bitwidth should be greater than src element bitwidth");
  }
  return success();
}

template class NarrowFloatConversionOp<TruncfOp, TruncfOpFacts, true>;
template class NarrowFloatConversionOp<ExtfOp, ExtfOpFacts, false>;

} // namespace omta::tazu
