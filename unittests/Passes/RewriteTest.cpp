// SPDX-License-Identifier: Apache-2.0
// Folding of the host's operations and the greedy rewrite driver: a fixed
// point, the limits, erasure while the worklist runs, and its order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "omta/IR/BuiltinDialect.h"
#include "omta/Parser/Parser.h"
#include "omta/Pass/SideEffects.h"
#include "omta/Rewrite/GreedyPatternRewriteDriver.h"
#include "vorn/raw_ostream.h"

using namespace omta;

namespace {

class RewriteTest : public ::testing::Test {
protected:
  RewriteTest() {
    context.getOrLoadDialect<BuiltinDialect>();
    // "other.*" operations stand for anything with effects.
    context.allowUnregisteredDialects();
  }

  OwningOpRef<ModuleOp> parse(vorn::StringRef text) {
    OwningOpRef<ModuleOp> module = parseSourceString(text, &context);
    // A failed parse is recorded but does not stop the test here, since ASSERT_TRUE cannot be used
    // in a function that returns a value.
    EXPECT_TRUE(module);
    return module;
  }
  // The body of the module's first function, printed.
  static std::string print(ModuleOp module) {
    std::string text;
    vorn::raw_string_ostream os(text);
    module.getOperation()->print(os);
    return text;
  }
  // The first operation named `name` in `module`.
  static Operation *find(ModuleOp module, vorn::StringRef name) {
    Operation *found = nullptr;
    // The callback returns nothing and so cannot end the walk; the test on found keeps the first
    // match when later operations have the same name. Without a match the result is null.
    module.getOperation()->walk([&](Operation *op) {
      if (!found && op->getName().getStringRef() == name) found = op;
    });
    return found;
  }
  // Builds the list that fold takes: one entry per operand, in operand order, null where no
  // constant is known. For "builtin.addi %z, %x" with %z the constant 0 and %x a block argument it
  // gives {0 : i32, null}. Leaving out the null would shift the later entries to the wrong
  // operand.
  static std::vector<Attribute> constantOperands(Operation *op) {
    std::vector<Attribute> operands;
    for (Value operand : op->getOperands()) {
      Operation *def = operand.getDefiningOp();
      operands.push_back(def ? def->getDiscardableAttr("value") : Attribute());
    }
    return operands;
  }

