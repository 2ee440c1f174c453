// SPDX-License-Identifier: Apache-2.0
#include "omta/Rewrite/PatternMatch.h"

#include <algorithm>

namespace omta {

PatternRewriter::PatternRewriter(OMTAContext *context, RewriteListener *listener)
    : OpBuilder(context, listener), rewriteListener(listener) {}

void PatternRewriter::replaceAllUsesWith(Value from, Value to) {
  if (from == to) return;
  while (OpOperand *use = from.getFirstUse()) {
    Operation *user = use->getOwner();
    if (rewriteListener) rewriteListener->notifyOperationModified(user);
    use->set(to);
  }
}

LogicalResult PatternRewriter::replaceOp(Operation *op, ValueRange values) {
  if (values.size() != op->getNumResults())
    return op->emitOpError() << "cannot be replaced by " << values.size() << " values: it has " << op->getNumResults()
                             << " results";
  for (Value value : values)
    if (value && value.getDefiningOp() == op)
      report_fatal_error("PatternRewriter::replaceOp: the operation '" + op->getName().getStringRef().str() +
                         "' cannot be replaced by its own results");
  if (rewriteListener) rewriteListener->notifyOperationReplaced(op, values);
  for (unsigned i = 0; i < op->getNumResults(); ++i) replaceAllUsesWith(op->getResult(i), values[i]);
  return eraseOp(op);
}

LogicalResult PatternRewriter::eraseOp(Operation *op) {
  if (!op->use_empty()) return op->emitOpError() << "cannot be erased: its results are still used";
  // The listener hears of every operation that goes, the operation itself
  // last, and of each before the operations defining what it uses (the
  // reverse of a pre-order walk): a listener that revisits the definitions
  // of an erased operation's operands (the rewrite driver does) must not
  // queue one that is about to go too. The driver's guard is lifted, since
  // the driver hears of this erasure.
  vorn::SmallVector<Operation *, 8> going;
  op->walk<WalkOrder::PreOrder>([&](Operation *nested) { going.push_back(nested); });
  for (auto it = going.rbegin(); it != going.rend(); ++it) {
    if (rewriteListener) rewriteListener->notifyOperationErased(*it);
    if ((*it)->getEraseGuard() == Operation::EraseGuard::RewriteDriver)
      (*it)->setEraseGuard(Operation::EraseGuard::None);
  }
  op->erase();
  return success();
}

FrozenRewritePatternSet::FrozenRewritePatternSet(RewritePatternSet &&patterns) {
  auto built = std::make_shared<Impl>();
  built->owned = patterns.takePatterns();
  for (const auto &pattern : built->owned) {
    if (std::optional<OperationName> root = pattern->getRootKind()) built->byOperation[*root].push_back(pattern.get());
    else built->anyOperation.push_back(pattern.get());
  }
  auto byBenefit = [](const RewritePattern *a, const RewritePattern *b) { return a->getBenefit() > b->getBenefit(); };
  for (auto &[name, list] : built->byOperation) std::stable_sort(list.begin(), list.end(), byBenefit);
  std::stable_sort(built->anyOperation.begin(), built->anyOperation.end(), byBenefit);
  impl = std::move(built);
}

vorn::SmallVector<const RewritePattern *, 4> FrozenRewritePatternSet::getPatternsFor(Operation *op) const {
  vorn::SmallVector<const RewritePattern *, 4> result;
  if (!impl) return result;
  const auto &byOperation = impl->byOperation;
  const auto &anyOperation = impl->anyOperation;
  auto it = byOperation.find(op->getName());
  if (it != byOperation.end()) result.insert(result.end(), it->second.begin(), it->second.end());
  if (anyOperation.empty()) return result;
  size_t specific = result.size();
  result.insert(result.end(), anyOperation.begin(), anyOperation.end());
  std::inplace_merge(
      result.begin(), result.begin() + static_cast<std::ptrdiff_t>(specific), result.end(),
      [](const RewritePattern *a, const RewritePattern *b) { return a->getBenefit() > b->getBenefit(); });
  return result;
}

} // namespace omta
