// SPDX-License-Identifier: Apache-2.0
// Rewrite patterns and the rewriter they change the IR through. A pattern
// matches one kind of operation (or any) and rewrites it; every change goes
// through the PatternRewriter, so that a driver hears of it.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "omta/IR/Builders.h"

namespace omta {

class PatternRewriter;

// What a rewrite driver is told of each change.
class RewriteListener : public OpBuilder::Listener {
public:
  // `op` is about to change in place (operands, attributes, properties).
  virtual void notifyOperationModified(Operation *op) { (void)op; }
  // The results of `op` are about to be replaced by `values`.
  virtual void notifyOperationReplaced(Operation *op, ValueRange values) { (void)op, (void)values; }
  // `op` is about to be erased (called for nested operations first).
  virtual void notifyOperationErased(Operation *op) { (void)op; }
};

class PatternRewriter : public OpBuilder {
public:
  explicit PatternRewriter(OMTAContext *context, RewriteListener *listener = nullptr);
  virtual ~PatternRewriter() = default;

  // Replaces every use of the results of `op` by `values` (one per result)
  // and erases `op`. A count that differs from the results is reported at
  // `op` and changes nothing.
  // Virtual, so that a rewriter with rules of its own (a conversion's casts
  // where types differ) keeps them in every replacement, replaceOpWithNewOp's
  // included.
  virtual LogicalResult replaceOp(Operation *op, ValueRange values);
  // Replaces `op` by the results of `newOp`.
  LogicalResult replaceOp(Operation *op, Operation *newOp) { return replaceOp(op, newOp->getResults()); }
  // Creates an operation before `op` and replaces `op` by it.
  template <typename OpTy, typename... Args> OpTy replaceOpWithNewOp(Operation *op, Args &&...args) {
    setInsertionPoint(op);
    OpTy newOp = create<OpTy>(op->getLoc(), std::forward<Args>(args)...);
    if (newOp && failed(replaceOp(op, newOp.getOperation()))) {
      (void)eraseOp(newOp.getOperation());
      return OpTy();
    }
    return newOp;
  }
  // Erases `op` with what it holds. An operation whose results are still
  // used is reported and kept.
  LogicalResult eraseOp(Operation *op);
  // Changes `op` in place through `change`.
  template <typename Fn> void modifyOpInPlace(Operation *op, Fn &&change) {
    if (rewriteListener) rewriteListener->notifyOperationModified(op);
    change();
  }
  // Replaces every use of `from` by `to`, telling the driver of each user.
  void replaceAllUsesWith(Value from, Value to);

private:
  RewriteListener *rewriteListener;
};

// A rewrite of one kind of operation, or of any. Among the patterns of one
// operation the greater benefit is tried first; equal benefits go in the
// order they were added.
class RewritePattern {
public:
  virtual ~RewritePattern() = default;

  // Rewrites `op` and succeeds, or fails without changing anything.
  virtual LogicalResult matchAndRewrite(Operation *op, PatternRewriter &rewriter) const = 0;

  // The operation the pattern matches; nothing for any operation.
  std::optional<OperationName> getRootKind() const { return rootKind; }
  unsigned getBenefit() const { return benefit; }

protected:
  RewritePattern(vorn::StringRef rootName, unsigned benefit, OMTAContext *context)
      : rootKind(OperationName(rootName, context)), benefit(benefit) {}
  struct MatchAnyOpTag {};
  RewritePattern(MatchAnyOpTag, unsigned benefit) : benefit(benefit) {}

private:
  std::optional<OperationName> rootKind;
  unsigned benefit;
};

// A pattern on the operation class OpT, given the typed view.
template <typename OpT> class OpRewritePattern : public RewritePattern {
public:
  explicit OpRewritePattern(OMTAContext *context, unsigned benefit = 1)
      : RewritePattern(OpT::getOperationName(), benefit, context) {}

  LogicalResult matchAndRewrite(Operation *op, PatternRewriter &rewriter) const final {
    return matchAndRewrite(vorn::cast<OpT>(op), rewriter);
  }
  virtual LogicalResult matchAndRewrite(OpT op, PatternRewriter &rewriter) const = 0;
};

class RewritePatternSet {
public:
  explicit RewritePatternSet(OMTAContext *context) : context(context) {}

  OMTAContext *getContext() const { return context; }

  // Adds one pattern of each class Ts, constructed from `args`.
  // (At least one class: a pattern handed over whole goes to the overload
  // below, whatever class it was made as.)
  template <typename... Ts, typename... Args>
  requires(sizeof...(Ts) > 0) RewritePatternSet &add(Args &&...args) {
    (patterns.push_back(std::make_unique<Ts>(args...)), ...);
    return *this;
  }
  RewritePatternSet &add(std::unique_ptr<RewritePattern> pattern) {
    patterns.push_back(std::move(pattern));
    return *this;
  }

  const std::vector<std::unique_ptr<RewritePattern>> &getPatterns() const { return patterns; }
  std::vector<std::unique_ptr<RewritePattern>> takePatterns() { return std::move(patterns); }

private:
  OMTAContext *context;
  std::vector<std::unique_ptr<RewritePattern>> patterns;
};

// A pattern set sorted for matching: by operation, then by benefit. Made
// once, shared by every run and every copy (it is read only).
class FrozenRewritePatternSet {
public:
  FrozenRewritePatternSet() = default;
  explicit FrozenRewritePatternSet(RewritePatternSet &&patterns);

  // The patterns to try on `op`, best first.
  vorn::SmallVector<const RewritePattern *, 4> getPatternsFor(Operation *op) const;
  size_t size() const { return impl ? impl->owned.size() : 0; }

private:
  struct Impl {
    std::vector<std::unique_ptr<RewritePattern>> owned;
    vorn::DenseMap<OperationName, std::vector<const RewritePattern *>> byOperation;
    std::vector<const RewritePattern *> anyOperation;
  };
  std::shared_ptr<const Impl> impl;
};

} // namespace omta
