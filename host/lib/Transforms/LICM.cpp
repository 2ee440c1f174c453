// SPDX-License-Identifier: Apache-2.0
// licm: moves what a builtin.for computes the same way on every trip out of
// it. An operation directly in a loop's body whose operands are all defined
// outside the loop, and that is pure, goes before the loop: a speculatable
// one always, one that is not (integer division: its divisor may be zero
// exactly when the loop does not run) only when the loop surely runs, its
// bounds being constants. The body is swept until nothing moves, so a chain
// of address arithmetic leaves together; inner loops go first, so what they
// hoist may leave the outer loop as well. Operations with regions, and what
// they hold (the body of a nested if), stay.
#include <vector>

#include "omta/IR/BuiltinDialect.h"
#include "omta/Pass/SideEffects.h"
#include "omta/Transforms/Passes.h"

namespace omta {

namespace {

class LICMPass final : public PassWrapper<LICMPass, OperationPass<void>> {
public:
  vorn::StringRef getArgument() const override { return "licm"; }
  vorn::StringRef getDescription() const override {
    return "hoist the loop-invariant pure operations of builtin.for bodies out of their loops";
  }

  LogicalResult initialize(OMTAContext *) override {
    sideEffects = getSideEffects();
    return success();
  }

  void runOnOperation() override {
    std::vector<ForOp> loops;
    getOperation()->walk([&](Operation *op) {
      if (auto loop = vorn::dyn_cast<ForOp>(op)) loops.push_back(loop);
    });
    // The walk is in post-order: inner loops come first.
    for (ForOp loop : loops) hoistOutOf(loop);
  }

private:
  bool isDefinedOutside(Value value, Operation *loop) const {
    if (Operation *def = value.getDefiningOp()) return !loop->isAncestor(def);
    Operation *owner = vorn::cast<BlockArgument>(value).getOwner()->getParentOp();
    return !owner || !loop->isAncestor(owner);
  }

  bool canHoist(Operation *op, Operation *loop, bool runsAtLeastOnce) const {
    if (op->getNumRegions() != 0 || !sideEffects.isPure(op)) return false;
    if (!sideEffects.isSpeculatable(op) && !runsAtLeastOnce) return false;
    for (Value operand : op->getOperands())
      if (!isDefinedOutside(operand, loop)) return false;
    return true;
  }

  void hoistOutOf(ForOp loop) {
    Block *body = loop.getBody();
    if (!body) return;
    std::optional<uint64_t> trips = loop.getConstantTripCount();
    const bool runsAtLeastOnce = trips && *trips != 0;
    for (bool moved = true; moved;) {
      moved = false;
      for (Operation *op = body->front(); op;) {
        Operation *next = op->getNextNode();
        if (canHoist(op, loop, runsAtLeastOnce)) {
          op->moveBefore(loop);
          ++numHoisted;
          moved = true;
        }
        op = next;
      }
    }
  }

  SideEffectTable sideEffects;
  PassStatistic numHoisted{*this, "num-hoisted", "operations moved out of loops"};
};

} // namespace

std::unique_ptr<Pass> createLICMPass() { return std::make_unique<LICMPass>(); }

} // namespace omta
