// SPDX-License-Identifier: Apache-2.0
// Conversions: legality, type conversion of signatures and block arguments,
// partial and full conversion, rollback, the first illegal operation and the
// placeholder cast.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "omta/IR/BuiltinDialect.h"
#include "omta/IR/Verifier.h"
#include "omta/Parser/Parser.h"
#include "omta/Rewrite/GreedyPatternRewriteDriver.h"
#include "omta/Transforms/DialectConversion.h"
#include "vorn/raw_ostream.h"

using namespace omta;

namespace {

// Replaces an operation by one of another name with the operands it is
// given and its result types converted: "test.a" becomes "test.b".
class RenamePattern : public ConversionPattern {
public:
  // The converter may be null, in which case result types are kept as they are.
  RenamePattern(vorn::StringRef from, std::string to, const TypeConverter *converter, OMTAContext *context)
      : ConversionPattern(from, converter, 1, context), to(std::move(to)) {}

  // The operands to use are the ones passed in, which already have their converted types; op still
  // shows its old ones. Reading op->getOperands() here would tie the new operation to the
  // unconverted values.
  LogicalResult matchAndRewrite(Operation *op, ValueRange operands,
                                ConversionPatternRewriter &rewriter) const override {
    vorn::SmallVector<Type, 4> types;
    for (Value result : op->getResults())
      types.push_back(getTypeConverter() ? getTypeConverter()->convertType(result.getType()) : result.getType());
    OperationState state(op->getLoc(), to);
    state.addOperands(operands);
    state.addTypes(types);
    // Attributes are carried over, so the new operation differs only in name, operands and result
    // types.
    state.attributes = NamedAttrList(op->getAttrDictionary());
    return rewriter.replaceOp(op, rewriter.create(state));
  }

private:
  // An owned copy, as the pattern lives on in a frozen set after the argument is gone.
  std::string to;
};

// Each test parses a module, adds its own legality rules to target, runs partial() or full() and
// compares the printed module and the collected messages. The rules in target and converter add up
// within a test, also across several calls of parse().
class ConversionTest : public ::testing::Test {
protected:
  // Each diagnostic becomes one string with its location in front and no severity, such as
  // "in.omta:3:3: failed to legalize operation 'test.bad'".
  ConversionTest()
      : handler(&context, [this](Diagnostic &diag) {
          std::string location;
          vorn::raw_string_ostream os(location);
          diag.getLocation().print(os);
          os.flush();
          messages.push_back(location + ": " + diag.str());
          return success();
        }) {
    context.getOrLoadDialect<BuiltinDialect>();
    // Lets the "test" and "other" operations parse although no dialect defines them.
    context.allowUnregisteredDialects();
    // i32 becomes i64; i16 cannot be converted; other types stay.
    converter.addConversion([](Type type) -> std::optional<Type> {
      if (type.isInteger(32)) return IntegerType::get(type.getContext(), 64);
      // A null Type is a refusal, while std::nullopt below only declines. With no other conversion
      // to ask, a declined type such as i8 is kept.
      if (type.isInteger(16)) return Type();
      return std::nullopt;
    });
    target.addLegalDialect("builtin");
    // This rule for one operation overrides the legal dialect above. A function is legal once
    // converting its signature would change nothing, so @f(i32) is illegal and @f(i64) is legal.
    target.addDynamicallyLegalOp<FuncOp>([this](FuncOp f) { return converter.isSignatureLegal(f.getFunctionType()); });
  }

  // Replaces the module of an earlier call. The assertion leaves only this helper, not the calling
  // test.
  void parse(vorn::StringRef text) {
    module = parseSourceString(text, &context, "in.omta");
    ASSERT_TRUE(module);
  }
  std::string print() {
    std::string text;
    vorn::raw_string_ostream os(text);
    module.get().getOperation()->print(os);
    return text;
  }
  // The function signature pattern is added on every call, so patterns() with no arguments still
  // converts signatures. Each argument is a pair from rename() and adds one RenamePattern.
  template <typename... Patterns> FrozenRewritePatternSet patterns(Patterns... added) {
    RewritePatternSet set(&context);
    populateFunctionSignatureConversion(set, converter);
    (set.add(std::unique_ptr<RewritePattern>(
         std::make_unique<RenamePattern>(added.first, added.second, &converter, &context))),
     ...);
    return FrozenRewritePatternSet(std::move(set));
  }
  static std::pair<vorn::StringRef, std::string> rename(vorn::StringRef from, std::string to) {
    return {from, std::move(to)};
  }
  // Operations the target says nothing about may stay.
  LogicalResult partial(const FrozenRewritePatternSet &set) {
    return applyPartialConversion(module.get().getOperation(), target, set);
  }
  // Here an operation the target says nothing about is a failure too.
  LogicalResult full(const FrozenRewritePatternSet &set) {
    return applyFullConversion(module.get().getOperation(), target, set);
  }

