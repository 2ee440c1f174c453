// SPDX-License-Identifier: Apache-2.0
#include "omta/Transforms/DialectConversion.h"

#include <string_view>
#include <unordered_set>

namespace omta {

//===-- ConversionTarget ------------------------------------------------------===//

std::optional<bool> ConversionTarget::isLegal(Operation *op) const {
  // A dynamic rule asks its function about this very operation; among the fixed actions, only
  // Legal counts as legal.
  auto decide = [op](const Rule &rule) {
    return rule.action == Action::Dynamic ? rule.fn(op) : rule.action == Action::Legal;
  };
  // The most specific rule wins: an operation marked legal stays legal even when its whole dialect
  // is marked illegal.
  if (auto it = opRules.find(std::string_view(op->getName().getStringRef())); it != opRules.end())
    return decide(it->second);
  if (auto it = dialectRules.find(std::string_view(op->getName().getDialectNamespace())); it != dialectRules.end())
    return decide(it->second);
  if (unknownRule) return unknownRule(op);
  // No answer differs from illegal: a partial conversion leaves such an operation alone, a full
  // one has to get rid of it.
  return std::nullopt;
}

//===-- TypeConverter ---------------------------------------------------------===//

Type TypeConverter::convertType(Type type) const {
  if (!type) return Type();
  // The conversion added last is asked first, so it can override earlier ones. An empty optional
  // passes the type on to the next; a null Type inside the optional ends the search as a failure.
  for (auto it = conversions.rbegin(); it != conversions.rend(); ++it)
    if (std::optional<Type> converted = (*it)(type)) return *converted;
  // A type that no conversion claims converts to itself.
  return type;
}

LogicalResult TypeConverter::convertTypes(vorn::ArrayRef<Type> types, vorn::SmallVector<Type, 4> &results) const {
  for (Type type : types) {
    Type converted = convertType(type);
    // `results` keeps the types converted before the failure, so the caller has to discard it.
    if (!converted) return failure();
    results.push_back(converted);
  }
  return success();
}

FunctionType TypeConverter::convertSignature(FunctionType type) const {
  vorn::SmallVector<Type, 4> inputs, results;
  // A null result stands for both a null input and a type that cannot be converted.
  if (!type || failed(convertTypes(type.getInputs(), inputs)) || failed(convertTypes(type.getResults(), results)))
    return FunctionType();
  return FunctionType::get(type.getContext(), inputs, results);
}

// Looks at operand and result types only. Types held in attributes, such as a function's
// signature, need isSignatureLegal.
bool TypeConverter::isLegal(Operation *op) const {
  for (Value operand : op->getOperands())
    if (!isLegal(operand.getType())) return false;
  for (Value result : op->getResults())
    if (!isLegal(result.getType())) return false;
  return true;
}

bool TypeConverter::isSignatureLegal(FunctionType type) const {
  for (Type input : type.getInputs())
    if (!isLegal(input)) return false;
  for (Type result : type.getResults())
    if (!isLegal(result)) return false;
  return true;
}

//===-- ConversionPatternRewriter ---------------------------------------------===//

Value ConversionPatternRewriter::materialize(Location loc, Value value, Type type) {
  if (value.getType() == type) return value;
  // The cast lands at the current insertion point, which the caller must have set to a place that
  // dominates the users.
  return create<UnrealizedCastOp>(loc, value, type).getResult();
}

LogicalResult ConversionPatternRewriter::replaceOp(Operation *op, ValueRange values) {
  // A wrong number of values goes to the base unchanged, as the loop below would read past their
  // end.
  if (values.size() != op->getNumResults()) return PatternRewriter::replaceOp(op, values);
  vorn::SmallVector<Value, 4> replacements;
  InsertionGuard guard(*this);
  setInsertionPoint(op);
  // Users that are not converted yet must still see the old type. If an i64 result is replaced by
  // an i32 value, they get a cast from i32 to i64, which later patterns can look through. A null
  // value is passed on as it is.
  for (unsigned i = 0; i < op->getNumResults(); ++i)
    replacements.push_back(values[i] ? materialize(op->getLoc(), values[i], op->getResult(i).getType()) : values[i]);
  return PatternRewriter::replaceOp(op, replacements);
}

LogicalResult ConversionPatternRewriter::convertRegionTypes(Region &region, const TypeConverter &converter) {
  // Every type first, so that a failure changes nothing.
  for (const auto &block : region)
    for (BlockArgument argument : block->getArguments())
      if (!converter.convertType(argument.getType())) return failure();
  InsertionGuard guard(*this);
  for (const auto &block : region) {
    // At the start of the block the casts come before the block's operations, and so before the
    // uses of its arguments there.
    setInsertionPointToStart(block.get());
    for (BlockArgument argument : block->getArguments()) {
      Type oldType = argument.getType();
      Type newType = converter.convertType(oldType);
      if (newType == oldType) continue;
      argument.setType(newType);
      if (argument.use_empty()) continue;
      // The users keep the old type through a cast of the argument, which
      // is the one use the argument itself keeps.
      auto cast = create<UnrealizedCastOp>(argument.getLoc(), argument, oldType);
      replaceAllUsesWith(argument, cast.getResult());
      // replaceAllUsesWith has also redirected the cast's own operand; without this line the cast
      // would use its own result.
      cast.getOperation()->setOperand(0, argument);
    }
  }
  return success();
}

//===-- ConversionPattern -----------------------------------------------------===//

namespace {

// Hears of every operation a conversion's patterns insert and erase.
class ConversionListener : public RewriteListener {
public:
  explicit ConversionListener(std::vector<Operation *> &worklist) : worklist(worklist) {}

