// SPDX-License-Identifier: Apache-2.0
// The host's trait checks and the memory-effect singletons.
#include "omta/IR/OpDefinition.h"
#include "omta/Interfaces/SideEffectInterfaces.h"

namespace omta {

namespace OpTrait::impl {

LogicalResult verifyZeroRegions(Operation *op) {
  if (op->getNumRegions() != 0) return op->emitOpError() << "requires zero regions";
  return success();
}
LogicalResult verifyOneRegion(Operation *op) {
  if (op->getNumRegions() != 1) return op->emitOpError() << "requires one region";
  return success();
}
LogicalResult verifyZeroResults(Operation *op) {
  if (op->getNumResults() != 0) return op->emitOpError() << "requires zero results";
  return success();
}
LogicalResult verifyOneResult(Operation *op) {
  if (op->getNumResults() != 1) return op->emitOpError() << "requires one result";
  return success();
}
LogicalResult verifyZeroSuccessors(Operation *op) {
  if (op->getNumSuccessors() != 0)
    return op->emitOpError() << "requires 0 successors but found " << op->getNumSuccessors();
  return success();
}
LogicalResult verifyZeroOperands(Operation *op) {
  if (op->getNumOperands() != 0) return op->emitOpError() << "requires zero operands";
  return success();
}
LogicalResult verifyOneOperand(Operation *op) {
  if (op->getNumOperands() != 1) return op->emitOpError() << "requires a single operand";
  return success();
}
LogicalResult verifyNOperands(Operation *op, unsigned count) {
  if (op->getNumOperands() != count)
    return op->emitOpError() << "expected " << count << " operands, but found " << op->getNumOperands();
  return success();
}
LogicalResult verifyAtLeastNOperands(Operation *op, unsigned count) {
  if (op->getNumOperands() < count)
    return op->emitOpError() << "expected " << count << " or more operands, but found " << op->getNumOperands();
  return success();
}

} // namespace OpTrait::impl

SideEffects::DefaultResource *SideEffects::DefaultResource::get() {
  static DefaultResource instance;
  return &instance;
}
MemoryEffects::Read *MemoryEffects::Read::get() {
  static Read instance;
  return &instance;
}
MemoryEffects::Write *MemoryEffects::Write::get() {
  static Write instance;
  return &instance;
}

} // namespace omta
