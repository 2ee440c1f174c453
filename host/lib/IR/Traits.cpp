// SPDX-License-Identifier: Apache-2.0
// The host's trait checks, the memory-effect singletons and the check of
// the views' constructor.
#include "omta/IR/OpDefinition.h"
#include "omta/Interfaces/SideEffectInterfaces.h"

namespace omta {

// The message separates registered from unregistered operations, as a view can fail to match
// simply because the operation's name was never registered.
void OpState::reportWrongView(vorn::StringRef className, vorn::StringRef viewName, Operation *op) {
  report_fatal_error(className.str() + ": a view of '" + viewName.str() + "' cannot be made from " +
                     (op->isRegistered() ? "the operation '" : "the unregistered operation '") +
                     op->getName().getStringRef().str() + "'");
}

namespace OpTrait::impl {

// The fixed-count traits differ only in what they count and how they word it.
static LogicalResult requireCount(Operation *op, unsigned count, unsigned expected, const char *message) {
  // Returning the diagnostic turns it into a failure, so the message and the result come from one
  // expression. The message is fixed text and leaves out the count found, unlike the checks
  // further down that take a count.
  if (count != expected) return op->emitOpError() << message;
  return success();
}

LogicalResult verifyZeroRegions(Operation *op) {
  return requireCount(op, op->getNumRegions(), 0, "requires zero regions");
}
LogicalResult verifyOneRegion(Operation *op) { return requireCount(op, op->getNumRegions(), 1, "requires one region"); }
LogicalResult verifyZeroResults(Operation *op) {
  return requireCount(op, op->getNumResults(), 0, "requires zero results");
}
LogicalResult verifyOneResult(Operation *op) { return requireCount(op, op->getNumResults(), 1, "requires one result"); }
LogicalResult verifyZeroOperands(Operation *op) {
  return requireCount(op, op->getNumOperands(), 0, "requires zero operands");
}
LogicalResult verifyOneOperand(Operation *op) {
  return requireCount(op, op->getNumOperands(), 1, "requires a single operand");
}
// Has its own wording instead of using the shared helper, because the message includes the number
// of successors found.
LogicalResult verifyZeroSuccessors(Operation *op) {
  if (op->getNumSuccessors() != 0)
    return op->emitOpError() << "requires 0 successors but found " << op->getNumSuccessors();
  return success();
}
LogicalResult verifyNOperands(Operation *op, unsigned count) {
  if (op->getNumOperands() != count)
    return op->emitOpError() << "expected " << count << " operands, but found " << op->getNumOperands();
  return success();
}
// A lower bound only: a count equal to the minimum passes, and there is no upper limit.
LogicalResult verifyAtLeastNOperands(Operation *op, unsigned count) {
  if (op->getNumOperands() < count)
    return op->emitOpError() << "expected " << count << " or more operands, but found " << op->getNumOperands();
  return success();
}

// Serves counts chosen by the caller, so the message has to give both the expected and the actual
// number.
LogicalResult verifyNRegions(Operation *op, unsigned count) {
  if (op->getNumRegions() != count)
    return op->emitOpError() << "requires " << count << " regions, but found " << op->getNumRegions();
  return success();
}
LogicalResult verifyNResults(Operation *op, unsigned count) {
  if (op->getNumResults() != count)
    return op->emitOpError() << "requires " << count << " results, but found " << op->getNumResults();
  return success();
}
// Checks the position and nothing else. An operation that is in no block fails as well, and that
// test comes first because the block is dereferenced next.
LogicalResult verifyIsTerminator(Operation *op) {
  Block *block = op->getBlock();
  if (!block || block->back() != op) return op->emitOpError() << "must be the last operation of its block";
  return success();
}

} // namespace OpTrait::impl

// One instance for the whole process, built on first use; the language makes that initialisation
// thread-safe. Since each call returns the same address, resources can be compared by pointer. The
// caller does not own it.
SideEffects::DefaultResource *SideEffects::DefaultResource::get() {
  static DefaultResource instance;
  return &instance;
}
// Shared like the default resource: the effect is represented by the address of a single object,
// so asking for it allocates nothing and the pointer must not be deleted.
MemoryEffects::Read *MemoryEffects::Read::get() {
  static Read instance;
  return &instance;
}
MemoryEffects::Write *MemoryEffects::Write::get() {
  static Write instance;
  return &instance;
}

} // namespace omta