  // Declared first, so it is destroyed last and outlives the module and the handler that use it.
  OMTAContext context;
  // Built before messages, which its callback fills, so no diagnostic may be emitted until the
  // remaining members exist.
  ScopedDiagnosticHandler handler;
  std::vector<std::string> messages;
  TypeConverter converter;
  ConversionTarget target;
  OwningOpRef<ModuleOp> module;
};

TEST_F(ConversionTest, LegalityComesFromTheOperationThenItsDialectThenTheUnknownRule) {
  parse(R"(builtin.func @f() {
  "test.fine"() : () -> ()
  "test.bad"() : () -> ()
  "test.dyn"() {ok} : () -> ()
  "test.dyn"() : () -> ()
  "other.thing"() : () -> ()
  %c = builtin.constant 1 : i32
})");
  target.addIllegalDialect("test");
  target.addLegalOp("test.fine");
  target.addDynamicallyLegalOp("test.dyn", [](Operation *op) { return bool(op->getDiscardableAttr("ok")); });
  std::vector<std::optional<bool>> legality;
  Block *body = FuncOp(module.get().getBody()->front()).getBody();
  for (Operation &op : *body) legality.push_back(target.isLegal(&op));
  // In order: its own rule beats the illegal dialect, the dialect rule applies, the callback finds
  // "ok", the callback misses it, no rule gives no answer, and the builtin dialect is legal.
  const std::vector<std::optional<bool>> expected = {true, false, true, false, std::nullopt, true};
  EXPECT_EQ(legality, expected);

  // Asked only where neither the operation nor its dialect has a rule, which here is the fifth
  // operation, at index 4.
  target.markUnknownOpDynamicallyLegal([](Operation *op) { return op->getName().getStringRef() == "other.thing"; });
  EXPECT_EQ(target.isLegal(&*std::next(body->begin(), 4)), std::optional<bool>(true));
  // A rule for one operation also beats a legal dialect in the other direction.
  target.addIllegalOp("builtin.constant");
  EXPECT_EQ(target.isLegal(body->back()), std::optional<bool>(false));
}

TEST_F(ConversionTest, TypeConversionsAreAskedLastAddedFirst) {
  Type i8 = IntegerType::get(&context, 8), i16 = IntegerType::get(&context, 16), i32 = IntegerType::get(&context, 32),
       i64 = IntegerType::get(&context, 64);
  EXPECT_EQ(converter.convertType(i32), i64);
  EXPECT_FALSE(converter.convertType(i16));
  EXPECT_EQ(converter.convertType(i8), i8);
  // A type is legal when it converts to itself. So i32, which changes, and i16, which is refused,
  // are both illegal.
  EXPECT_TRUE(converter.isLegal(i64));
  EXPECT_FALSE(converter.isLegal(i32));
  EXPECT_FALSE(converter.isLegal(i16));

  FunctionType signature = FunctionType::get(&context, {i32, i8}, {i32});
  EXPECT_EQ(converter.convertSignature(signature), FunctionType::get(&context, {i64, i8}, {i64}));
  EXPECT_FALSE(converter.isSignatureLegal(signature));
  // One refused type, here the i16 result, makes the whole signature null.
  EXPECT_FALSE(converter.convertSignature(FunctionType::get(&context, {i8}, {i16})));

  converter.addConversion([i64, i8](Type type) -> std::optional<Type> {
    if (type == i64) return i8;
    return std::nullopt;
  });
  EXPECT_EQ(converter.convertType(i64), i8);
  // The newest conversion declines i32 and the fixture's gives i64. That result is not converted
  // again, or it would end as i8.
  EXPECT_EQ(converter.convertType(i32), i64);
}

