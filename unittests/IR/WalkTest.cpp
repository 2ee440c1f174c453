// SPDX-License-Identifier: Apache-2.0
// Visiting IR: the typed operations of a block, walks in both orders with
// their controls, and erasing what a walk visits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "omta/IR/BuiltinDialect.h"
#include "omta/Parser/Parser.h"

using namespace omta;

namespace {

class WalkTest : public ::testing::Test {
protected:
  WalkTest() {
    context.getOrLoadDialect<BuiltinDialect>();
    context.allowUnregisteredDialects();
  }
  OwningOpRef<ModuleOp> parse(vorn::StringRef text) {
    OwningOpRef<ModuleOp> module = parseSourceString(text, &context);
    EXPECT_TRUE(module);
    return module;
  }
  OMTAContext context;
};

TEST_F(WalkTest, BlockGetOpsYieldsTheOperationsOfOneClassInOrder) {
  OwningOpRef<ModuleOp> module = parse("builtin.func @f(%x: i32) {\n"
                                       "  %a = builtin.constant 1 : i32\n"
                                       "  %b = builtin.addi %x, %a : i32\n"
                                       "  %c = builtin.constant 2 : i32\n"
                                       "  %d = builtin.addi %b, %c : i32\n"
                                       "}\n");
  ASSERT_TRUE(module);
  Block *body = (*module->getBody()->getOps<FuncOp>().begin()).getBody();
  std::vector<int64_t> values;
  for (ConstantOp constant : body->getOps<ConstantOp>())
    values.push_back(vorn::cast<IntegerAttr>(constant.getValue()).getInt());
  EXPECT_EQ(values, (std::vector<int64_t>{1, 2}));
  EXPECT_TRUE(body->getOps<ModuleOp>().empty());

  // Erasing the operation just visited is safe.
  int erased = 0;
  for (AddIOp add : body->getOps<AddIOp>()) {
    add.getOperation()->replaceAllUsesWith(ValueRange(add.getOperation()->getOperand(0)));
    add.getOperation()->erase();
    ++erased;
  }
  EXPECT_EQ(erased, 2);
  EXPECT_EQ(body->getNumOperations(), 2u);
}

} // namespace
