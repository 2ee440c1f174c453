// SPDX-License-Identifier: Apache-2.0
// Misuse of the dialect's C++ API: named getters of malformed operations,
// integer views made from values that are no case of their enumeration, and
// an operation with a null operand printed in its custom form.
#include <functional>

#include "TestSupport/OpTest.h"
#include "omta/Parser/Parser.h"
#include "tazu/TazuLint.h"
#include "tazu/TazuOps.h"
#include "tazu/TileRules.h"

namespace omta::tazu {
namespace {

class TazuMisuseTest : public testing::OpTest {
protected:
  TazuMisuseTest() : OpTest("misuse.omta") { addFunction({}); }

  // An operation named like OpTy with `numOperands` operands and
  // `numResults` results, which its verifier would refuse.
  template <typename OpTy> OpTy malformed(unsigned numOperands, unsigned numResults) {
    Value index = builder.create<ConstantOp>(loc(), builder.getI32Type(), int64_t(0));
    OperationState state(loc(), OpTy::getOperationName());
    for (unsigned i = 0; i < numOperands; ++i) state.addOperands(index);
    for (unsigned i = 0; i < numResults; ++i) state.addTypes(builder.getI32Type());
    return vorn::cast<OpTy>(builder.create(state));
  }
};

TEST_F(TazuMisuseTest, MistakesStopWithAMessage) {
  struct Case {
    const char *name;
    std::function<void()> misuse;
    const char *message; // a regular expression for the fatal error
  };
  const Case cases[] = {
      {"named operand past the operands", [this] { (void)malformed<BlockLoad2dOp>(2, 1).getY(); },
       "Operation::getOperand: index 5 is out of range for 'tazu.blockload2d', which has 2 operands"},
      {"named operand of an operation without operands", [this] { (void)malformed<MMAOp>(0, 1).getA(); },
       "Operation::getOperand: index 0 is out of range for 'tazu.mma', which has 0 operands"},
      {"named result of an operation without results", [this] { (void)malformed<BlockLoad2dOp>(6, 0).getRes(); },
       "Operation::getResult: index 0 is out of range for 'tazu.blockload2d', which has 0 results"},
      {"tile operation that is no case", [] { (void)getTileOpName(TileOp(7)); },
       "tazu::getTileOpName: 7 is no case of TileOp"},
      {"legal configurations of no operation", [] { (void)getLegalTileConfigs(TileOp(3)); },
       "tazu::getLegalTileConfigs: 3 is no case of TileOp"},
      {"check of a configuration of no operation", [] { (void)checkTileConfig(TileConfig::of(TileOp(200), 8, 16, 8)); },
       "tazu::checkTileConfig: 200 is no case of TileOp"},
      {"nearest configuration of no operation",
       [] { (void)getNearestLegalTileConfig(TileConfig::of(TileOp(3), 8, 16, 8)); },
       "tazu::getNearestLegalTileConfig: 3 is no case of TileOp"},
      {"legal values of no operation", [] { (void)getTileLegalValues(TileOp(9), TileMode::Plain, 8); },
       "tazu::getTileLegalValues: 9 is no case of TileOp"},
      {"listing of no operation",
       [] {
         std::string text;
         vorn::raw_string_ostream os(text);
         printTileConfigListing(TileOp(4), false, os);
       },
       "tazu::printTileConfigListing: 4 is no case of TileOp"},
      {"fitting results of no operation",
       [this] { (void)getFittingResultTypes(TileConfig::of(TileOp(5), 8, 16, 8), &context); },
       "tazu::getFittingResultTypes: 5 is no case of TileOp"},
      {"fitting results without a context",
       [] { (void)getFittingResultTypes(TileConfig::of(TileOp::Load, 8, 16, 8), nullptr); },
       "tazu::getFittingResultTypes: the context is null"},
      {"view of another operation",
       [this] {
         (void)BlockLoad2dOp(
             SubgroupSizeOp::create(builder, loc(), builder.getI32Type(), VORN::ConstantRangeAttr()).getOperation());
       },
       "omta::tazu::BlockLoad2dOp: a view of 'tazu.blockload2d' cannot be made from the operation "
       "'tazu.subgroup_size'"},
      // The enumeration attributes keep such a value (NotACaseTest.cpp); an
      // integer view of one would not be of the view's class.
      {"element type as an integer", [this] { (void)ElemTypeAttr::get(&context, ElemType(77)); },
       "IntegerEnumAttr::get: 77 is no case of the enumeration"},
  };
  for (const Case &c : cases) EXPECT_DEATH(c.misuse(), c.message) << c.name;
}

// Lint reads operations as the verifier guarantees them: IR that does not
// verify gets the verifier's error and no finding.
TEST_F(TazuMisuseTest, LintVerifiesFirst) {
  (void)malformed<MMAOp>(0, 1);
  const std::string expected = verifyMessage(module.get());
  messages.clear();
  EXPECT_TRUE(failed(lintOperations(module.get(), /*asErrors=*/false)));
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.front(), expected);
  for (const std::string &message : messages) EXPECT_EQ(message.find("tazu-lint"), std::string::npos) << message;
}

// dyn_cast asks what the constructor requires: another operation gives a
// null view.
TEST_F(TazuMisuseTest, DynCastOfAnotherOperationIsNull) {
  Operation *size =
      SubgroupSizeOp::create(builder, loc(), builder.getI32Type(), VORN::ConstantRangeAttr()).getOperation();
  EXPECT_FALSE(vorn::dyn_cast<BlockLoad2dOp>(size));
  EXPECT_EQ(vorn::dyn_cast<SubgroupSizeOp>(size).getOperation(), size);
  EXPECT_FALSE(BlockLoad2dOp(nullptr));
}

// The custom form trusts verified operands; with one null, the operation
// prints generically, its type as <<NULL TYPE>>.
TEST_F(TazuMisuseTest, NullOperandPrintsGenerically) {
  OwningOpRef<ModuleOp> parsed = parseSourceString(R"(
    builtin.func @k(%v: vector<8xf16>) {
      %0 = tazu.truncf %v {src_etype = f16, dst_etype = f8} : (vector<8xf16>) -> vector<8xi8>
    })",
                                                   &context);
  ASSERT_TRUE(parsed);
  Operation *truncf = parsed->getBody()->front()->getRegion(0).front().front();
  truncf->setOperand(0, Value());
  std::string text;
  vorn::raw_string_ostream os(text);
  parsed->getOperation()->print(os);
  EXPECT_NE(text.find("(<<NULL VALUE>>) <{"), std::string::npos) << text;
  EXPECT_NE(text.find(": (<<NULL TYPE>>) -> vector<8xi8>"), std::string::npos) << text;
  EXPECT_EQ(verifyMessage(parsed->getOperation()), "'tazu.truncf' op operand #0 is null");
}

// A property of another context is reported by the operation's verifier.
TEST_F(TazuMisuseTest, ForeignPropertyIsReported) {
  OMTAContext foreign;
  foreign.getOrLoadDialect<TazuDialect>();
  OwningOpRef<ModuleOp> parsed = parseSourceString(R"(
    builtin.func @k(%v: vector<8xf16>) {
      %0 = tazu.truncf %v {src_etype = f16, dst_etype = f8} : (vector<8xf16>) -> vector<8xi8>
    })",
                                                   &context);
  ASSERT_TRUE(parsed);
  Operation *truncf = parsed->getBody()->front()->getRegion(0).front().front();
  truncf->setAttr("src_etype", TruncfSrcElemTypeAttr::get(&foreign, TruncfSrcElemTypes::BF16));
  EXPECT_EQ(verifyMessage(parsed->getOperation()), "'tazu.truncf' op property 'src_etype' belongs to another context");
}

} // namespace
} // namespace omta::tazu