TEST_F(ConversionTest, SignaturesAndBlockArgumentsAreConvertedWithACastForTheirUsers) {
  parse(R"(builtin.func @f(%a: i32, %b: i8) {
  "test.use"(%a, %b) : (i32, i8) -> ()
})");
  // Legal with any types, so it keeps its i32 operand and needs a cast from the new i64 argument.
  // The i8 argument did not change and gets none.
  target.addLegalOp("test.use");
  ASSERT_TRUE(succeeded(partial(patterns())));
  EXPECT_EQ(print(), R"(builtin.module {
  builtin.func @f(%arg0: i64, %arg1: i8) {
    %0 = builtin.unrealized_cast %arg0 : i64 to i32
    "test.use"(%0, %arg1) : (i32, i8) -> ()
  }
}
)");
  EXPECT_TRUE(succeeded(verify(module.get().getOperation())));

  // Once the user takes the converted operand, the cast goes.
  target.addDynamicallyLegalOp("test.use", [this](Operation *op) { return converter.isLegal(op); });
  parse(R"(builtin.func @f(%a: i32, %b: i8) {
  "test.use"(%a, %b) : (i32, i8) -> ()
})");
  // Renaming to the same name rebuilds the operation with the i64 operand, which makes it legal
  // under the new rule.
  ASSERT_TRUE(succeeded(full(patterns(rename("test.use", "test.use")))));
  EXPECT_EQ(print(), R"(builtin.module {
  builtin.func @f(%arg0: i64, %arg1: i8) {
    "test.use"(%arg0, %arg1) : (i64, i8) -> ()
  }
}
)");
  EXPECT_TRUE(messages.empty());
}

TEST_F(ConversionTest, PartialConversionLeavesUnknownOperationsAndFullConversionDoesNot) {
  const char *text = R"(builtin.func @f() {
  "test.a"() : () -> ()
  "other.thing"() : () -> ()
})";
  target.addIllegalOp("test.a");
  target.addLegalOp("test.b");
  parse(text);
  ASSERT_TRUE(succeeded(partial(patterns(rename("test.a", "test.b")))));
  EXPECT_EQ(print(), R"(builtin.module {
  builtin.func @f() {
    "test.b"() : () -> ()
    "other.thing"() : () -> ()
  }
}
)");
  parse(text);
  const std::string before = print();
  // test.a could be converted, but other.thing has no rule, so the whole run fails and test.a is
  // back as well.
  EXPECT_TRUE(failed(full(patterns(rename("test.a", "test.b")))));
  EXPECT_EQ(print(), before);
  EXPECT_EQ(messages,
            std::vector<std::string>{
                "in.omta:3:3: failed to legalize operation 'other.thing': the target does not say it is legal"});
}

TEST_F(ConversionTest, AFailureRestoresTheIRExactlyAndReportsTheFirstIllegalOperation) {
  // The signature, the rewrite of test.a and the casts are all undone when
  // test.bad, which no pattern converts, stays; only the first is reported.
  parse(R"(builtin.func @f(%x: i32) {
  %0 = "test.a"(%x) : (i32) -> i32
  "test.bad"(%0) : (i32) -> ()
  "test.bad"() : () -> ()
}
builtin.func @g(%y: i32) {
  "test.a"(%y) : (i32) -> i32
})");
  target.addIllegalOp("test.a");
  target.addIllegalOp("test.bad");
  target.addLegalOp("test.b");
  const std::string before = print();
  EXPECT_TRUE(failed(partial(patterns(rename("test.a", "test.b")))));
  EXPECT_EQ(print(), before);
  EXPECT_EQ(messages, std::vector<std::string>{"in.omta:3:3: failed to legalize operation 'test.bad'"});
  EXPECT_TRUE(succeeded(verify(module.get().getOperation())));

  // A type that cannot be converted leaves the signature illegal.
  messages.clear();
  parse("builtin.func @h(%z: i16) {\n}");
  const std::string beforeH = print();
  // The signature has no converted form, so the function stays illegal. A partial conversion
  // accepts unknown operations but not illegal ones.
  EXPECT_TRUE(failed(partial(patterns())));
  EXPECT_EQ(print(), beforeH);
  EXPECT_EQ(messages, std::vector<std::string>{"in.omta:1:1: failed to legalize operation 'builtin.func'"});
}

