// SPDX-License-Identifier: Apache-2.0
// The C++ of the walk-throughs of docs/architecture.md, compiled as written
// there (the build extracts it), and the throwaway operations it declares
// run through everything that takes an operation from its declaration: the
// parser, the verifier, the printer, the bytecode, the declaration as tools
// read it (hover, --describe-op) and the reference page.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "omta/Bytecode/Bytecode.h"
#include "omta/IR/BuiltinDialect.h"
#include "omta/IR/DeclaredOp.h"
#include "omta/IR/OpSyntax.h"
#include "omta/IR/Verifier.h"
#include "omta/Parser/Parser.h"
#include "tazu/OpBase.h"
#include "tazu/OpSyntax.h"
#include "tazu/TazuDialect.h"
#include "vorn/raw_ostream.h"

#include "ReferencePages.h"

// The walk-through's operation is not one of the dialect's: the test says so
// before the class, as a throwaway operation of a test must.
namespace omta::tazu {
class SubgroupBroadcastOp;
// An explicit specialization has to come before anything that would instantiate the primary
// template for the same type, so the flag is set on the forward-declared class, ahead of the
// include that defines it.
template <> inline constexpr bool kIsTazuOperation<SubgroupBroadcastOp> = true;
#include "docs/tazu-walkthrough.inc"
} // namespace omta::tazu

namespace demo {
using namespace omta;
#include "docs/host-walkthrough.inc"

// What the walk-through leaves to the operations' own functions.
ParseResult parseBinary(OpAsmParser &parser, OperationState &state) {
  // The names are read first and kept unresolved, because the type they need stands at the end of
  // the text. For `%a, %a : i32` the list holds two names by the time i32 is known.
  UnresolvedOperands operands;
  SMLoc operandsLoc;
  Type type;
  // The order of the three calls is the order of the text: operands, attribute dictionary, colon
  // and type. The chain stops at the first one that fails.
  if (parseOperandList(parser, operands, operandsLoc) || parseAttrDict(parser, state) || parser.parseColonType(type))
    return failure();
  // One written type serves all operands and the result: two operands and i32 give {i32, i32}. The
  // list is sized from what was read, so a wrong number of operands is not noticed here.
  std::vector<Type> types(operands.size(), type);
  state.addTypes(type);
  return parser.resolveOperands(operands, vorn::ArrayRef<Type>(types.data(), types.size()), operandsLoc,
                                state.operands);
}
// Writes the form that parseBinary reads. The result's type is the one type printed, so the text
// stands for the operation only while its operands have that type too.
void printBinary(OpAsmPrinter &printer, Operation *op) {
  printer << ' ';
  printOperandList(printer, op->getOperands());
  printAttrDict(printer, op);
  printer << " : " << op->getResult(0).getType();
}
// Returns an attribute when the result is a constant, an existing value when the result is that
// value, and an empty result when neither rule applies. An entry of `operands` may be null, which
// stands for an operand with no known constant.
OpFoldResult foldSubI(SubIOp op, vorn::ArrayRef<Attribute> operands) {
  // x - x is 0 whatever x is, so this compares the values themselves and needs no constants. It
  // works even when both entries of `operands` are null.
  if (op.getLhs() == op.getRhs()) return IntegerAttr::get(op.getLhs().getType(), 0);
  // The _or_null form is needed because the right-hand side may have no constant. A null then
  // falls through to the empty result.
  auto rhs = vorn::dyn_cast_or_null<IntegerAttr>(operands[1]);
  if (rhs && rhs.getInt() == 0) return op.getLhs();
  return {};
}
// The tests neither parse nor print a demo.for; they look at its traits and its declaration. These
// functions therefore do no work, and parseFor refuses any input.
ParseResult parseFor(OpAsmParser &, OperationState &) { return failure(); }
void printFor(OpAsmPrinter &, ForOp) {}
LogicalResult ForOp::verify() { return success(); }

class DemoDialect : public Dialect {
public:
  explicit DemoDialect(OMTAContext *context) : Dialect("demo", context, TypeID::get<DemoDialect>()) {
    // Registration is what lets the parser resolve `demo.subi` and lookupOpDeclaration find
    // `demo.for` in a context that has loaded this dialect.
    addOperations<ForOp, SubIOp, YieldOp>();
  }
  // Must stay equal to the name handed to the base class in the constructor.
  static constexpr vorn::StringRef getDialectNamespace() { return "demo"; }
};
} // namespace demo

