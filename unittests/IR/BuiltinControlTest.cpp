// SPDX-License-Identifier: Apache-2.0
// The builtin loop and branch through the C++ API: the builders with body
// callbacks and the getters, and what the verifier says of IR that text
// cannot write (a value of a loop's body used after the loop).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "omta/IR/Builders.h"
#include "omta/IR/BuiltinDialect.h"
#include "omta/IR/Verifier.h"

using namespace omta;
using ::testing::ElementsAre;

namespace {

// Builds a module with one function `f(i32, f32)` and leaves `builder` at the end of its body, so
// what a test creates lands there and verifying the module covers it.
class BuiltinControlTest : public ::testing::Test {
protected:
  BuiltinControlTest() : module(ModuleOp::create(UnknownLoc::get(&context))) {
    context.getOrLoadDialect<BuiltinDialect>();
    OpBuilder top = OpBuilder::atBlockEnd(module->getBody());
    Type i32 = top.getI32Type(), f32 = top.getF32Type();
    func = FuncOp::create(top, loc(), "f", top.getFunctionType({i32, f32}, {}));
    builder.setInsertionPointToEnd(func.getBody());
    // `n` is i32 and serves as a bound not known at compile time; `x` is f32 and serves as a
    // carried value. Tests rely on the two types being different.
    n = func.getBody()->getArgument(0);
    x = func.getBody()->getArgument(1);
    zero = ConstantOp::create(builder, loc(), i32, 0).getResult();
    one = ConstantOp::create(builder, loc(), i32, 1).getResult();
  }

  Location loc() { return UnknownLoc::get(&context); }
  // The result of verify is dropped because the messages carry the outcome: an empty list means
  // that nothing was reported.
  std::vector<std::string> verifyMessages() {
    DiagnosticCollector diags(&context);
    (void)verify(module->getOperation());
    return diags.getMessages();
  }

  OMTAContext context;
  // Declared after `context`, so the module is destroyed while its context still exists.
  OwningOpRef<ModuleOp> module;
  OpBuilder builder{&context};
  FuncOp func;
  Value n, x, zero, one;
};

TEST_F(BuiltinControlTest, ForBuilderMakesTheBodyAndItsYield) {
  // The callback receives the induction variable first and then the carried values, so args[0] is
  // i32 and args[1] is the f32 that starts as `x`. What it returns becomes the operands of the
  // yield.
  ForOp loop = ForOp::create(builder, loc(), zero, n, one, ValueRange{x},
                             [&](OpBuilder &b, Location l, vorn::ArrayRef<BlockArgument> args) {
                               EXPECT_EQ(args.size(), 2u);
                               Value sum = AddFOp::create(b, l, args[1], args[1]).getResult();
                               return vorn::SmallVector<Value, 4>{sum};
                             });
  EXPECT_EQ(loop.getLowerBound(), zero);
  EXPECT_EQ(loop.getUpperBound(), n);
  EXPECT_EQ(loop.getStep(), one);
  ASSERT_EQ(loop.getInits().size(), 1u);
  EXPECT_EQ(loop.getInits()[0], x);
  EXPECT_EQ(loop.getInductionVar().getType(), builder.getI32Type());
  ASSERT_EQ(loop.getRegionCarriedArgs().size(), 1u);
  EXPECT_EQ(loop.getResults().size(), 1u);
  Operation *yield = loop.getBody()->back();
  ASSERT_TRUE(yield && vorn::isa<YieldOp>(yield));
  // The addition is the first operation in the body, so this shows that the yield passes on the
  // sum and not the argument.
  EXPECT_EQ(yield->getOperand(0).getDefiningOp(), loop.getBody()->front());
  // The upper bound is a function argument, so no count can be known.
  EXPECT_EQ(loop.getConstantTripCount(), std::nullopt);
  EXPECT_TRUE(succeeded(verify(module->getOperation())));
}

TEST_F(BuiltinControlTest, ForWithoutValuesNeedsNoYield) {
  ForOp loop = ForOp::create(builder, loc(), zero, one, one, ValueRange{},
                             [&](OpBuilder &b, Location l, vorn::ArrayRef<BlockArgument> args) {
                               (void)AddIOp::create(b, l, args[0], args[0]);
                               return vorn::SmallVector<Value, 4>{};
                             });
  EXPECT_FALSE(vorn::isa<YieldOp>(loop.getBody()->back()));
  // From 0 up to 1 in steps of 1 gives one iteration, and all three bounds are constants.
  EXPECT_EQ(loop.getConstantTripCount(), 1u);
  EXPECT_TRUE(succeeded(verify(module->getOperation())));
}

TEST_F(BuiltinControlTest, IfBuilderYieldsFromBothBranches) {
  // `zero < n` depends on an argument, so the condition is a real i1 value and not a constant.
  Value c = CmpIOp::create(builder, loc(), fold::CmpIPredicate::slt, zero, n).getResult();
  EXPECT_EQ(c.getType(), builder.getI1Type());
  // The then branch returns the outer `x` and creates no operation of its own; the else branch
  // returns a value it defines. Both are f32, the result type asked for.
  IfOp branch = IfOp::create(
      builder, loc(), TypeRange(x.getType()), c,
      [&](OpBuilder &, Location, vorn::ArrayRef<BlockArgument>) { return vorn::SmallVector<Value, 4>{x}; },
      [&](OpBuilder &b, Location l, vorn::ArrayRef<BlockArgument>) {
        return vorn::SmallVector<Value, 4>{NegFOp::create(b, l, x).getResult()};
      });
  EXPECT_EQ(branch.getCondition(), c);
  EXPECT_FALSE(branch.getThenRegion().empty());
  EXPECT_FALSE(branch.getElseRegion().empty());
  EXPECT_TRUE(succeeded(verify(module->getOperation())));
}

TEST_F(BuiltinControlTest, AValueOfTheBodyIsNotVisibleAfterTheLoop) {
  Operation *inner = nullptr;
  ForOp::create(builder, loc(), zero, n, one, ValueRange{},
                [&](OpBuilder &b, Location l, vorn::ArrayRef<BlockArgument> args) {
                  // Keeps the operation beyond the callback so that its result can be used after
                  // the loop, which is the use the verifier must reject.
                  inner = AddIOp::create(b, l, args[0], args[0]).getOperation();
                  return vorn::SmallVector<Value, 4>{};
                });
  (void)AddIOp::create(builder, loc(), inner->getResult(0), n);
  // Two entries: the error at the use, then the note at the definition.
  EXPECT_THAT(verifyMessages(),
              ElementsAre("'builtin.addi' op operand #0 does not dominate this use", "operand defined here"));
}

TEST_F(BuiltinControlTest, AYieldThatDoesNotMatchNamesTheLoop) {
  // Yields args[0], the i32 induction variable, where the loop carries the f32 `x`. The count is
  // right and the type is wrong, so the message is about value #0's type.
  ForOp::create(
      builder, loc(), zero, n, one, ValueRange{x},
      [&](OpBuilder &, Location, vorn::ArrayRef<BlockArgument> args) { return vorn::SmallVector<Value, 4>{args[0]}; });
  EXPECT_THAT(verifyMessages(),
              ElementsAre("'builtin.yield' op value #0 has type i32 but the enclosing 'builtin.for' expects f32",
                          "the enclosing operation is here"));
}

} // namespace
