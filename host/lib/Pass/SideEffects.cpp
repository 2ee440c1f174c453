// SPDX-License-Identifier: Apache-2.0
#include "omta/Pass/SideEffects.h"

#include "omta/IR/BuiltinDialect.h"

namespace omta {

void SideEffectTable::set(OMTAContext *context, vorn::StringRef name, SideEffect effect) {
  if (std::optional<RegisteredOperationName> info = RegisteredOperationName::lookup(name, context)) set(*info, effect);
}

SideEffect SideEffectTable::lookup(Operation *op) const {
  if (op->getNumRegions() != 0) return SideEffect::Unknown;
  return lookup(op->getName());
}

void addHostSideEffects(SideEffectTable &table, OMTAContext *context) {
  for (vorn::StringRef name : {ConstantOp::getOperationName(), AddIOp::getOperationName(), MulIOp::getOperationName()})
    table.set(context, name, SideEffect::Pure);
}

} // namespace omta