  OMTAContext context;
};

TEST_F(RewriteTest, BinaryOperationsFold) {
  struct Case {
    const char *body;
    const char *op;
    int64_t folded; // the constant, or -1000 for "the other operand"
  };
  // The i8 case wraps: 200 + 100 is 300, and 300 - 256 is 44. The last three need only one
  // constant: 0 + x and x * 1 give back x, while x * 0 is 0 whatever x is. The neutral constant
  // stands on the left in one and on the right in the other.
  const Case cases[] = {
      {"%a = builtin.constant 6 : i32\n %b = builtin.constant 7 : i32\n %r = builtin.muli %a, %b : i32", "builtin.muli",
       42},
      {"%a = builtin.constant 200 : i8\n %b = builtin.constant 100 : i8\n %r = builtin.addi %a, %b : i8",
       "builtin.addi", 44},
      {"%a = builtin.constant -3 : i64\n %b = builtin.constant 5 : i64\n %r = builtin.addi %a, %b : i64",
       "builtin.addi", 2},
      {"%z = builtin.constant 0 : i32\n %r = builtin.addi %z, %x : i32", "builtin.addi", -1000},
      {"%one = builtin.constant 1 : i32\n %r = builtin.muli %x, %one : i32", "builtin.muli", -1000},
      {"%z = builtin.constant 0 : i32\n %r = builtin.muli %x, %z : i32", "builtin.muli", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.body);
    OwningOpRef<ModuleOp> module = parse(std::string("builtin.func @f(%x: i32) {\n ") + c.body + "\n}");
    // Each body holds a single operation of the name looked for, so the first match is the one to
    // fold.
    Operation *op = find(module.get(), c.op);
    ASSERT_TRUE(op);
    std::vector<OpFoldResult> results;
    ASSERT_TRUE(succeeded(op->fold(constantOperands(op), results)));
    ASSERT_EQ(results.size(), 1u);
    if (c.folded == -1000) {
      // The fold must hand back the very value %x, the first argument of the function's entry
      // block, not a new constant.
      EXPECT_EQ(results[0].getValue(), module->getBody()->front()->getRegion(0).front().getArgument(0));
    } else {
      // A fold that gave a value instead of an attribute leaves null here, and the assertion below
      // then reports it.
      auto attr = vorn::dyn_cast_or_null<IntegerAttr>(results[0].getAttribute());
      ASSERT_TRUE(attr);
      EXPECT_EQ(attr.getInt(), c.folded);
      // The folded constant must have the result's own type, so the wrapped 44 is an i8 and not a
      // wider integer.
      EXPECT_EQ(attr.getType(), op->getResult(0).getType());
    }
  }
}

TEST_F(RewriteTest, WhatDoesNotFold) {
  OwningOpRef<ModuleOp> module = parse("builtin.func @f(%x: i32, %y: i32) {\n"
                                       "  %r = builtin.addi %x, %y : i32\n"
                                       "}");
  OwningOpRef<ModuleOp> unregistered = parse("%u = \"other.op\"() : () -> i32");
  // Shared by both failing folds, so the check that it is empty shows that neither left a partial
  // result behind.
  std::vector<OpFoldResult> results;
  Operation *add = find(module.get(), "builtin.addi");
  // Both operands are block arguments, so the constants passed are two nulls and there is nothing
  // to compute or simplify.
  EXPECT_TRUE(failed(add->fold(constantOperands(add), results)));
  EXPECT_TRUE(failed(find(unregistered.get(), "other.op")->fold({}, results)));
  EXPECT_TRUE(results.empty());
  // A constant folds to its value, which is how the driver recognises one.
  OwningOpRef<ModuleOp> constant = parse("%c = builtin.constant 5 : i16");
  // The list is still empty at this point, so entry 0 below is what this fold added.
  ASSERT_TRUE(succeeded(find(constant.get(), "builtin.constant")->fold({}, results)));
  EXPECT_EQ(results[0].getAttribute(), IntegerAttr::get(IntegerType::get(&context, 16), 5));
}

TEST_F(RewriteTest, DriverFoldsToAFixedPointAndErasesWhatIsUnused) {
  OwningOpRef<ModuleOp> module = parse("builtin.func @f(%x: i32) {\n"
                                       "  %a = builtin.constant 2 : i32\n"
                                       "  %b = builtin.muli %a, %a : i32\n"
                                       "  %c = builtin.muli %b, %b : i32\n"
                                       "  %d = builtin.addi %c, %x : i32\n"
                                       "  %unused = builtin.muli %d, %x : i32\n"
                                       "  %e = \"other.use\"(%d) : (i32) -> i32\n"
                                       "}");
  // The table tells the driver which unused operations may go. "other.use" is not one of the
  // host's operations, so it stays although its result is unused, and it keeps %d alive.
  SideEffectTable effects;
  addHostSideEffects(effects, &context);
  GreedyRewriteConfig config;
  config.sideEffects = &effects;
  // With no patterns, whatever changes comes from folding and erasure alone: 2 * 2 gives 4, 4 * 4
  // gives 16, and the addition stops there because %x is unknown.
  FrozenRewritePatternSet none;
  bool changed = false;
  ASSERT_TRUE(succeeded(applyPatternsGreedily(module.get(), none, config, &changed)));
  EXPECT_TRUE(changed);
  std::string text = print(module.get());
  // The constant and the addition must be on adjacent lines, so no leftover 2 or 4 stands between
  // them. The four spaces come from nesting in the module and the function.
  EXPECT_NE(text.find("%0 = builtin.constant 16 : i32\n    %1 = builtin.addi %0, %arg0 : i32\n"), std::string::npos)
      << text;
  EXPECT_EQ(text.find("muli"), std::string::npos) << text;
  // At the fixed point a second run changes nothing.
  ASSERT_TRUE(succeeded(applyPatternsGreedily(module.get(), none, config, &changed)));
  EXPECT_FALSE(changed);
  EXPECT_EQ(print(module.get()), text);
}

// Renames the attribute "n" of a constant to its successor forever: never a
// fixed point.
class CountForever final : public OpRewritePattern<ConstantOp> {
public:
  // The count is kept by reference because matchAndRewrite is const and the test reads it
  // afterwards; the variable must outlive the pattern set.
  CountForever(OMTAContext *context, unsigned &calls) : OpRewritePattern(context), calls(calls) {}
  LogicalResult matchAndRewrite(ConstantOp op, PatternRewriter &rewriter) const override {
    // Counted before the attribute is written, so "n" becomes 1, 2, 3 and so on, and each rewrite
    // in a run really changes the operation.
    ++calls;
    // The change is made inside the callback so that it goes through the rewriter and the driver
    // hears of it.
    rewriter.modifyOpInPlace(
        op, [&] { op->setDiscardableAttr("n", rewriter.getI32IntegerAttr(static_cast<int32_t>(calls))); });
    return success();
  }
  unsigned &calls;
};

TEST_F(RewriteTest, DriverStopsAtItsLimits) {
  OwningOpRef<ModuleOp> module = parse("builtin.func @f() {\n  %a = builtin.constant 2 : i32\n}");
  unsigned calls = 0;
  RewritePatternSet set(&context);
  set.add<CountForever>(&context, calls);
  FrozenRewritePatternSet patterns(std::move(set));

  GreedyRewriteConfig config;
  config.maxIterations = 100;
  // Far below the 100 sweeps, so this limit is the one reached. Failure here means no fixed point,
  // not an undone rewrite: changed is true all the same.
  config.maxNumRewrites = 5;
  bool changed = false;
  EXPECT_TRUE(failed(applyPatternsGreedily(module.get(), patterns, config, &changed)));
  EXPECT_TRUE(changed);
  EXPECT_EQ(calls, 5u);

  // Without a rewrite limit, the sweeps end it: an operation a pattern
  // changes is visited again in the next sweep, so each sweep ends.
  calls = 0;
  config.maxNumRewrites = 0;
  config.maxIterations = 4;
  EXPECT_TRUE(failed(applyPatternsGreedily(module.get(), patterns, config, &changed)));
  EXPECT_EQ(calls, 4u);
}

// Erases every later builtin.muli of the block when it sees an addi: the
// driver must not visit what was erased.
class EraseLaterMultiplies final : public OpRewritePattern<AddIOp> {
public:
  EraseLaterMultiplies(OMTAContext *context, std::vector<std::string> &visited)
      : OpRewritePattern(context), visited(visited) {}
  LogicalResult matchAndRewrite(AddIOp op, PatternRewriter &rewriter) const override {
    bool erased = false;
    for (Operation *next = op->getNextNode(); next;) {
      // The successor is read first because next may be erased below and could not be asked for it
      // afterwards.
      Operation *after = next->getNextNode();
      // The use check spares "kept", whose result "other.use" still needs; erasing it would leave
      // a dangling operand.
      if (vorn::isa<MulIOp>(next) && next->use_empty()) {
        EXPECT_TRUE(succeeded(rewriter.eraseOp(next)));
        erased = true;
      }
      next = after;
    }
    // Success is returned only when something went. In the second sweep no unused multiply is left
    // after the addition, so the pattern fails and the driver can settle.
    return success(erased);
  }
  std::vector<std::string> &visited;
};

// Records the order in which the driver visits operations.
class RecordVisits final : public RewritePattern {
public:
  // Matches operations of any name, with benefit 0 so that the erasing pattern is tried first on
  // an addition.
  RecordVisits(std::vector<std::string> &visited) : RewritePattern(MatchAnyOpTag(), 0), visited(visited) {}
  // Returning failure records the visit without counting as a rewrite, so this pattern never keeps
  // the driver going. An operation without a tag, such as the function, is recorded by its name.
  LogicalResult matchAndRewrite(Operation *op, PatternRewriter &) const override {
    auto tag = vorn::dyn_cast_or_null<StringAttr>(op->getDiscardableAttr("tag"));
    visited.push_back(tag ? tag.getValue().str() : op->getName().getStringRef().str());
    return failure();
  }
  std::vector<std::string> &visited;
};

TEST_F(RewriteTest, DriverVisitsInProgramOrderAndSkipsWhatWasErased) {
  OwningOpRef<ModuleOp> module = parse("builtin.func @f(%x: i32) {\n"
                                       "  %m1 = builtin.muli %x, %x {tag = \"m1\"} : i32\n"
                                       "  %a = builtin.addi %x, %x {tag = \"a\"} : i32\n"
                                       "  %m2 = builtin.muli %x, %x {tag = \"m2\"} : i32\n"
                                       "  %m3 = builtin.muli %x, %x {tag = \"m3\"} : i32\n"
                                       "  %kept = builtin.muli %a, %x {tag = \"kept\"} : i32\n"
                                       "  %use = \"other.use\"(%kept) {tag = \"use\"} : (i32) -> i32\n"
                                       "}");
  std::vector<std::string> visited;
  RewritePatternSet set(&context);
  set.add<EraseLaterMultiplies>(&context, visited);
  set.add<RecordVisits>(visited);
  FrozenRewritePatternSet patterns(std::move(set));
  GreedyRewriteConfig config;
  // With folding off, only the two patterns act on the module, so the recorded order depends on
  // them alone.
  config.fold = false;
  ASSERT_TRUE(succeeded(applyPatternsGreedily(module.get(), patterns, config)));
  // First sweep: program order; the addi's rewrite erases m2 and m3, which
  // are then never visited. The second sweep finds nothing to do.
  const std::vector<std::string> expected = {"builtin.func", "m1", "kept", "use", "builtin.func",
                                             "m1",           "a",  "kept", "use"};
  EXPECT_EQ(visited, expected);
  std::string text = print(module.get());
  // Printed values are numbered, so "m2" could appear only as a tag, on an operation that was not
  // erased.
  EXPECT_EQ(text.find("m2"), std::string::npos) << text;
  EXPECT_EQ(text.find("m3"), std::string::npos) << text;
}

} // namespace
