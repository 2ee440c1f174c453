// SPDX-License-Identifier: Apache-2.0
// Visiting IR: the typed operations of a block, walks in both orders with
// their controls, and erasing what a walk visits.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "omta/IR/Block.h"
#include "omta/IR/BuiltinDialect.h"
#include "omta/IR/Dominance.h"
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

// Two nested loops of unregistered operations, each op named for its place.
constexpr const char *kNested = "builtin.func @f(%x: i32) {\n"
                                "  %a = builtin.constant 1 : i32\n"
                                "  \"other.outer\"() ({\n"
                                "    %b = builtin.addi %x, %a : i32\n"
                                "    \"other.inner\"() ({\n"
                                "      %c = builtin.addi %b, %b : i32\n"
                                "    }) : () -> ()\n"
                                "    %d = builtin.constant 2 : i32\n"
                                "  }) : () -> ()\n"
                                "  %e = builtin.addi %a, %a : i32\n"
                                "}\n";

// The short name of each operation ("constant", "outer"), in visiting order.
std::string nameOf(Operation *op) {
  vorn::StringRef name = op->getName().getStringRef();
  return name.substr(name.find('.') + 1).str();
}

TEST_F(WalkTest, WalksInBothOrdersTypedAndSteered) {
  OwningOpRef<ModuleOp> module = parse(kNested);
  Operation *root = module->getOperation();
  std::vector<std::string> seen;
  auto record = [&](Operation *op) { seen.push_back(nameOf(op)); };

  root->walk(record);
  EXPECT_EQ(seen, (std::vector<std::string>{"constant", "addi", "addi", "inner", "constant", "outer", "addi", "func",
                                            "module"}));
  seen.clear();
  root->walk<WalkOrder::PreOrder>(record);
  EXPECT_EQ(seen, (std::vector<std::string>{"module", "func", "constant", "outer", "addi", "inner", "addi", "constant",
                                            "addi"}));

  // Typed: only the operations of the class.
  int adds = 0;
  root->walk([&](AddIOp) { ++adds; });
  EXPECT_EQ(adds, 3);

  // Skipping the children of "outer" in pre-order; interrupting at "inner".
  seen.clear();
  root->walk<WalkOrder::PreOrder>([&](Operation *op) {
    record(op);
    return nameOf(op) == "outer" ? WalkResult::skip() : WalkResult::advance();
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"module", "func", "constant", "outer", "addi"}));
  seen.clear();
  WalkResult result = root->walk([&](Operation *op) {
    record(op);
    return nameOf(op) == "inner" ? WalkResult::interrupt() : WalkResult::advance();
  });
  EXPECT_TRUE(result.wasInterrupted());
  EXPECT_EQ(seen, (std::vector<std::string>{"constant", "addi", "addi", "inner"}));
  EXPECT_FALSE(root->walk([](Operation *) { return WalkResult::advance(); }).wasInterrupted());

  // Blocks and regions walk what they hold.
  FuncOp func = *module->getBody()->getOps<FuncOp>().begin();
  seen.clear();
  func.getBody()->walk<WalkOrder::PreOrder>(record);
  EXPECT_EQ(seen.size(), 7u);
  seen.clear();
  func.getOperation()->getRegion(0).walk(record);
  EXPECT_EQ(seen.size(), 7u);
}

TEST_F(WalkTest, APostOrderWalkMayEraseWhatItVisits) {
  OwningOpRef<ModuleOp> module = parse(kNested);
  FuncOp func = *module->getBody()->getOps<FuncOp>().begin();
  // Erase everything in the function, innermost and last uses first.
  int erased = 0;
  func.getBody()->walk([&](Operation *op) {
    for (Value result : op->getResults())
      while (OpOperand *use = result.getFirstUse()) use->getOwner()->dropAllReferences();
    op->erase();
    ++erased;
  });
  EXPECT_EQ(erased, 7);
  EXPECT_TRUE(func.getBody()->empty());

  // In pre-order, an operation erased with its children answers skip().
  module = parse(kNested);
  func = *module->getBody()->getOps<FuncOp>().begin();
  std::vector<std::string> seen;
  func.getBody()->walk<WalkOrder::PreOrder>([&](Operation *op) {
    seen.push_back(nameOf(op));
    if (nameOf(op) != "outer") return WalkResult::advance();
    op->dropAllReferences();
    op->erase();
    return WalkResult::skip();
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"constant", "outer", "addi"}));
}

TEST_F(WalkTest, DominanceFollowsTheBlockOrderAndTheNesting) {
  OwningOpRef<ModuleOp> module = parse(kNested);
  std::map<std::string, Operation *> ops;
  module->getOperation()->walk([&](Operation *op) {
    if (op->getNumResults() == 0) ops[nameOf(op)] = op;
  });
  // The values by their names in kNested.
  std::map<std::string, Operation *> named;
  module->getOperation()->walk<WalkOrder::PreOrder>([&](Operation *op) {
    if (op->getNumResults() == 1) named[std::string(1, char('a' + named.size()))] = op;
  });
  Operation *outer = ops["outer"];
  Operation *inner = ops["inner"];
  FuncOp func = *module->getBody()->getOps<FuncOp>().begin();
  Value x = func.getBody()->getArgument(0);
  DominanceInfo dominance;
  struct Case {
    Operation *a;
    Operation *b;
    bool properly;
  };
  const Case cases[] = {
      {named["a"], named["b"], true},  // earlier in the block, nested use
      {named["a"], named["e"], true},  // earlier in the same block
      {named["e"], named["a"], false}, // later
      {named["b"], named["c"], true},  // into a nested region
      {named["c"], named["d"], false}, // out of a nested region
      {outer, named["c"], false},      // an operation does not dominate what it holds
      {named["a"], named["a"], false}, // nor itself
      {named["d"], named["b"], true},  // the region of an unregistered operation has no order
      {named["e"], named["b"], false}, // a later operation holds no earlier nested one
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(nameOf(c.a) + " / " + nameOf(c.b));
    EXPECT_EQ(dominance.properlyDominates(c.a, c.b), c.properly);
    EXPECT_EQ(dominance.dominates(c.a, c.b), c.properly || c.a == c.b);
    if (c.a->getNumResults() == 1) {
      EXPECT_EQ(dominance.dominates(c.a->getResult(0), c.b), c.properly);
    }
  }
  EXPECT_TRUE(dominance.dominates(x, named["c"]));
  EXPECT_TRUE(dominance.dominates(x, inner));
  EXPECT_FALSE(dominance.dominates(Value(), inner));
  EXPECT_TRUE(named["a"]->isBeforeInBlock(named["e"]));
  EXPECT_FALSE(named["e"]->isBeforeInBlock(named["a"]));
  EXPECT_TRUE(outer->isAncestor(named["c"]));
  EXPECT_FALSE(inner->isAncestor(named["b"]));

  // In a module's body, which has no order, a later function dominates too.
  OwningOpRef<ModuleOp> two = parse("builtin.func @g() {\n}\nbuiltin.func @h() {\n}\n");
  auto funcs = two->getBody()->getOps<FuncOp>().begin();
  Operation *g = (*funcs).getOperation();
  Operation *h = (*++funcs).getOperation();
  EXPECT_TRUE(dominance.properlyDominates(h, g));
}

} // namespace