TEST_F(ConversionTest, ACastIsInsertedWhereTypesDisagreeAndRemovedWhenTheyAgree) {
  // test.src gives an i64 now; test.sink still takes an i32.
  const char *text = R"(builtin.func @f() {
  %0 = "test.src"() : () -> i32
  "test.sink"(%0) : (i32) -> ()
})";
  target.addIllegalOp("test.src");
  target.addLegalOp("test.new");
  target.addLegalOp("test.sink");
  parse(text);
  // test.sink is legal as it stands, so it is left alone and a cast back to i32 is put before it.
  ASSERT_TRUE(succeeded(partial(patterns(rename("test.src", "test.new")))));
  EXPECT_EQ(print(), R"(builtin.module {
  builtin.func @f() {
    %0 = "test.new"() : () -> i64
    %1 = builtin.unrealized_cast %0 : i64 to i32
    "test.sink"(%1) : (i32) -> ()
  }
}
)");

  // A full conversion may not leave the cast.
  parse(text);
  const std::string before = print();
  // The builtin dialect is legal in this target, yet a cast the conversion had to insert still
  // fails a full conversion. It is reported at the place of test.src, whose value it casts.
  EXPECT_TRUE(failed(full(patterns(rename("test.src", "test.new")))));
  EXPECT_EQ(print(), before);
  EXPECT_EQ(messages, std::vector<std::string>{
                          "in.omta:2:3: failed to legalize operation 'builtin.unrealized_cast': a cast from i64 to i32 "
                          "is left, as some users of the value were not converted"});

  // With the user converted as well, the two sides agree and no cast is left.
  messages.clear();
  parse(text);
  // Replaces the unconditional rule above: test.sink is now illegal while it takes an i32, so its
  // pattern gets to run.
  target.addDynamicallyLegalOp("test.sink", [this](Operation *op) { return converter.isLegal(op); });
  ASSERT_TRUE(succeeded(full(patterns(rename("test.src", "test.new"), rename("test.sink", "test.sink")))));
  EXPECT_EQ(print(), R"(builtin.module {
  builtin.func @f() {
    %0 = "test.new"() : () -> i64
    "test.sink"(%0) : (i64) -> ()
  }
}
)");
  EXPECT_TRUE(messages.empty());
}

TEST_F(ConversionTest, TheCastReadsPrintsAndVerifies) {
  parse(R"(builtin.func @f(%a: i32) {
  %0 = builtin.unrealized_cast %a : i32 to vector<4xf32>
  %1 = unrealized_cast %0 {note} : vector<4xf32> to i32
})");
  // The short name on the second cast is read as the builtin one and printed in full, with its
  // attribute kept.
  EXPECT_EQ(print(), R"(builtin.module {
  builtin.func @f(%arg0: i32) {
    %0 = builtin.unrealized_cast %arg0 : i32 to vector<4xf32>
    %1 = builtin.unrealized_cast %0 {note} : vector<4xf32> to i32
  }
}
)");
  // The quoted generic form can spell two operands, so this parses and it is left to the verifier
  // to reject it.
  OwningOpRef<ModuleOp> bad = parseSourceString(R"(builtin.func @f(%a: i32) {
  %0 = "builtin.unrealized_cast"(%a, %a) : (i32, i32) -> i64
})",
                                                &context, "bad.omta");
  ASSERT_TRUE(bad);
  EXPECT_TRUE(failed(verify(bad.get().getOperation())));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "bad.omta:2:3: 'builtin.unrealized_cast' op requires a single operand");
}

TEST_F(ConversionTest, AConversionPatternOutsideAConversionSaysSo) {
  parse(R"(builtin.func @f() {
  "test.a"() : () -> ()
})");
  RewritePatternSet set(&context);
  // No converter is needed, as the pattern is stopped before its rewrite runs.
  set.add(std::unique_ptr<RewritePattern>(std::make_unique<RenamePattern>("test.a", "test.b", nullptr, &context)));
  (void)applyPatternsGreedily(module.get().getOperation(), FrozenRewritePatternSet(std::move(set)));
  // The greedy driver passes no converted operands, so the pattern reports an error at the
  // operation it matched instead of rewriting it.
  EXPECT_EQ(messages,
            std::vector<std::string>{
                "in.omta:2:3: 'test.a' op is matched by a conversion pattern outside a conversion: conversion "
                "patterns run under applyPartialConversion or applyFullConversion"});
}

} // namespace