namespace {

using namespace omta;
using ::testing::HasSubstr;
using ::testing::Not;

// Gives each test a fresh context with the builtin, tazu and demo dialects, and collects
// diagnostics in `messages` so that a test can compare their exact text.
class WalkthroughTest : public ::testing::Test {
protected:
  WalkthroughTest()
      : handler(&context, [this](Diagnostic &diag) {
          messages.push_back(diag.str());
          return success();
        }) {
    context.getOrLoadDialect<BuiltinDialect>();
    // The throwaway operation joins the dialect as TazuOperations would make it.
    RegisteredOperationName::insert<tazu::SubgroupBroadcastOp>(*context.getOrLoadDialect<tazu::TazuDialect>());
    context.getOrLoadDialect<demo::DemoDialect>();
  }

  std::string printed(Operation *op) {
    std::string text;
    vorn::raw_string_ostream os(text);
    op->print(os);
    return os.str();
  }

  OMTAContext context;
  std::vector<std::string> messages;
  // Declared last on purpose: it is built from `context` and its callback appends to `messages`,
  // so both must exist before it and outlive it. Members are destroyed in reverse order, which
  // ends the handler first.
  ScopedDiagnosticHandler handler;
};

TEST_F(WalkthroughTest, TheNewOperationReadsVerifiesPrintsAndRoundTrips) {
  const OpDeclaration &declaration = tazu::SubgroupBroadcastOp::getDeclaration();
  // The input is the example in the declaration itself, so an example that stops parsing or
  // verifying fails here.
  OwningOpRef<ModuleOp> module = parseSourceString(declaration.example, &context);
  ASSERT_TRUE(module) << (messages.empty() ? "" : messages.front());
  ASSERT_TRUE(succeeded(verify(module->getOperation()))) << (messages.empty() ? "" : messages.front());
  std::string text = printed(module->getOperation());
  EXPECT_THAT(text, HasSubstr("%0 = tazu.subgroup_broadcast %arg0, %arg1 : (vector<8xf16>, i32) -> vector<8xf16>"));

  std::string bytes;
  vorn::raw_string_ostream os(bytes);
  ASSERT_TRUE(succeeded(writeBytecode(module->getOperation(), os)));
  OwningOpRef<ModuleOp> read = readBytecode(os.str(), &context);
  ASSERT_TRUE(read);
  // The two modules are compared through their printed text, so a difference that the printer does
  // not show would pass.
  EXPECT_EQ(printed(read->getOperation()), text);
}

TEST_F(WalkthroughTest, TheNewOperationsRulesComeFromItsFacts) {
  struct Case {
    const char *body;
    const char *message;
  };
  // The quoted generic form gets past the parser with types and operand counts that the operation
  // forbids, which leaves the refusal to the verifier. The cases break one rule each: the result's
  // type, the lane's type, the number of operands.
  const Case cases[] = {
      {"%r = \"tazu.subgroup_broadcast\"(%v, %m) : (vector<8xf16>, i32) -> vector<8xf32>",
       "'tazu.subgroup_broadcast' op result #0 must have the type of operand `value` (vector<8xf16>), but got "
       "vector<8xf32>"},
      {"%r = \"tazu.subgroup_broadcast\"(%v, %v) : (vector<8xf16>, vector<8xf16>) -> vector<8xf16>",
       "'tazu.subgroup_broadcast' op operand #1 must be 32-bit signless integer, but got vector<8xf16>"},
      {"%r = \"tazu.subgroup_broadcast\"(%v) : (vector<8xf16>) -> vector<8xf16>",
       "'tazu.subgroup_broadcast' op expected 2 operands, but found 1"},
  };
  for (const Case &c : cases) {
    // The handler keeps appending, so without this front() would still be the message of the first
    // case.
    messages.clear();
    std::string text = "builtin.func @k(%v: vector<8xf16>, %m: i32) {\n  " + std::string(c.body) + "\n}\n";
    OwningOpRef<ModuleOp> module = parseSourceString(text, &context);
    ASSERT_TRUE(module) << text;
    EXPECT_TRUE(failed(verify(module->getOperation())));
    ASSERT_FALSE(messages.empty()) << text;
    EXPECT_EQ(messages.front(), c.message);
  }
  // Operands only: there is no properties slot to write.
  messages.clear();
  EXPECT_FALSE(parseSourceString("builtin.func @k(%v: vector<8xf16>, %m: i32) {\n"
                                 "  %r = tazu.subgroup_broadcast %v, %m <{foo = 1 : i32}> : (vector<8xf16>, i32) "
                                 "-> vector<8xf16>\n}\n",
                                 &context));
}

TEST_F(WalkthroughTest, ToolsReadTheNewOperationsDeclaration) {
  // What hover and --describe-op look up.
  const OpDeclaration *declaration = lookupOpDeclaration("tazu.subgroup_broadcast", &context);
  ASSERT_TRUE(declaration);
  // Compares addresses: the lookup has to return the very object that the class returns, not an
  // equal one.
  EXPECT_EQ(declaration, &tazu::SubgroupBroadcastOp::getDeclaration());
  EXPECT_EQ(declaration->syntax, "operands attr-dict `:` functional-type");
  EXPECT_FALSE(declaration->hasStrictConversion);
  std::string described;
  vorn::raw_string_ostream os(described);
  printOpDeclaration(*declaration, os);
  EXPECT_THAT(os.str(), HasSubstr("operands:\n  value: fixed-length vector of"));
  // Here the result reads `any type`, its own constraint, while the reference page below states
  // its tie to operand `value`.
  EXPECT_THAT(os.str(), HasSubstr("  lane: 32-bit signless integer\nresults:\n  res: any type\n"));

  std::ostringstream page;
  reference::writeOperationPage(page, *declaration, {});
  EXPECT_THAT(page.str(), HasSubstr("# `tazu.subgroup_broadcast`\n\nHands every work-item the value of one lane."));
  EXPECT_THAT(page.str(), HasSubstr("| `res` | the type of operand `value` |"));
  EXPECT_THAT(page.str(), HasSubstr("## Properties\n\nNone.\n"));
  EXPECT_THAT(page.str(), Not(HasSubstr("properties dictionary")));
}

TEST_F(WalkthroughTest, TheHostWalkthroughDeclaresWorkingOperations) {
  OwningOpRef<ModuleOp> module = parseSourceString("builtin.func @k(%a: i32) {\n"
                                                   "  %0 = demo.subi %a, %a : i32\n}\n",
                                                   &context);
  ASSERT_TRUE(module) << (messages.empty() ? "" : messages.front());
  EXPECT_TRUE(succeeded(verify(module->getOperation())));
  EXPECT_THAT(printed(module->getOperation()), HasSubstr("%0 = demo.subi %arg0, %arg0 : i32"));
  Operation *sub = nullptr;
  module->getOperation()->walk([&](Operation *op) {
    if (vorn::isa<demo::SubIOp>(op)) sub = op;
  });
  ASSERT_TRUE(sub);
  std::vector<OpFoldResult> folded;
  // Two null attributes say that no operand is a known constant. The fold still succeeds because
  // both operands are %a, the case that foldSubI settles by comparing values.
  EXPECT_TRUE(succeeded(sub->getName().getModel()->foldHook(sub, {Attribute(), Attribute()}, folded)));

  EXPECT_TRUE(demo::ForOp::hasTrait(getTraitID<OpTrait::AtLeastNOperands<3>::Impl>()));
  EXPECT_TRUE(demo::ForOp::hasTrait(getTraitID<OpTrait::VariadicResults>()));
  EXPECT_TRUE(demo::YieldOp::hasTrait(getTraitID<OpTrait::IsTerminator>()));
  const OpDeclaration *loop = lookupOpDeclaration("demo.for", &context);
  ASSERT_TRUE(loop);
  // An ASSERT, since the next line indexes the first region.
  ASSERT_EQ(loop->regions.size(), 1u);
  EXPECT_FALSE(loop->regions[0].needsTerminator);
  EXPECT_EQ(loop->purity, Purity::OfItsRegions);
}

} // namespace
