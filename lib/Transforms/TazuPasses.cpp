// SPDX-License-Identifier: Apache-2.0
// What the Tazu library adds to the standard passes: the canonicalization
// of queries whose range leaves one value, and its operations' side effects.
#include "tazu/TazuPasses.h"
#include "omta/Dialect/Builtin/BuiltinDialect.h"
#include "omta/Pass/SideEffects.h"
#include "omta/Rewrite/PatternMatch.h"
#include "tazu/OpDeclarations.h"
#include "tazu/TazuOps.h"

namespace omta::tazu {

namespace {

// `%0 = tazu.subgroup_size range <i32, 16, 17> : i32` admits 16 alone and
// becomes `builtin.constant 16 : i32`. The range is half-open and wraps at
// its width; one as wide as the result is required, since a range of
// another width says nothing exact about the result's bits.
template <typename QueryOpT> class SingleValueQueryPattern final : public OpRewritePattern<QueryOpT> {
public:
  using OpRewritePattern<QueryOpT>::OpRewritePattern;

  LogicalResult matchAndRewrite(QueryOpT op, PatternRewriter &rewriter) const override {
    std::optional<VORN::ConstantRangeAttr> range = op.getRange();
    auto type = vorn::dyn_cast<IntegerType>(op.getOperation()->getResult(0).getType());
    if (!range || !*range || !type || range->getBitWidth() != type.getWidth()) return failure();
    uint64_t lower = range->getLower().getZExtValue(), upper = range->getUpper().getZExtValue();
    if (((upper - lower) & vorn::APInt::mask(type.getWidth())) != 1) return failure();
    return success(rewriter.replaceOpWithNewOp<ConstantOp>(op.getOperation(), IntegerAttr::get(type, range->getLower()),
                                                           Type(type)));
  }
};

// The pattern of every query of the dialect: the operations whose facts are
// those of the query family.
template <typename... Ops>
void addSingleValueQueryPatterns(RewritePatternSet &patterns, OMTAContext *context, List<Ops...>) {
  auto add = [&]<typename OpT>(OpT *) {
    if constexpr (std::is_base_of_v<QueryFamilyFacts, typename OpT::Facts>)
      patterns.add<SingleValueQueryPattern<OpT>>(context);
  };
  (add(static_cast<Ops *>(nullptr)), ...);
}

} // namespace

void addSideEffects(SideEffectTable &table, OMTAContext *context) {
  for (const OpDeclaration &declaration : getOpDeclarations())
    table.set(context, declaration.name, sideEffectOf(declaration.purity));
}

void populateCanonicalizationPatterns(RewritePatternSet &patterns, OMTAContext *context) {
  addSingleValueQueryPatterns(patterns, context, TazuOperations{});
}

void registerTazuPasses(PassRegistry &registry) {
  registry.registerPass(&createAttachTargetPass);
  registry.registerPass(&createVerifyTargetsPass);
  registry.registerPass(&createSerializePass);
  PassExtensions &extensions = registry.getExtensions();
  extensions.addCanonicalizationPatterns(&populateCanonicalizationPatterns);
  extensions.addSideEffects(&addSideEffects);
}

} // namespace omta::tazu