  void notifyOperationInserted(Operation *op) override {
    // An inserted operation may bring regions with it, so what is nested in them is queued too,
    // parents first.
    op->walk<WalkOrder::PreOrder>([&](Operation *nested) {
      // A new operation can get the address of a freed one. Without this it would pass for erased
      // and be skipped.
      erased.erase(nested);
      worklist.push_back(nested);
    });
  }
  // The worklist keeps its pointer to the operation, so isErased must be asked before that pointer
  // is followed.
  void notifyOperationErased(Operation *op) override { erased.insert(op); }
  bool isErased(Operation *op) const { return erased.contains(op); }

  // Set after construction, because the rewriter's constructor needs the listener first.
  ConversionPatternRewriter *rewriter = nullptr;

private:
  std::vector<Operation *> &worklist;
  std::unordered_set<Operation *> erased;
};

} // namespace

LogicalResult ConversionPattern::matchAndRewrite(Operation *op, PatternRewriter &rewriter) const {
  // Only a conversion's own listener knows its rewriter.
  auto *listener = dynamic_cast<ConversionListener *>(rewriter.getListener());
  ConversionPatternRewriter *conversion = listener ? listener->rewriter : nullptr;
  if (!conversion)
    return op->emitOpError() << "is matched by a conversion pattern outside a conversion: conversion patterns run "
                                "under applyPartialConversion or applyFullConversion";
  InsertionGuard guard(*conversion);
  conversion->setInsertionPoint(op);
  vorn::SmallVector<Value, 4> operands;
  for (Value operand : op->getOperands()) {
    // Null when there is no converter or when the type cannot be converted; in both cases the
    // operand may go to the pattern unconverted.
    Type wanted = typeConverter ? typeConverter->convertType(operand.getType()) : Type();
    Operation *def = operand.getDefiningOp();
    if (def && vorn::isa<UnrealizedCastOp>(def)) {
      Value input = def->getOperand(0);
      // Looks through a cast left by an earlier rewrite. With a converter from i64 to i32, an
      // operand cast from i32 to i64 reaches the pattern as the original i32 value. Without a
      // converter the cast's input is taken whatever its type.
      if (!typeConverter || input.getType() == wanted) {
        operands.push_back(input);
        continue;
      }
    }
    operands.push_back(wanted ? conversion->materialize(op->getLoc(), operand, wanted) : operand);
  }
  // The pattern gets the converted operands on the side; `op` itself still has its old ones.
  return matchAndRewrite(op, operands, *conversion);
}

namespace {

// Changes a function's type attribute and the types of its block arguments in one rewrite, so that
// the signature and the entry block keep agreeing.
class FuncSignatureConversion : public OpConversionPattern<FuncOp> {
public:
  using OpConversionPattern::OpConversionPattern;

