// SPDX-License-Identifier: Apache-2.0
// custom-opt: tazu-opt with one more pass. A compiler for a chip whose
// sub-groups always have the same size states that size once, with
// --fix-subgroup-size=size=16, and every tazu.subgroup_size of each function
// becomes a constant that canonicalize and cse can then fold through. Its
// "object" for a target is the module's text, so that tazu-serialize has an
// implementation of the GPU target interface to call.
#include "omta/Dialect/GPU/TargetAttrInterface.h"
#include "omta/IR/BuiltinDialect.h"
#include "omta/Pass/PassRegistry.h"
#include "omta/Rewrite/GreedyPatternRewriteDriver.h"
#include "omta/Transforms/Passes.h"
#include "tazu/QueryOps.h"
#include "tazu/TazuOptMain.h"
#include "tazu/TazuPasses.h"
#include "tazu/TazuTargetAttr.h"
#include "vorn/raw_ostream.h"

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

// The GPU target interface for #tazu.target: the module's text, headed by
// the chip it is for. A real driver would call the target's compiler here.
struct TextObjectModel : gpu::TargetAttrInterfaceConcept {
  std::optional<std::vector<char>> serializeToObject(Attribute target, Operation *module,
                                                     const gpu::TargetOptions &) const override {
    std::string text = "// chip " + vorn::cast<tazu::TazuTargetAttr>(target).getChip().str() + "\n";
    vorn::raw_string_ostream os(text);
    module->print(os);
    os.flush();
    return std::vector<char>(text.begin(), text.end());
  }
};

} // namespace

int main(int argc, char **argv) {
  PassRegistry registry;
  registerHostPasses(registry);
  tazu::registerTazuPasses(registry);
  registry.registerPass<FixSubgroupSizePass>();

  tazu::TazuOptConfig config;
  config.toolName = "custom-opt";
  // Every context the driver makes gets the implementation the Tazu dialect
  // promises, before any input is read into it.
  config.setUpContext = [](OMTAContext &context) {
    if (failed(gpu::TargetAttrInterface::attach<tazu::TazuTargetAttr, TextObjectModel>(&context)))
      vorn::report_fatal_error("custom-opt: cannot attach the target interface");
  };
  return tazu::tazuOptMain(argc, argv, registry, config);
}
