// SPDX-License-Identifier: Apache-2.0
// Conversions: lowering operations of one set of dialects into another with
// patterns, until what a target calls legal is all that is left. A
// conversion changes everything or nothing: on failure the IR is exactly as
// it was, and the first operation left illegal is reported at its location.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "omta/IR/BuiltinDialect.h"
#include "omta/Rewrite/PatternMatch.h"

namespace omta {

// Which operations may be left after a conversion. An operation's own rule
// comes before its dialect's; an operation neither names is unknown, unless
// a rule for unknown operations is given.
class ConversionTarget {
public:
  using LegalityFn = std::function<bool(Operation *)>;

  template <typename... OpTs> void addLegalOp() { (addLegalOp(OpTs::getOperationName()), ...); }
  template <typename... OpTs> void addIllegalOp() { (addIllegalOp(OpTs::getOperationName()), ...); }
  // Legal where `fn` says so for the operation at hand, illegal elsewhere.
  template <typename OpT, typename Fn> void addDynamicallyLegalOp(Fn fn) {
    addDynamicallyLegalOp(OpT::getOperationName(),
                          [fn = std::move(fn)](Operation *op) { return static_cast<bool>(fn(vorn::cast<OpT>(op))); });
  }
  void addLegalOp(vorn::StringRef name) { opRules[name.str()] = Rule{Action::Legal, {}}; }
  void addIllegalOp(vorn::StringRef name) { opRules[name.str()] = Rule{Action::Illegal, {}}; }
  void addDynamicallyLegalOp(vorn::StringRef name, LegalityFn fn) {
    opRules[name.str()] = Rule{Action::Dynamic, std::move(fn)};
  }
  // The same for every operation of a dialect (its namespace, "tazu").
  void addLegalDialect(vorn::StringRef ns) { dialectRules[ns.str()] = Rule{Action::Legal, {}}; }
  void addIllegalDialect(vorn::StringRef ns) { dialectRules[ns.str()] = Rule{Action::Illegal, {}}; }
  void addDynamicallyLegalDialect(vorn::StringRef ns, LegalityFn fn) {
    dialectRules[ns.str()] = Rule{Action::Dynamic, std::move(fn)};
  }
  // Operations no rule names are legal where `fn` says so.
  void markUnknownOpDynamicallyLegal(LegalityFn fn) { unknownRule = std::move(fn); }

  // True (legal), false (illegal) or nothing (unknown) for `op`.
  std::optional<bool> isLegal(Operation *op) const;

private:
  enum class Action : uint8_t { Legal, Illegal, Dynamic };
  struct Rule {
    Action action;
    LegalityFn fn;
  };
  std::map<std::string, Rule, std::less<>> opRules, dialectRules;
  LegalityFn unknownRule;
};

// A set of type conversions. Each one answers a type with its converted
// type, a null type (the type cannot be converted) or nothing (not its
// kind: the next one is asked). The conversion added last is asked first; a
// type no conversion takes stays as it is.
class TypeConverter {
public:
  using ConversionFn = std::function<std::optional<Type>(Type)>;

  void addConversion(ConversionFn fn) { conversions.push_back(std::move(fn)); }

  // The converted type, or null when it cannot be converted.
  Type convertType(Type type) const;
  // Converts each of `types`; fails (leaving `results` partial) when one cannot.
  LogicalResult convertTypes(vorn::ArrayRef<Type> types, vorn::SmallVector<Type, 4> &results) const;
  // A signature with converted inputs and results; null when one cannot be.
  FunctionType convertSignature(FunctionType type) const;

  // A type is legal when it converts to itself.
  bool isLegal(Type type) const { return convertType(type) == type; }
  // Every operand, result and block argument of `op` (not of what its
  // regions hold) has a legal type.
  bool isLegal(Operation *op) const;
  bool isSignatureLegal(FunctionType type) const;

private:
  std::vector<ConversionFn> conversions;
};

// The rewriter a conversion hands its patterns. Values of an old type that
// are replaced by values of another are joined by builtin.unrealized_cast
// until their users are converted too.
class ConversionPatternRewriter : public PatternRewriter {
public:
  ConversionPatternRewriter(OMTAContext *context, RewriteListener *listener) : PatternRewriter(context, listener) {}

