// SPDX-License-Identifier: Apache-2.0
// Deep copies with a value map, and the builder's saved insertion points.
#include <gtest/gtest.h>

#include <string>

#include "omta/IR/Builders.h"
#include "omta/IR/BuiltinDialect.h"
#include "omta/IR/IRMapping.h"
#include "omta/IR/Verifier.h"
#include "omta/Parser/Parser.h"
#include "vorn/raw_ostream.h"

using namespace omta;

namespace {

// Tests deep copying of operations through a value mapping, and the saving and restoring of a
// builder's insertion point. The fixture owns a context with the builtin dialect loaded, and the
// tests parse small modules into it, pick operations out by position and then compare operands,
// blocks and results by identity. Modules are locals of the test bodies while the context is a
// fixture member, so the context outlives the IR that lives in it.
class CloneTest : public ::testing::Test {
protected:
  CloneTest() {
    context.getOrLoadDialect<BuiltinDialect>();
    // The `other.*` operations in the test inputs belong to no loaded dialect, so parsing them
    // depends on this setting.
    context.allowUnregisteredDialects();
  }
  static std::string print(Operation *op) {
    std::string text;
    vorn::raw_string_ostream os(text);
    op->print(os);
    return text;
  }
  OMTAContext context;
};

TEST_F(CloneTest, ACopyHoldsEverythingAndTheMappingSaysWhere) {
  OwningOpRef<ModuleOp> module = parseSourceString("builtin.func @f(%x: i32, %y: i32) {\n"
                                                   "  %a = builtin.addi %x, %x : i32\n"
                                                   "  %r = \"other.loop\"(%a) <{step = 2 : i32}> ({\n"
                                                   "  ^bb0(%i: i32):\n"
                                                   "    %b = builtin.muli %i, %a : i32\n"
                                                   "    \"other.yield\"(%b) : (i32) -> ()\n"
                                                   "  }) {tag} : (i32) -> i32\n"
                                                   "}\n",
                                                   &context);
  ASSERT_TRUE(module);
  FuncOp func = *module->getBody()->getOps<FuncOp>().begin();
  Block *body = func.getBody();
  // The addition is the first operation of the body, so its next node is `other.loop`.
  Operation *loop = body->front()->getNextNode();
  Value x = body->getArgument(0), y = body->getArgument(1);
  Value a = body->front()->getResult(0);

  // Seeded: the copy reads %y where the original reads %a.
  IRMapping mapper;
  // The entry has to exist before the clone, which looks operands up in the mapper as it copies.
  // Both reads of %a, the loop's operand and the one inside its region, then become %y.
  mapper.map(a, y);
  OpBuilder builder(&context);
  builder.setInsertionPointToEnd(body);
  Operation *copy = builder.clone(*loop, mapper);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->getBlock(), body);
  EXPECT_EQ(copy->getOperand(0), y);
  // The clone also writes to the mapper: the original's results, blocks and block arguments now
  // lead to their copies.
  EXPECT_EQ(mapper.lookupOrNull(loop->getResult(0)), copy->getResult(0));
  Block &copiedBlock = copy->getRegion(0).front();
  EXPECT_EQ(mapper.lookupOrNull(&loop->getRegion(0).front()), &copiedBlock);
  EXPECT_EQ(mapper.lookupOrNull(loop->getRegion(0).front().getArgument(0)), copiedBlock.getArgument(0));
  // Inside, the argument is the copy's own and the seeded value is used.
  Operation *mul = copiedBlock.front();
  EXPECT_EQ(mul->getOperand(0), copiedBlock.getArgument(0));
  EXPECT_EQ(mul->getOperand(1), y);
  // The yield reads %b in the original, so its copy must read the copied multiplication.
  EXPECT_EQ(copiedBlock.back()->getOperand(0), mul->getResult(0));
  // Properties and attributes came along; the original is untouched.
  std::string text = print(copy);
  EXPECT_NE(text.find("<{step = 2 : i32}>"), std::string::npos) << text;
  EXPECT_NE(text.find("{tag}"), std::string::npos) << text;
  EXPECT_EQ(loop->getOperand(0), a);
  EXPECT_TRUE(succeeded(verify(module->getOperation())));
  (void)x;

  // An unseeded copy keeps outside operands; one in no block is the caller's.
  Operation *loose = loop->clone();
  EXPECT_EQ(loose->getOperand(0), a);
  EXPECT_EQ(loose->getBlock(), nullptr);
  EXPECT_EQ(loose->getRegion(0).front().front()->getOperand(1), a);
  // No block owns this copy, so it is erased by hand, which also ends its uses of %a.
  loose->erase();
}

// %u reads %d one line before %d is defined. The copy of %u must end up reading the copied %d,
// although that result does not exist yet when the operations are visited in order.
TEST_F(CloneTest, AUseBeforeItsDefinitionInARegionWithoutOrderIsMapped) {
  OwningOpRef<ModuleOp> module = parseSourceString("\"other.graph\"() ({\n"
                                                   "  %u = \"other.use\"(%d) : (i32) -> i32\n"
                                                   "  %d = \"other.def\"() : () -> i32\n"
                                                   "}) : () -> ()\n",
                                                   &context);
  ASSERT_TRUE(module);
  Operation *graph = module->getBody()->front();
  Operation *copy = graph->clone();
  Block &block = copy->getRegion(0).front();
  EXPECT_EQ(block.front()->getOperand(0), block.back()->getResult(0));
  // Unlinks all operands first, so that no result is destroyed while another operation of the copy
  // still reads it, whatever order the region is torn down in.
  copy->dropAllReferences();
  copy->erase();
}

TEST_F(CloneTest, InsertionPointsAreSavedAndRestored) {
  OwningOpRef<ModuleOp> module = parseSourceString("builtin.func @f() {\n"
                                                   "  %a = builtin.constant 1 : i32\n"
                                                   "}\n",
                                                   &context);
  ASSERT_TRUE(module);
  Block *body = (*module->getBody()->getOps<FuncOp>().begin()).getBody();
  OpBuilder builder(&context);
  builder.setInsertionPointToStart(body);
  OpBuilder::InsertPoint saved = builder.saveInsertionPoint();
  EXPECT_TRUE(saved.isSet());
  EXPECT_EQ(saved.getBlock(), body);
  // An insertion point names the operation that new ones go in front of, here the constant 1.
  EXPECT_EQ(saved.getPoint(), body->front());
  {
    // Puts the builder back where it was when this scope ends, which undoes the move to the end of
    // the block.
    InsertionGuard guard(builder);
    builder.setInsertionPointToEnd(body);
    builder.create<ConstantOp>(UnknownLoc::get(&context), builder.getI32Type(), 3);
    EXPECT_EQ(vorn::cast<IntegerAttr>(vorn::cast<ConstantOp>(body->back()).getValue()).getInt(), 3);
  }
  // Back at the start.
  builder.create<ConstantOp>(UnknownLoc::get(&context), builder.getI32Type(), 0);
  // The body now holds 0, 1, 3: the new constant went in front of the 1 that the restored point
  // names.
  EXPECT_EQ(vorn::cast<IntegerAttr>(vorn::cast<ConstantOp>(body->front()).getValue()).getInt(), 0);
  builder.clearInsertionPoint();
  EXPECT_FALSE(builder.saveInsertionPoint().isSet());
  // Clearing the builder does not touch the saved copy, and the operation it names is still in the
  // block.
  builder.restoreInsertionPoint(saved);
  EXPECT_EQ(builder.getInsertionBlock(), body);
}

} // namespace
