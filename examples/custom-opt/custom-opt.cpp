// SPDX-License-Identifier: Apache-2.0
// custom-opt: tazu-opt with one more pass. A compiler for a chip whose
// sub-groups always have the same size states that size once, with
// --fix-subgroup-size=size=16, and every tazu.subgroup_size of each function
// becomes a constant that canonicalize and cse can then fold through.
#include "omta/IR/BuiltinDialect.h"
#include "omta/Pass/PassRegistry.h"
#include "omta/Rewrite/GreedyPatternRewriteDriver.h"
#include "omta/Transforms/Passes.h"
#include "tazu/QueryOps.h"
#include "tazu/TazuOptMain.h"
#include "tazu/TazuPasses.h"

namespace {

using namespace omta;

// tazu.subgroup_size : iN  ->  builtin.constant SIZE : iN
class FixSubgroupSize final : public OpRewritePattern<tazu::SubgroupSizeOp> {
public:
  FixSubgroupSize(OMTAContext *context, unsigned size) : OpRewritePattern(context), size(size) {}

  LogicalResult matchAndRewrite(tazu::SubgroupSizeOp op, PatternRewriter &rewriter) const override {
    Type type = op.getRes().getType();
    return success(rewriter.replaceOpWithNewOp<ConstantOp>(op, IntegerAttr::get(type, size), type));
  }

private:
  unsigned size;
};

// A function pass: the pass manager runs it on each builtin.func, in
// parallel when the functions use nothing defined outside them.
class FixSubgroupSizePass final : public PassWrapper<FixSubgroupSizePass, OperationPass<FuncOp>> {
public:
  vorn::StringRef getArgument() const override { return "fix-subgroup-size"; }
  vorn::StringRef getDescription() const override {
    return "replace every tazu.subgroup_size by a constant of the size given";
  }

  LogicalResult initialize(OMTAContext *context) override {
    if (size == 0 || size > 64)
      return emitError(UnknownLoc::get(context))
             << "option 'size' of pass 'fix-subgroup-size': expected a size from 1 to 64, but got " << size.getValue();
    RewritePatternSet set(context);
    set.add<FixSubgroupSize>(context, size.getValue());
    patterns = FrozenRewritePatternSet(std::move(set));
    return success();
  }

  void runOnOperation() override {
    if (failed(applyPatternsGreedily(getOperation(), patterns))) signalPassFailure();
    ++numFunctions;
  }

private:
  PassOption<unsigned> size{*this, "size", "the sub-group size of the target", 16};
  PassStatistic numFunctions{*this, "num-functions", "functions rewritten"};
  FrozenRewritePatternSet patterns;
};

} // namespace

int main(int argc, char **argv) {
  PassRegistry registry;
  registerHostPasses(registry);
  tazu::registerTazuPasses(registry);
  registry.registerPass<FixSubgroupSizePass>();
  return tazu::tazuOptMain(argc, argv, registry);
}
