// SPDX-License-Identifier: Apache-2.0
// cse: merges an operation into an equal one that dominates it. Pure
// operations merge within dominance (a block and the regions nested in it);
// reads merge within one block while no operation that may write comes
// between them.
#include <vector>

#include "absl/hash/hash.h"
#include "omta/Pass/SideEffects.h"
#include "omta/Transforms/Passes.h"

namespace omta {

namespace {

// Two operations are equal when they have the same name, operands,
// properties, attributes and result types.
struct OperationHash {
  size_t operator()(Operation *op) const {
    size_t hash = absl::HashOf(op->getName(), op->getDiscardableAttrDictionary(), op->hashProperties());
    for (Value operand : op->getOperands()) hash = absl::HashOf(hash, operand);
    for (Value result : op->getResults()) hash = absl::HashOf(hash, result.getType());
    return hash;
  }
};

struct OperationEqual {
  bool operator()(Operation *a, Operation *b) const {
    if (a == b) return true;
    if (a->getName() != b->getName() || a->getDiscardableAttrDictionary() != b->getDiscardableAttrDictionary() ||
        a->getNumOperands() != b->getNumOperands() || a->getNumResults() != b->getNumResults())
      return false;
    for (unsigned i = 0; i < a->getNumOperands(); ++i)
      if (a->getOperand(i) != b->getOperand(i)) return false;
    for (unsigned i = 0; i < a->getNumResults(); ++i)
      if (a->getResult(i).getType() != b->getResult(i).getType()) return false;
    const OperationModel *model = a->getName().getModel();
    if (!model) return a->getPropertiesAsAttribute() == b->getPropertiesAsAttribute();
    return model->compareProperties(a->getPropertiesStorage(), b->getPropertiesStorage());
  }
};

using OperationSet = vorn::DenseSet<Operation *, OperationHash, OperationEqual>;

class CSEPass final : public PassWrapper<CSEPass, OperationPass<void>> {
public:
  explicit CSEPass(std::shared_ptr<const PassExtensions> extensions = nullptr) : extensions(std::move(extensions)) {}

  vorn::StringRef getArgument() const override { return "cse"; }
  vorn::StringRef getDescription() const override {
    return "merge equal pure operations within dominance, and equal reads with no write between them";
  }
  // Extensions given to the constructor take the place of those of the pass
  // manager.
  LogicalResult initialize(OMTAContext *context) override {
    sideEffects = getSideEffects();
    if (extensions) {
      sideEffects = SideEffectTable();
      extensions->populateSideEffects(sideEffects, context);
    }
    return success();
  }

  void runOnOperation() override {
    OperationSet known;
    for (Region &region : getOperation()->getRegions()) processRegion(region, known);
  }

private:
  void processRegion(Region &region, OperationSet &known) {
    for (const auto &block : region) processBlock(*block, known);
  }

  // `known` holds the pure operations that dominate the block; what the
  // block adds is taken out again when it is done.
  void processBlock(Block &block, OperationSet &known) {
    std::vector<Operation *> added;
    // Reads of this block since the last operation that may write.
    OperationSet reads;
    for (Operation *op = block.front(); op;) {
      Operation *next = op->getNextNode();
      for (Region &region : op->getRegions()) processRegion(region, known);
      SideEffect effect = sideEffects.lookup(op);
      if (effect == SideEffect::Pure && op->getNumResults() != 0) {
        if (!mergeInto(op, known)) added.push_back(op);
      } else if (effect == SideEffect::Reads && op->getNumResults() != 0) {
        mergeInto(op, reads);
      } else if (sideEffects.mayWrite(op)) {
        reads.clear();
      }
      op = next;
    }
    for (Operation *op : added) known.erase(op);
  }

  // Replaces `op` by its equal in `set` and erases it, or adds it to `set`.
  bool mergeInto(Operation *op, OperationSet &set) {
    auto [it, inserted] = set.insert(op);
    if (inserted) return false;
    op->replaceAllUsesWith((*it)->getResults());
    op->erase();
    ++numMerged;
    return true;
  }

  std::shared_ptr<const PassExtensions> extensions;
  SideEffectTable sideEffects;
  PassStatistic numMerged{*this, "num-merged", "operations merged into an equal one"};
};

} // namespace

std::unique_ptr<Pass> createCSEPass(std::shared_ptr<const PassExtensions> extensions) {
  return std::make_unique<CSEPass>(std::move(extensions));
}

} // namespace omta
