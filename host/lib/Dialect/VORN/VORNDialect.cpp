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
  if (lower.getBitWidth() != upper.getBitWidth())
    report_fatal_error("ConstantRangeAttr::get: the bounds must have the same bit width");
  return getUniqued(context, lower, upper);
}

ConstantRangeAttr ConstantRangeAttr::get(OMTAContext *context, unsigned bitWidth, int64_t lower, int64_t upper) {
  return get(context, vorn::APInt(bitWidth, static_cast<uint64_t>(lower)),
             vorn::APInt(bitWidth, static_cast<uint64_t>(upper)));
}

} // namespace omta::VORN
