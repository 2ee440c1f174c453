// SPDX-License-Identifier: Apache-2.0
// The verifier's dominance check through the C++ API: IR that text cannot
// write (several blocks in an ordered region, operands changed after
// parsing), and verifying an operation nested in larger IR.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "omta/Dialect/Builtin/BuiltinDialect.h"
#include "omta/IR/Builders.h"
#include "omta/IR/Verifier.h"
#include "omta/Parser/Parser.h"

using namespace omta;
using ::testing::ElementsAre;

namespace {

constexpr const char *kNotDominated = "'builtin.addi' op operand #1 does not dominate this use";

class DominanceTest : public ::testing::Test {
protected:
  DominanceTest() {
    context.getOrLoadDialect<BuiltinDialect>();
    module = parseSourceString(R"(
      builtin.func @outer(%a: i32) {
        %c = builtin.constant 1 : i32
        builtin.func @inner() {
          %d = builtin.addi %a, %c : i32
        }
        %e = builtin.constant 2 : i32
      })",
                               &context);
    Block *outerBody = FuncOp(module->getBody()->front()).getBody();
    inner = outerBody->front()->getNextNode();
    add = FuncOp(inner).getBody()->front();
    later = outerBody->back()->getResult(0);
  }

  std::vector<std::string> verifyMessages(Operation *op) {
    DiagnosticCollector diags(&context);
    (void)verify(op);
    return diags.getMessages();
  }

  OMTAContext context;
  OwningOpRef<ModuleOp> module;
  Operation *inner = nullptr; // @inner
  Operation *add = nullptr;   // the addi in @inner
  Value later;                // %e, defined after @inner
};

TEST_F(DominanceTest, NestedOperationSeesWhatDominatesIt) {
  ASSERT_TRUE(module);
  EXPECT_TRUE(succeeded(verify(module->getOperation())));
  // Verified on its own, @inner may use the values defined before it.
  EXPECT_TRUE(succeeded(verify(inner)));
  EXPECT_TRUE(succeeded(verify(add)));
}

TEST_F(DominanceTest, LaterValueIsReportedWhereverVerificationStarts) {
  ASSERT_TRUE(module);
  add->setOperand(1, later);
  for (Operation *root : {module->getOperation(), inner, add})
    EXPECT_THAT(verifyMessages(root), ElementsAre(kNotDominated, "operand defined here"));
}

TEST_F(DominanceTest, ValueOfOneBlockIsNotVisibleInTheNext) {
  ASSERT_TRUE(module);
  // A second block in @inner's ordered region, using the first block's value
  // and the outer function's argument: only the former is out of reach.
  Block &second = inner->getRegion(0).emplaceBlock();
  OpBuilder b = OpBuilder::atBlockEnd(&second);
  Value a = FuncOp(module->getBody()->front()).getBody()->getArgument(0);
  AddIOp::create(b, add->getLoc(), a, add->getResult(0));
  EXPECT_THAT(verifyMessages(module->getOperation()), ::testing::Contains(kNotDominated));
}

// The values' numbering slots, which the check borrows when it may: whatever
// they held before is there after, and while another thread numbers the same
// IR the check keeps out of them and still gives the same verdict.
TEST_F(DominanceTest, NumberingSlotsAreLeftAsFound) {
  ASSERT_TRUE(module);
  std::vector<detail::ValueImpl *> values;
  module->getOperation()->walk([&](Operation *op) {
    for (Value result : op->getResults()) values.push_back(result.getImpl());
    for (Region &region : op->getRegions())
      for (const auto &block : region)
        for (unsigned i = 0; i < block->getNumArguments(); ++i) values.push_back(block->getArgument(i).getImpl());
  });
  auto mark = [&] {
    for (size_t i = 0; i < values.size(); ++i) values[i]->localNumber = static_cast<uint32_t>(1000 + i);
  };
  auto marksKept = [&] {
    for (size_t i = 0; i < values.size(); ++i)
      if (values[i]->localNumber != 1000 + i) return false;
    return true;
  };
  add->setOperand(1, later);
  const std::vector<std::string> expected{kNotDominated, "operand defined here"};

  mark();
  EXPECT_EQ(verifyMessages(module->getOperation()), expected);
  EXPECT_TRUE(marksKept());
  // Every operation on its own too, among them those whose results are used.
  module->getOperation()->walk([&](Operation *op) { (void)verify(op); });
  EXPECT_TRUE(marksKept());

  // Another thread holds the claim on the module while this one verifies.
  std::promise<void> claimed, verified;
  std::thread other([&] {
    ASSERT_TRUE(context.claimValueSlots(module->getOperation()));
    claimed.set_value();
    verified.get_future().wait();
    context.releaseValueSlots(module->getOperation());
  });
  claimed.get_future().wait();
  EXPECT_EQ(verifyMessages(inner), expected);
  EXPECT_EQ(verifyMessages(module->getOperation()), expected);
  EXPECT_TRUE(marksKept());
  verified.set_value();
  other.join();
}

} // namespace
