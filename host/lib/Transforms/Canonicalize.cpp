// SPDX-License-Identifier: Apache-2.0
// canonicalize: the greedy driver with every operation's and dialect's
// canonicalization patterns, the patterns contributed to the pass, and
// folding; unused pure operations are erased.
#include "omta/Pass/SideEffects.h"
#include "omta/Rewrite/GreedyPatternRewriteDriver.h"
#include "omta/Transforms/Passes.h"

namespace omta {

namespace {

class CanonicalizerPass final : public PassWrapper<CanonicalizerPass, OperationPass<void>> {
public:
  explicit CanonicalizerPass(std::shared_ptr<const PassExtensions> extensions = nullptr)
      : extensions(std::move(extensions)) {}

  vorn::StringRef getArgument() const override { return "canonicalize"; }
  vorn::StringRef getDescription() const override {
    return "fold operations, apply canonicalization patterns and erase unused pure operations, to a fixed point";
  }
  // Extensions given to the constructor take the place of those of the pass
  // manager.
  LogicalResult initialize(OMTAContext *context) override {
    RewritePatternSet set(context);
    for (vorn::StringRef name : context->getRegisteredOperationNames())
      if (std::optional<RegisteredOperationName> info = RegisteredOperationName::lookup(name, context))
        info->getModel()->getCanonicalizationPatterns(set, context);
    for (Dialect *dialect : context->getLoadedDialects()) dialect->getCanonicalizationPatterns(set);
    populateBuiltinCanonicalizationPatterns(set, context);
    const PassExtensions &contributions = extensions ? *extensions : getExtensions();
    contributions.populateCanonicalizationPatterns(set, context);
    sideEffects = getSideEffects();
    if (extensions) {
      sideEffects = SideEffectTable();
      extensions->populateSideEffects(sideEffects, context);
    }
    patterns = FrozenRewritePatternSet(std::move(set));
    return success();
  }

  void runOnOperation() override {
    GreedyRewriteConfig config;
    config.maxIterations = maxIterations;
    config.sideEffects = &sideEffects;
    GreedyRewriteOutcome outcome;
    if (succeeded(applyPatternsGreedily(getOperation(), patterns, config, outcome))) return;
    ++numUnconverged;
    // Patterns that never stop are worth a word; the result so far is kept.
    if (Operation *op = outcome.limitReachedAt)
      op->emitWarning() << "canonicalize stopped after " << outcome.numRewrites
                        << " rewrites without reaching a fixed point, while rewriting '" << op->getName() << "'";
  }

private:
  std::shared_ptr<const PassExtensions> extensions;
  SideEffectTable sideEffects;
  FrozenRewritePatternSet patterns;
  PassOption<unsigned> maxIterations{*this, "max-iterations", "sweeps over the IR before stopping", 10};
  PassStatistic numUnconverged{*this, "num-unconverged",
                               "runs that stopped at max-iterations before reaching a fixed point"};
};

} // namespace

std::unique_ptr<Pass> createCanonicalizerPass(std::shared_ptr<const PassExtensions> extensions) {
  return std::make_unique<CanonicalizerPass>(std::move(extensions));
}

} // namespace omta
