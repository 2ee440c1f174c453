// SPDX-License-Identifier: Apache-2.0
#include "omta/IR/Dominance.h"

#include "omta/IR/Block.h"
#include "omta/IR/OpDefinition.h"

namespace omta {

namespace {

// `op` or the operation holding it that is in `block`, or null.
Operation *ancestorIn(Block *block, Operation *op) {
  while (op && op->getBlock() != block) op = op->getParentOp();
  return op;
}

// Whether the order of the operations in `block` carries meaning.
bool isOrdered(Block *block) {
  Operation *parent = block->getParentOp();
  return !parent || (parent->isRegistered() && !parent->getName().hasTrait<OpTrait::GraphRegions>());
}

} // namespace

bool DominanceInfo::blockHolds(Block *block, Operation *op) { return ancestorIn(block, op) != nullptr; }

bool DominanceInfo::properlyDominates(Operation *a, Operation *b) const {
  if (!a || !b || !a->getBlock()) return false;
  Operation *ancestor = ancestorIn(a->getBlock(), b);
  if (!ancestor || ancestor == a) return false;
  return !isOrdered(a->getBlock()) || a->isBeforeInBlock(ancestor);
}

bool DominanceInfo::properlyDominates(Value value, Operation *user) const {
  if (!value || !user) return false;
  if (Operation *def = value.getDefiningOp()) return properlyDominates(def, user);
  Block *block = value.getParentBlock();
  return block && blockHolds(block, user);
}

} // namespace omta
