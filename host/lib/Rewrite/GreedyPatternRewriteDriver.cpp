// SPDX-License-Identifier: Apache-2.0
#include "omta/Rewrite/GreedyPatternRewriteDriver.h"

#include <algorithm>

#include "omta/Pass/SideEffects.h"

namespace omta {

namespace {

// The constant a value holds: the attribute its defining operation folds to
// when that operation takes no operands (a constant), else null.
Attribute getConstantValue(Value value) {
  Operation *def = value.getDefiningOp();
  if (!def || def->getNumOperands() != 0 || def->getNumResults() != 1) return Attribute();
  std::vector<OpFoldResult> folded;
  // No operands means an empty list can be passed to fold. A fold to a value instead of an
  // attribute does not count as a constant.
  if (failed(def->fold({}, folded)) || folded.size() != 1) return Attribute();
  return folded.front().getAttribute();
}

bool isConstantLike(Operation *op) { return op->getNumResults() == 1 && getConstantValue(op->getResult(0)); }

// A stack of operations to visit; an erased operation leaves a hole so that
// removal costs nothing.
class Worklist {
public:
  void push(Operation *op) {
    // An operation already queued keeps its place: pushing A, B, A leaves A below B, and B pops
    // first.
    if (!positions.emplace(op, ops.size()).second) return;
    ops.push_back(op);
  }
  Operation *pop() {
    while (!ops.empty()) {
      Operation *op = ops.back();
      ops.pop_back();
      if (!op) continue;
      // Forgotten before it is returned, so that it can be queued again while it is being visited.
      positions.erase(op);
      return op;
    }
    return nullptr;
  }
  void remove(Operation *op) {
    auto it = positions.find(op);
    if (it == positions.end()) return;
    // The slot is nulled and not removed, because the indices in `positions` for later entries
    // must stay valid.
    ops[it->second] = nullptr;
    positions.erase(it);
  }

private:
  std::vector<Operation *> ops;
  vorn::DenseMap<Operation *, size_t> positions;
};

// Rewrites everything below the root, but not the root itself, until a whole sweep changes
// nothing. Each sweep queues all operations, and visiting one may erase, fold or rewrite it. The
// rewriter reports every change back through the notify methods, which keep the worklist free of
// erased operations and queue those that a change may have opened up. Patterns must therefore make
// their changes through the rewriter; one made behind its back could leave a dangling pointer in
// the worklist.
class GreedyDriver final : public RewriteListener {
public:
  GreedyDriver(Operation *root, const FrozenRewritePatternSet &patterns, const GreedyRewriteConfig &config)
      : root(root), patterns(patterns), config(config), rewriter(root->getContext(), this) {}

  LogicalResult run(GreedyRewriteOutcome &outcome) {
    maxNumRewrites = config.maxNumRewrites;
    if (maxNumRewrites == GreedyRewriteConfig::kScaledToInput) {
      uint64_t numOps = 0;
      root->walk([&](Operation *) { ++numOps; });
      // The budget grows with the input but never drops below kMinRewrites. A configured 0 is left
      // as it is and means no limit.
      maxNumRewrites = std::max(GreedyRewriteConfig::kMinRewrites, GreedyRewriteConfig::kRewritesPerOperation * numOps);
    }
    // The result is held back so that the guards are lifted on failure as well.
    LogicalResult result = sweep(outcome);
    // The guards go with the driver.
    for (Region &region : root->getRegions())
      for (const auto &block : region)
        for (Operation &op : *block) op.walk([](Operation *nested) { unguard(nested); });
    outcome.numRewrites = numRewrites;
    return result;
  }

private:
  LogicalResult sweep(GreedyRewriteOutcome &outcome) {
    // Success needs a final sweep without changes. With maxIterations at 1, a single rewrite
    // already ends in failure, even if nothing is left to do.
    for (unsigned sweep = 0; sweep < config.maxIterations; ++sweep) {
      changed = false;
      fillWorklist();
      while (Operation *op = worklist.pop()) {
        // Checked before each visit, so with a limit of 1 the operation popped after the first
        // rewrite is reported and left untouched, even if it needed no rewrite.
        if (limitReached()) {
          outcome.changed |= changed;
          outcome.limitReachedAt = op;
          return failure();
        }
        current = op;
        currentErased = false;
        visit(op);
        current = nullptr;
      }
      outcome.changed |= changed;
      if (!changed) return success();
    }
    return failure();
  }

  static void guard(Operation *op) {
    // A guard set by someone else is left alone, and unguard likewise lifts only the driver's own.
    if (op->getEraseGuard() == Operation::EraseGuard::None) op->setEraseGuard(Operation::EraseGuard::RewriteDriver);
  }
  static void unguard(Operation *op) {
    if (op->getEraseGuard() == Operation::EraseGuard::RewriteDriver) op->setEraseGuard(Operation::EraseGuard::None);
  }

  // Every operation under the root, so that they pop in program order.
  void fillWorklist() {
    std::vector<Operation *> order;
    std::vector<Operation *> stack;
    auto pushChildren = [&](Operation *op) {
      size_t first = stack.size();
      for (Region &region : op->getRegions())
        for (const auto &block : region)
          for (Operation &child : *block) stack.push_back(&child);
      // Reversed so that the first child is on top of the stack, which makes `order` a pre-order
      // walk. For A containing B, followed by C, it reads A, B, C.
      std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(first), stack.end());
    };
    pushChildren(root);
    while (!stack.empty()) {
      Operation *op = stack.back();
      stack.pop_back();
      order.push_back(op);
      pushChildren(op);
    }
    // The worklist pops from its end, so it is filled backwards: C, B, A go in and A comes out
    // first.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
      guard(*it);
      worklist.push(*it);
    }
  }

