// SPDX-License-Identifier: Apache-2.0
#include "omta/Dialect/VORN/VORNDialect.h"

namespace omta::VORN {

VORNDialect::VORNDialect(OMTAContext *context) : Dialect(getDialectNamespace(), context, TypeID::get<VORNDialect>()) {
  addTypes<VORNPointerType>();
  addAttributes<ConstantRangeAttr>();
}

VORNPointerType VORNPointerType::get(OMTAContext *context, unsigned addressSpace) {
  return getUniqued(context, addressSpace);
}

ConstantRangeAttr ConstantRangeAttr::get(OMTAContext *context, const vorn::APInt &lower, const vorn::APInt &upper) {
  // Unequal widths abort before uniquing, so no range is stored with bounds of different widths.
  if (lower.getBitWidth() != upper.getBitWidth())
    report_fatal_error("ConstantRangeAttr::get: the bounds must have the same bit width");
  return getUniqued(context, lower, upper);
}

ConstantRangeAttr ConstantRangeAttr::get(OMTAContext *context, unsigned bitWidth, int64_t lower, int64_t upper) {
  // An integer of another width would be clamped, and a bound that does not
  // fit would be cut, without a word: refuse them, as the parser does.
  if (bitWidth == 0 || bitWidth > vorn::APInt::kMaxBitWidth)
    report_fatal_error("ConstantRangeAttr::get: bit width " + std::to_string(bitWidth) + " is outside [1, " +
                       std::to_string(vorn::APInt::kMaxBitWidth) + "]");
  for (int64_t bound : {lower, upper})
    if (!vorn::APInt::isSignedIntN(bitWidth, bound))
      report_fatal_error("ConstantRangeAttr::get: bound " + std::to_string(bound) + " does not fit in a signed " +
                         std::to_string(bitWidth) + "-bit integer");
  return get(context, vorn::APInt(bitWidth, static_cast<uint64_t>(lower)),
             vorn::APInt(bitWidth, static_cast<uint64_t>(upper)));
}

} // namespace omta::VORN