  // Replaces the results of `op` by `values`; where a type differs, the
  // old users see a cast of the new value to the old type.
  LogicalResult replaceOp(Operation *op, ValueRange values) override;
  using PatternRewriter::replaceOp;

  // Gives the arguments of every block of `region` their converted types;
  // their users see a cast back to the old type. Fails, changing nothing,
  // when a type cannot be converted.
  LogicalResult convertRegionTypes(Region &region, const TypeConverter &converter);
  // A builtin.unrealized_cast of `value` to `type` at the insertion point,
  // or `value` itself when it has that type.
  Value materialize(Location loc, Value value, Type type);
};

// A pattern of a conversion. It is given the operands of the operation as
// the conversion has made them so far: a value that an earlier rewrite
// replaced by one of the converted type is that new value, and, with a type
// converter, any other operand of a convertible type is cast to it.
class ConversionPattern : public RewritePattern {
public:
  virtual LogicalResult matchAndRewrite(Operation *op, ValueRange operands,
                                        ConversionPatternRewriter &rewriter) const = 0;
  // Only a conversion runs these patterns: any other driver is told so.
  LogicalResult matchAndRewrite(Operation *op, PatternRewriter &rewriter) const final;

  const TypeConverter *getTypeConverter() const { return typeConverter; }

protected:
  ConversionPattern(vorn::StringRef rootName, const TypeConverter *typeConverter, unsigned benefit,
                    OMTAContext *context)
      : RewritePattern(rootName, benefit, context), typeConverter(typeConverter) {}
  ConversionPattern(MatchAnyOpTag tag, const TypeConverter *typeConverter, unsigned benefit)
      : RewritePattern(tag, benefit), typeConverter(typeConverter) {}

private:
  const TypeConverter *typeConverter;
};

// A conversion pattern on the operation class OpT. A type converter, when
// given, must outlive the pattern.
template <typename OpT> class OpConversionPattern : public ConversionPattern {
public:
  explicit OpConversionPattern(OMTAContext *context, unsigned benefit = 1)
      : ConversionPattern(OpT::getOperationName(), nullptr, benefit, context) {}
  OpConversionPattern(const TypeConverter &typeConverter, OMTAContext *context, unsigned benefit = 1)
      : ConversionPattern(OpT::getOperationName(), &typeConverter, benefit, context) {}

  // Every overload stays visible beside the typed one.
  using ConversionPattern::matchAndRewrite;
  LogicalResult matchAndRewrite(Operation *op, ValueRange operands, ConversionPatternRewriter &rewriter) const final {
    return matchAndRewrite(vorn::cast<OpT>(op), operands, rewriter);
  }
  virtual LogicalResult matchAndRewrite(OpT op, ValueRange operands, ConversionPatternRewriter &rewriter) const = 0;
};

// Adds the pattern that gives every builtin.func the signature and entry
// block arguments `converter` makes of its own. With it, a target usually
// says
//   target.addDynamicallyLegalOp<FuncOp>(
//       [&](FuncOp f) { return converter.isSignatureLegal(f.getFunctionType()); });
void populateFunctionSignatureConversion(RewritePatternSet &patterns, const TypeConverter &converter);

// Converts what `root` holds (not `root` itself) with `patterns`, which may
// be conversion patterns and plain rewrite patterns alike.
//
// A partial conversion rewrites the operations `target` calls illegal and
// leaves unknown ones; it fails when an illegal one is left. A full
// conversion rewrites every operation that is not legal, and fails when one
// is left or when a builtin.unrealized_cast is. Either way a failure reports
// the first such operation in the order of the text at its location and
// leaves `root` exactly as it was.
LogicalResult applyPartialConversion(Operation *root, const ConversionTarget &target,
                                     const FrozenRewritePatternSet &patterns);
LogicalResult applyFullConversion(Operation *root, const ConversionTarget &target,
                                  const FrozenRewritePatternSet &patterns);

} // namespace omta