  void visit(Operation *op) {
    // An operation without results also has no uses, so the effect check is what keeps a store
    // alive. Without a side effect table nothing is erased here.
    if (config.sideEffects && op->use_empty() && config.sideEffects->isFreeOfEffects(op)) {
      record(rewriter.eraseOp(op));
      return;
    }
    if (config.fold && succeeded(tryFold(op))) return;
    for (const RewritePattern *pattern : patterns.getPatternsFor(op)) {
      // Set again for each pattern, since the one before may have moved it.
      rewriter.setInsertionPoint(op);
      // The name outlives the operation, for the message.
      OperationName name = op->getName();
      if (succeeded(pattern->matchAndRewrite(op, rewriter))) {
        // Counts as one rewrite however much the pattern changed. The visit ends here because `op`
        // may be gone.
        record(success());
        return;
      }
      if (currentErased)
        report_fatal_error("applyPatternsGreedily: a pattern erased the operation '" + name.getStringRef().str() +
                           "' it was given and returned failure (a pattern that fails changes nothing)");
    }
  }

  LogicalResult tryFold(Operation *op) {
    // A constant would fold to its own attribute and be materialized anew in every sweep.
    if (op->getNumResults() == 0 || isConstantLike(op)) return failure();
    std::vector<Attribute> operands;
    operands.reserve(op->getNumOperands());
    // Operands that are not constant are passed as null attributes, so their positions still
    // match.
    for (Value operand : op->getOperands()) operands.push_back(getConstantValue(operand));
    std::vector<OpFoldResult> folded;
    if (failed(op->fold(operands, folded)) || folded.size() != op->getNumResults()) return failure();

    std::vector<Value> values;
    std::vector<Operation *> materialized;
    // Constants go in front of the operation, where they dominate all uses of its results.
    rewriter.setInsertionPoint(op);
    for (unsigned i = 0; i < folded.size(); ++i) {
      if (Value value = folded[i].getValue()) {
        // Folding to its own result changes nothing.
        if (value == op->getResult(i)) return failure();
        values.push_back(value);
        continue;
      }
      Operation *constant = nullptr;
      if (Dialect *dialect = op->getDialect())
        constant =
            dialect->materializeConstant(rewriter, folded[i].getAttribute(), op->getResult(i).getType(), op->getLoc());
      if (!constant || constant->getNumResults() != 1) {
        // Nothing uses the constants made so far, so they can be erased again when a later result
        // cannot be materialized.
        for (Operation *made : materialized) (void)rewriter.eraseOp(made);
        if (constant) (void)rewriter.eraseOp(constant);
        return failure();
      }
      materialized.push_back(constant);
      values.push_back(constant->getResult(0));
    }
    record(rewriter.replaceOp(op, ValueRange(vorn::ArrayRef<Value>(values))));
    return success();
  }

  void record(LogicalResult rewrite) {
    if (failed(rewrite)) return;
    changed = true;
    ++numRewrites;
  }
  bool limitReached() const { return maxNumRewrites != 0 && numRewrites >= maxNumRewrites; }

  bool isUnderRoot(Operation *op) const {
    for (Operation *parent = op->getParentOp(); parent; parent = parent->getParentOp())
      if (parent == root) return true;
    return false;
  }

  // New operations join the current sweep, so a constant or a pattern's output can be simplified
  // at once.
  void notifyOperationInserted(Operation *op) override {
    guard(op);
    worklist.push(op);
  }
  // The operation being rewritten is visited again in the next sweep, not in
  // this one: a pattern that always changes it cannot hold a sweep forever.
  void notifyOperationModified(Operation *op) override {
    if (op != current) worklist.push(op);
  }
  // Has to run while the results still have their uses, which is why replaceOp calls it before
  // moving them.
  void notifyOperationReplaced(Operation *op, ValueRange) override {
    for (Value result : op->getResults())
      for (OpOperand *use = result.getFirstUse(); use; use = use->getNextUse()) worklist.push(use->getOwner());
  }
  void notifyOperationErased(Operation *op) override {
    if (op == current) currentErased = true;
    // The pointer is about to dangle, so it must leave the worklist now.
    worklist.remove(op);
    // What it used may have lost its last use. Operations outside the root
    // are not this driver's to visit (another thread may own them).
    for (Value operand : op->getOperands())
      if (Operation *def = operand.getDefiningOp(); def && isUnderRoot(def)) worklist.push(def);
  }

  Operation *root;
  const FrozenRewritePatternSet &patterns;
  const GreedyRewriteConfig &config;
  PatternRewriter rewriter;
  Worklist worklist;
  Operation *current = nullptr;
  bool currentErased = false;
  bool changed = false;
  // Runs on across sweeps, whereas `changed` starts afresh in each.
  uint64_t numRewrites = 0;
  uint64_t maxNumRewrites = 0;
};

} // namespace

LogicalResult applyPatternsGreedily(Operation *root, const FrozenRewritePatternSet &patterns,
                                    const GreedyRewriteConfig &config, GreedyRewriteOutcome &outcome) {
  outcome = GreedyRewriteOutcome();
  return GreedyDriver(root, patterns, config).run(outcome);
}

LogicalResult applyPatternsGreedily(Operation *root, const FrozenRewritePatternSet &patterns,
                                    const GreedyRewriteConfig &config, bool *changed) {
  GreedyRewriteOutcome outcome;
  LogicalResult result = applyPatternsGreedily(root, patterns, config, outcome);
  // Written on failure too, since rewrites made before a limit was hit stay in place.
  if (changed) *changed = outcome.changed;
  return result;
}

} // namespace omta
