// SPDX-License-Identifier: Apache-2.0
// The canonicalization patterns of the builtin operations: what folding, which
// replaces one operation by values or a constant, cannot say.
#include "omta/IR/BuiltinDialect.h"
#include "omta/Rewrite/PatternMatch.h"
#include "omta/Transforms/Passes.h"

namespace omta {

using namespace detail;

namespace {

// An elementwise operation whose vector operands are all splats of constants
// (a select's condition may be a scalar) becomes the splat of the constant
// its elements fold to, when they fold.
class FoldSplatOperands final : public RewritePattern {
public:
  // An instance matches one operation name, so the populate function below adds one for each name
  // it covers.
  FoldSplatOperands(vorn::StringRef name, OMTAContext *context) : RewritePattern(name, 1, context) {}

  LogicalResult matchAndRewrite(Operation *op, PatternRewriter &rewriter) const override {
    if (op->getNumResults() != 1) return failure();
    auto resultType = vorn::dyn_cast<VectorType>(op->getResult(0).getType());
    if (!resultType || !getVectorLength(resultType)) return failure();
    vorn::SmallVector<Attribute, 4> elements;
    bool anySplat = false;
    for (Value operand : op->getOperands()) {
      Value scalar = operand;
      if (vorn::isa<VectorType>(operand.getType())) {
        Operation *def = operand.getDefiningOp();
        // A vector operand has to be a splat directly; a block argument has no defining operation
        // and ends the match.
        if (!def || !vorn::isa<SplatOp>(def)) return failure();
        scalar = def->getOperand(0);
        anySplat = true;
      }
      // Both routes meet here: the scalar under a splat and an operand that was a scalar from the
      // start must each come from a constant.
      Operation *def = scalar.getDefiningOp();
      auto constant = def ? vorn::dyn_cast<ConstantOp>(def) : ConstantOp();
      if (!constant) return failure();
      // The order of the operands is kept, since foldElements picks elements by position.
      elements.push_back(constant.getValue());
    }
    if (!anySplat) return failure();
    Attribute folded = foldElements(op, elements);
    if (!folded) return failure();
    Type elementType = resultType.getElementType();
    // Nothing is created until the fold has succeeded, so a failed match leaves the IR as it was.
    // Adding splat(2) and splat(3), for example, creates the constant 5 and its splat.
    auto constant = rewriter.create<ConstantOp>(op->getLoc(), folded, elementType);
    auto splat = rewriter.create<SplatOp>(op->getLoc(), constant.getResult(), resultType);
    return rewriter.replaceOp(op, splat.getOperation());
  }

private:
  static Attribute foldElements(Operation *op, vorn::ArrayRef<Attribute> elements) {
    // The subtraction cannot wrap: the caller has already seen at least one splat operand.
    // Comparisons and casts need this type because their result's element type can differ from
    // that of their operands.
    Type operandElement = getElementTypeOrSelf(op->getOperand(op->getNumOperands() - 1).getType());
    Type resultElement = getElementTypeOrSelf(op->getResult(0).getType());
    if (auto arith = lookupArithKind(op)) return foldArithElements(*arith, resultElement, elements);
    if (auto cmp = vorn::dyn_cast<CmpIOp>(op))
      return foldCmpElements(CmpIOp::kFamily, static_cast<unsigned>(cmp.getPredicate()), operandElement, elements);
    if (auto cmp = vorn::dyn_cast<CmpFOp>(op))
      return foldCmpElements(CmpFOp::kFamily, static_cast<unsigned>(cmp.getPredicate()), operandElement, elements);
    if (vorn::isa<SelectOp>(op)) {
      auto condition = vorn::dyn_cast_or_null<IntegerAttr>(elements[0]);
      // The elements are condition, true value, false value: a zero condition picks index 2,
      // another picks 1. A condition that is not an integer constant gives a null attribute, which
      // the caller turns into a failed match.
      return condition ? elements[condition.getValue().isZero() ? 2 : 1] : Attribute();
    }
    if (auto cast = lookupCastKind(op)) return foldCastElements(*cast, operandElement, resultElement, elements[0]);
    return Attribute();
  }
  static std::optional<ArithKind> lookupArithKind(Operation *op) {
    // The row's index is taken as the enum value, so kArithRows must list its rows in the order of
    // ArithKind.
    for (unsigned i = 0; i < std::size(kArithRows); ++i)
      if (kArithRows[i].facts.name == op->getName().getStringRef()) return static_cast<ArithKind>(i);
    return std::nullopt;
  }
  static std::optional<CastKind> lookupCastKind(Operation *op) {
    // As with the arithmetic rows, the order of kCastRows must be that of CastKind.
    for (unsigned i = 0; i < std::size(kCastRows); ++i)
      if (kCastRows[i].facts.name == op->getName().getStringRef()) return static_cast<CastKind>(i);
    return std::nullopt;
  }
};

// bitcast(bitcast(x)) is one bitcast of x (none when it is x's type).
class FoldBitcastOfBitcast final : public OpRewritePattern<BitcastOp> {
public:
  using OpRewritePattern::OpRewritePattern;
  LogicalResult matchAndRewrite(BitcastOp op, PatternRewriter &rewriter) const override {
    Operation *def = op.getIn().getDefiningOp();
    auto inner = def ? vorn::dyn_cast<BitcastOp>(def) : BitcastOp();
    if (!inner) return failure();
    Value source = inner.getIn();
    Type type = op->getResult(0).getType();
    // A round trip such as i32 to f32 to i32 needs no cast at all. The inner cast is not touched,
    // as it may have other users.
    if (source.getType() == type) return rewriter.replaceOp(op, ValueRange(source));
    rewriter.replaceOpWithNewOp<BitcastOp>(op, source, type);
    return success();
  }
};

// A loop that runs zero times is its inits.
class FoldZeroTripFor final : public OpRewritePattern<ForOp> {
public:
  using OpRewritePattern::OpRewritePattern;
  LogicalResult matchAndRewrite(ForOp op, PatternRewriter &rewriter) const override {
    std::optional<uint64_t> trips = op.getConstantTripCount();
    // An unknown trip count is not zero: the loop stays unless the count is a known constant.
    if (!trips || *trips != 0) return failure();
    vorn::SmallVector<Value, 4> inits(op.getInits().begin(), op.getInits().end());
    // Results and inits pair up by position, so result i becomes init i.
    return rewriter.replaceOp(op, ValueRange(vorn::ArrayRef<Value>(inits)));
  }
};

// An if on a constant condition is the region it takes: its operations move
// before the if, and its results are the values the region yields.
class FoldConstantIf final : public OpRewritePattern<IfOp> {
public:
  using OpRewritePattern::OpRewritePattern;
  LogicalResult matchAndRewrite(IfOp op, PatternRewriter &rewriter) const override {
    Operation *def = op.getCondition().getDefiningOp();
    auto constant = def ? vorn::dyn_cast<ConstantOp>(def) : ConstantOp();
    auto condition = constant ? vorn::dyn_cast_or_null<IntegerAttr>(constant.getValue()) : IntegerAttr();
    if (!condition) return failure();
    // Zero takes the else region, which may be empty; an if without results then just disappears.
    Region &taken = condition.getValue().isZero() ? op.getElseRegion() : op.getThenRegion();
    vorn::SmallVector<Value, 4> results;
    if (!taken.empty()) {
      Block &block = taken.front();
      Operation *last = block.back();
      // `last` marks the yield, which stays behind and goes away with the if. Without a yield it
      // becomes null, and the loop below moves the whole block.
      if (last && vorn::isa<YieldOp>(last)) results.assign(last->getOperands().begin(), last->getOperands().end());
      else last = nullptr;
      // Checked before the first move, so that a failure leaves both regions whole.
      if (results.size() != op->getNumResults()) return failure();
      for (Operation *nested = block.front(); nested && nested != last;) {
        // Read before the move: afterwards the operation sits directly in front of the if, and its
        // next node would be the if itself.
        Operation *next = nested->getNextNode();
        rewriter.modifyOpInPlace(nested, [&] { nested->moveBefore(op); });
        nested = next;
      }
    } else if (op->getNumResults() != 0) {
      return failure();
    }
    // By now the operations that define the yielded values stand outside the if, so the values
    // outlive it.
    return rewriter.replaceOp(op, ValueRange(vorn::ArrayRef<Value>(results)));
  }
};

} // namespace

void populateBuiltinCanonicalizationPatterns(RewritePatternSet &patterns, OMTAContext *context) {
  auto addSplatFold = [&](vorn::StringRef name) {
    patterns.add(std::unique_ptr<RewritePattern>(std::make_unique<FoldSplatOperands>(name, context)));
  };
  // These are the tables that lookupArithKind and lookupCastKind search, so a new row is both
  // registered and recognized.
  for (const ArithRow &row : kArithRows) addSplatFold(row.facts.name);
  for (const CastRow &row : kCastRows) addSplatFold(row.facts.name);
  // These three have branches of their own in foldElements. A name added here without such a
  // branch would match but never fold.
  for (vorn::StringRef name : {CmpIOp::kFacts.name, CmpFOp::kFacts.name, SelectOp::kFacts.name}) addSplatFold(name);
  patterns.add<FoldBitcastOfBitcast, FoldZeroTripFor, FoldConstantIf>(context);
}

} // namespace omta