  LogicalResult matchAndRewrite(FuncOp func, ValueRange, ConversionPatternRewriter &rewriter) const override {
    // populateFunctionSignatureConversion always passes a converter, so the pointer is not null.
    const TypeConverter &converter = *getTypeConverter();
    FunctionType type = func.getFunctionType();
    FunctionType converted = converter.convertSignature(type);
    if (!converted) return failure();
    Region &body = func.getOperation()->getRegion(0);
    bool argumentsLegal = true;
    // Every block counts, not just the entry: a legal signature can still hide branch targets
    // whose arguments need converting.
    for (const auto &block : body)
      for (BlockArgument argument : block->getArguments()) argumentsLegal &= converter.isLegal(argument.getType());
    // With nothing to change this must fail, or the driver would count a rewrite that did nothing.
    if (converted == type && argumentsLegal) return failure();
    // Goes before the attribute change: it leaves the types alone when it fails, so the function
    // is then unchanged.
    if (failed(rewriter.convertRegionTypes(body, converter))) return failure();
    rewriter.modifyOpInPlace(func.getOperation(),
                             [&] { func.getOperation()->setAttr("function_type", TypeAttr::get(converted)); });
    return success();
  }
};

// Partial lets unrealized casts and operations without a rule remain; Full accepts neither.
enum class ConversionMode : uint8_t { Partial, Full };

// Folds the casts whose two sides agree: a cast to the type its input has,
// a cast back through another cast, and casts nobody uses.
void removeAgreeingCasts(Operation *root) {
  std::vector<Operation *> casts;
  root->walk([&](Operation *op) {
    if (vorn::isa<UnrealizedCastOp>(op)) casts.push_back(op);
  });
  for (bool changed = true; changed;) {
    changed = false;
    // Users come after what they use, so the last cast goes first.
    for (auto it = casts.rbegin(); it != casts.rend(); ++it) {
      Operation *cast = *it;
      // Erased in an earlier sweep.
      if (!cast) continue;
      Value input = cast->getOperand(0), result = cast->getResult(0);
      Operation *def = input.getDefiningOp();
      if (input.getType() == result.getType()) result.replaceAllUsesWith(input);
      else if (def && vorn::isa<UnrealizedCastOp>(def) && def->getOperand(0).getType() == result.getType())
        result.replaceAllUsesWith(def->getOperand(0));
      // A cast that still has users joins types that differ, and stays. For x cast from i32 to i64
      // and back, the users of the second cast get x, the second cast goes, and the first, now
      // unused, follows in the same sweep.
      if (!result.use_empty()) continue;
      cast->erase();
      *it = nullptr;
      changed = true;
    }
  }
}

// The first operation in `root` a conversion in `mode` may not leave,
// reported at its location.
LogicalResult checkLegality(Operation *root, const ConversionTarget &target, ConversionMode mode) {
  WalkResult result = root->walk<WalkOrder::PreOrder>([&](Operation *op) {
    // The root is not judged, just as it is never put on the worklist.
    if (op == root) return WalkResult::advance();
    if (auto cast = vorn::dyn_cast<UnrealizedCastOp>(op)) {
      if (mode == ConversionMode::Partial) return WalkResult::advance();
      op->emitError() << "failed to legalize operation 'builtin.unrealized_cast': a cast from "
                      << cast.getInput().getType() << " to " << cast.getResult().getType()
                      << " is left, as some users of the value were not converted";
      return WalkResult::interrupt();
    }
    std::optional<bool> legal = target.isLegal(op);
    // An empty optional does not compare equal to false, so only an explicit answer of illegal
    // matches here.
    if (legal == false) {
      op->emitError() << "failed to legalize operation '" << op->getName().getStringRef() << "'";
      return WalkResult::interrupt();
    }
    if (!legal && mode == ConversionMode::Full) {
      op->emitError() << "failed to legalize operation '" << op->getName().getStringRef()
                      << "': the target does not say it is legal";
      return WalkResult::interrupt();
    }
    return WalkResult::advance();
  });
  return failure(result.wasInterrupted());
}

// Erases the copy `root` is restored from, unless it was used.
struct Backup {
  Operation *op;
  ~Backup() {
    if (op) op->erase();
  }
};

LogicalResult applyConversion(Operation *root, const ConversionTarget &target, const FrozenRewritePatternSet &patterns,
                              ConversionMode mode) {
  // The conversion works on the IR itself, so that what it leaves alone
  // keeps its identity; a copy taken first is what a failure restores.
  Backup backup{root->clone()};
  std::vector<Operation *> worklist;
  // Pre-order puts a function ahead of its body, so its arguments can have their new types before
  // the operations using them are converted.
  root->walk<WalkOrder::PreOrder>([&](Operation *op) {
    if (op != root) worklist.push_back(op);
  });
  ConversionListener listener(worklist);
  ConversionPatternRewriter rewriter(root->getContext(), &listener);
  listener.rewriter = &rewriter;

  // Patterns that keep making operations they cannot make legal would never
  // end: this many rewrites is far beyond any lowering's.
  const size_t maxRewrites = 16 * (worklist.size() + 64);
  size_t rewrites = 0;
  bool ok = true;
  // Goes by index because the listener appends to the worklist during the loop, which would
  // invalidate iterators.
  for (size_t i = 0; i < worklist.size() && ok; ++i) {
    Operation *op = worklist[i];
    // isErased has to be tested first, as `op` may point to freed memory.
    if (listener.isErased(op) || vorn::isa<UnrealizedCastOp>(op)) continue;
    // Asked only when the operation's turn comes, so that earlier rewrites are taken into account.
    std::optional<bool> legal = target.isLegal(op);
    if (legal == true || (!legal && mode == ConversionMode::Partial)) continue;
    for (const RewritePattern *pattern : patterns.getPatternsFor(op)) {
      // Set again for each pattern, since a failed attempt may have moved it.
      rewriter.setInsertionPoint(op);
      if (failed(pattern->matchAndRewrite(op, rewriter))) continue;
      if (++rewrites > maxRewrites) {
        root->emitError() << "the conversion did not finish: its patterns made " << maxRewrites
                          << " rewrites without leaving only legal operations";
        ok = false;
      }
      // One success ends the work on this operation; what the pattern inserted waits further down
      // the worklist. An operation no pattern matches is left to checkLegality.
      break;
    }
  }
  if (ok) {
    // Comes before the check, since a full conversion fails on a single cast that is left.
    removeAgreeingCasts(root);
    ok = succeeded(checkLegality(root, target, mode));
  }
  if (ok) return success();
  // The copied regions move into `root`, which stays the same object. The operations nested in it
  // are now the copies, so pointers into the old body must not be used after a failure.
  for (unsigned i = 0; i < root->getNumRegions(); ++i) root->getRegion(i).takeBody(backup.op->getRegion(i));
  return failure();
}

} // namespace

void populateFunctionSignatureConversion(RewritePatternSet &patterns, const TypeConverter &converter) {
  patterns.add<FuncSignatureConversion>(converter, patterns.getContext());
}

// A failure has been reported through an emitted error, and the regions of `root` are back to what
// they held before the call; the same goes for applyFullConversion.
LogicalResult applyPartialConversion(Operation *root, const ConversionTarget &target,
                                     const FrozenRewritePatternSet &patterns) {
  return applyConversion(root, target, patterns, ConversionMode::Partial);
}

LogicalResult applyFullConversion(Operation *root, const ConversionTarget &target,
                                  const FrozenRewritePatternSet &patterns) {
  return applyConversion(root, target, patterns, ConversionMode::Full);
}

} // namespace omta
