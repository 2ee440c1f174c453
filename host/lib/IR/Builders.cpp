// SPDX-License-Identifier: Apache-2.0
#include "omta/IR/Builders.h"

namespace omta {

// Builds function types and creates operations, linking them in at the builder's insertion point.
FunctionType Builder::getFunctionType(TypeRange inputs, TypeRange results) const {
  vorn::SmallVector<Type, 4> in(inputs.begin(), inputs.end());
  vorn::SmallVector<Type, 4> out(results.begin(), results.end());
  return FunctionType::get(context, in, out);
}

Operation *OpBuilder::insert(Operation *op) {
  // With no insertion block the operation is returned detached.
  if (!op || !insertBlock) return op;
  insertBlock->insertBefore(insertBefore, op);
  // The listener is told after linking, so it sees the operation in its block.
  if (listener) listener->notifyOperationInserted(op);
  return op;
}

Operation *OpBuilder::create(const OperationState &state) { return insert(Operation::create(state)); }

} // namespace omta
