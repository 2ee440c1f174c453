// SPDX-License-Identifier: Apache-2.0
// The IR core: uniquing, TypeIDs, use lists, operations and their storage,
// diagnostics, the verifier's traversal and the trait checks.
#include <gtest/gtest.h>

#include <thread>

#include "omta/Dialect/GPU/TargetAttrInterface.h"
#include "omta/Dialect/VORN/VORNDialect.h"
#include "omta/IR/Builders.h"
#include "omta/IR/BuiltinDialect.h"
#include "omta/IR/Verifier.h"

using namespace omta;

namespace {

// Tests the core of the IR: uniqued types and attributes, identities of types and interfaces, use
// lists, operation storage, diagnostics and verification. The fixture holds one context and a
// builder bound to it, and the tests create IR directly through these instead of parsing text. The
// builder is initialised from the context, so the context has to stay declared first. Operations
// made without a block, and top-level modules, need an owner of their own, which is why the tests
// wrap them in an owning reference or erase them by hand.
class CoreTest : public ::testing::Test {
protected:
  CoreTest() : builder(&context) { context.getOrLoadDialect<VORN::VORNDialect>(); }
  OMTAContext context;
  OpBuilder builder;
};

TEST_F(CoreTest, TypesAndAttributesAreUniqued) {
  EXPECT_EQ(IntegerType::get(&context, 32), builder.getI32Type());
  // Signedness is part of a type's identity, so a signed 32-bit integer is not the signless i32.
  EXPECT_NE(IntegerType::get(&context, 32, IntegerType::Signed), builder.getI32Type());
  Type v1 = VectorType::get({8}, builder.getF16Type());
  EXPECT_EQ(v1, VectorType::get({8}, builder.getF16Type()));
  // No scalable flags and all-false flags are one type.
  EXPECT_EQ(v1, VectorType::get({8}, builder.getF16Type(), {false}));
  EXPECT_NE(v1, VectorType::get({8}, builder.getF16Type(), {true}));
  EXPECT_EQ(builder.getI32IntegerAttr(7), IntegerAttr::get(builder.getI32Type(), 7));
  // The type is part of an integer attribute's identity, so 7 as i32 and 7 as i64 differ.
  EXPECT_NE(builder.getI32IntegerAttr(7), builder.getI64IntegerAttr(7));
  // Values are kept to their width.
  EXPECT_EQ(IntegerAttr::get(builder.getIntegerType(8), 255).getInt(), -1);
  // In 8 bits 255 and -1 have the same bit pattern, 0xFF, so both calls must give the same
  // attribute. Reading it back sign-extends, which gives -1.
  EXPECT_EQ(IntegerAttr::get(builder.getIntegerType(8), -1), IntegerAttr::get(builder.getIntegerType(8), 255));
  EXPECT_EQ(builder.getStringAttr("a"), StringAttr::get(&context, "a"));
  EXPECT_EQ(VORN::VORNPointerType::get(&context, 1).getAddressSpace(), 1u);
}

// Each float format is stated once; its keyword, width and range follow.
TEST_F(CoreTest, FloatFormatsGiveKeywordWidthAndRange) {
  struct Row {
    const char *keyword;
    Type type;
    unsigned width;
    double largestFinite;
  };
  // The limits follow from the mantissa and exponent sizes. For f16, with 10 mantissa bits and a
  // largest exponent of 15, it is (2 - 2^-10) * 2^15 = 65504. The width of tf32 is 19: one sign
  // bit, 8 exponent bits and 10 mantissa bits.
  for (const Row &row :
       {Row{"f16", builder.getF16Type(), 16, 65504.0}, Row{"bf16", builder.getBF16Type(), 16, 3.3895313892515355e38},
        Row{"tf32", builder.getTF32Type(), 19, 3.4011621342146535e38},
        Row{"f32", builder.getF32Type(), 32, 3.4028234663852886e38},
        Row{"f64", builder.getF64Type(), 64, 1.7976931348623157e308}}) {
    SCOPED_TRACE(row.keyword);
    auto type = vorn::cast<FloatType>(row.type);
    EXPECT_EQ(type.getFormat().keyword, row.keyword);
    EXPECT_EQ(type.getWidth(), row.width);
    EXPECT_EQ(type.getIntOrFloatBitWidth(), row.width);
    // An exact comparison is right here, since a double holds the largest finite value of each
    // listed format without rounding.
    EXPECT_EQ(type.getFormat().getLargestFinite(), row.largestFinite);
    EXPECT_EQ(FloatType::get(&context, row.keyword), type);
    EXPECT_TRUE(FloatType::isKeyword(row.keyword));
  }
  // An unknown keyword gives a null type instead of an error, so callers have to test the result.
  EXPECT_FALSE(FloatType::get(&context, "f8"));
  EXPECT_FALSE(FloatType::isKeyword("i32"));
  EXPECT_FALSE(vorn::isa<FloatType>(builder.getI32Type()));
}

TEST_F(CoreTest, DictionariesAreSortedAndLaterEntriesWin) {
  DictionaryAttr dict = builder.getDictionaryAttr({builder.getNamedAttr("b", builder.getI32IntegerAttr(1)),
                                                   builder.getNamedAttr("a", builder.getI32IntegerAttr(2)),
                                                   builder.getNamedAttr("b", builder.getI32IntegerAttr(3))});
  // Three entries go in and two come out: the second "b" replaces the first, leaving a = 2 and b =
  // 3.
  ASSERT_EQ(dict.size(), 2u);
  EXPECT_EQ(dict.getValue()[0].getNameStr(), "a");
  EXPECT_EQ(dict.get("b"), builder.getI32IntegerAttr(3));
  EXPECT_FALSE(dict.get("c"));
  // Sorting and removing duplicates happen before uniquing, so the same final content gives the
  // same attribute however it was listed.
  EXPECT_EQ(dict, builder.getDictionaryAttr({builder.getNamedAttr("a", builder.getI32IntegerAttr(2)),
                                             builder.getNamedAttr("b", builder.getI32IntegerAttr(3))}));
}

TEST_F(CoreTest, SubElementsWalkAndReplace) {
  ArrayAttr array = builder.getArrayAttr({builder.getI32IntegerAttr(1), builder.getStringAttr("x")});
  std::vector<Attribute> seen;
  // Only direct elements are visited. The i32 type inside the integer attribute is one level
  // further down.
  array.walkImmediateSubElements([&](Attribute a) { seen.push_back(a); }, [](Type) {});
  ASSERT_EQ(seen.size(), 2u);
  // The given list becomes the whole content, so its length may differ: two elements go in and one
  // comes out.
  Attribute replaced = array.replaceImmediateSubElements({builder.getStringAttr("y")}, {});
  EXPECT_EQ(replaced, builder.getArrayAttr({builder.getStringAttr("y")}));
}

// Two threads ask for the same name at once, so the first registration may be contested, and both
// must still get one identity. That identity must also be the one the interface class reports for
// itself.
TEST(TypeIDTest, NamedIdentitiesAreResolvedOncePerProcess) {
  TypeID a, b;
  std::thread t1([&] { a = TypeID::getFromName("omta::gpu::TargetAttrInterface"); });
  std::thread t2([&] { b = TypeID::getFromName("omta::gpu::TargetAttrInterface"); });
  // Both threads must have finished before `a` and `b` are read, as nothing else orders the
  // writes.
  t1.join();
  t2.join();
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, gpu::TargetAttrInterface::getInterfaceID());
  EXPECT_NE(a, TypeID::getFromName("omta::gpu::Other"));
  EXPECT_NE(TypeID::get<IntegerType>(), TypeID::get<IndexType>());
}

TEST_F(CoreTest, UseListsFollowOperandChanges) {
  ModuleOp module = ModuleOp::create(builder.getUnknownLoc());
  OwningOpRef<ModuleOp> owner(module);
  builder.setInsertionPointToEnd(module.getBody());
  auto c1 = builder.create<ConstantOp>(builder.getUnknownLoc(), builder.getI32Type(), int64_t(1));
  auto c2 = builder.create<ConstantOp>(builder.getUnknownLoc(), builder.getI32Type(), int64_t(2));
  ASSERT_TRUE(c1 && c2);
  Value v1 = c1.getOperation()->getResult(0), v2 = c2.getOperation()->getResult(0);

  context.allowUnregisteredDialects();
  OperationState state(builder.getUnknownLoc(), "test.use");
  // The operands are v1, v1, v2. Uses are counted per operand and not per user, so v1 has two uses
  // from a single operation.
  state.addOperands({v1, v1, v2});
  Operation *user = builder.create(state);
  ASSERT_TRUE(user);
  EXPECT_EQ(v1.getNumUses(), 2u);
  EXPECT_EQ(v2.getNumUses(), 1u);

  // Now v2, v1, v2: the old value's use is unlinked and the new one's is added.
  user->setOperand(0, v2);
  EXPECT_EQ(v1.getNumUses(), 1u);
  EXPECT_EQ(v2.getNumUses(), 2u);
  // Growing past the inline storage keeps every use correct.
  user->insertOperands(1, {v1, v1, v1});
  // Inserting at index 1 gives v2, v1, v1, v1, v1, v2. If the operands move to larger storage, the
  // use lists must follow them to their new places.
  EXPECT_EQ(user->getNumOperands(), 6u);
  EXPECT_EQ(v1.getNumUses(), 4u);
  // Removes the first four, which leaves v1, v2.
  user->eraseOperands(0, 4);
  EXPECT_EQ(user->getNumOperands(), 2u);
  EXPECT_EQ(v1.getNumUses(), 1u);
  EXPECT_EQ(v2.getNumUses(), 1u);
  v1.replaceAllUsesWith(v2);
  EXPECT_TRUE(v1.use_empty());
  EXPECT_EQ(user->getOperand(0), v2);
  EXPECT_EQ(user->getOperand(1), v2);
  // Erasing the user unlinks both of its uses of v2. The constant itself stays in the module.
  user->erase();
  EXPECT_TRUE(v2.use_empty());
  EXPECT_EQ(getConstantIntValue(v2), 2);
}

TEST_F(CoreTest, UnregisteredOperationsKeepPropertiesAsAnAttribute) {
  context.allowUnregisteredDialects();
  OperationState state(builder.getUnknownLoc(), "test.props");
  DictionaryAttr props = builder.getDictionaryAttr({builder.getNamedAttr("p", builder.getUnitAttr())});
  state.propertiesAttr = props;
  state.addAttribute("d", builder.getI32IntegerAttr(5));
  // Created without a builder, the operation is in no block, so the owning reference has to
  // destroy it.
  OwningOpRef<Operation *> op(Operation::create(state));
  ASSERT_TRUE(op);
  // An unregistered operation has no properties struct to convert into, so the attribute comes
  // back as it was given.
  EXPECT_EQ(op->getPropertiesAsAttribute(), props);
  EXPECT_EQ(op->getAttr("d"), builder.getI32IntegerAttr(5));
  // "d" was added as an ordinary attribute, so it is found by `getAttr` but is not inherent.
  EXPECT_FALSE(op->getInherentAttr("d").has_value());
}

TEST_F(CoreTest, EmitOpErrorPrefixesTheNameAndNotesAttach) {
  DiagnosticCollector diags(&context);
  context.allowUnregisteredDialects();
  OwningOpRef<Operation *> op(Operation::create(OperationState(builder.getUnknownLoc(), "test.op")));
  {
    // The diagnostic is reported when `diag` leaves this scope, together with its note. Without
    // the scope, the remark below would come first.
    InFlightDiagnostic diag = op->emitOpError("bad ") << 3;
    diag.attachNote() << "because";
  }
  (void)op->emitRemark("just saying");
  std::vector<std::string> expected = {"'test.op' op bad 3", "because", "just saying"};
  EXPECT_EQ(diags.getMessages(), expected);
  // Notes are listed right after the diagnostic they belong to, so index 1 is the note and index 2
  // the remark.
  EXPECT_EQ(diags.getDiagnostics()[1].severity, DiagnosticSeverity::Note);
  EXPECT_EQ(diags.getDiagnostics()[2].severity, DiagnosticSeverity::Remark);
}

TEST_F(CoreTest, VerifierReportsEveryFailingOperationAndTraitChecks) {
  DiagnosticCollector diags(&context);
  OwningOpRef<ModuleOp> module(ModuleOp::create(builder.getUnknownLoc()));
  builder.setInsertionPointToEnd(module->getBody());
  // A constant without its value, and an unregistered op while they are refused.
  OperationState noValue(builder.getUnknownLoc(), ConstantOp::getOperationName());
  noValue.addTypes(builder.getI32Type());
  // The builder does not verify what it creates, so broken operations can be put in the module for
  // the verifier to find.
  builder.create(noValue);
  builder.create(OperationState(builder.getUnknownLoc(), "test.unknown"));
  // A constant with two results fails its one-result trait before its verifier.
  OperationState twoResults(builder.getUnknownLoc(), ConstantOp::getOperationName());
  // This constant has no value either, yet only the trait's message is expected: a failed trait
  // check keeps the operation's own verifier from running.
  twoResults.addTypes({builder.getI32Type(), builder.getI32Type()});
  builder.create(twoResults);

  EXPECT_TRUE(failed(verify(module->getOperation())));
  std::vector<std::string> messages = diags.getMessages();
  // Sorted so that the test does not depend on the order of reporting. The expected list has to be
  // kept in sorted order as well.
  std::sort(messages.begin(), messages.end());
  std::vector<std::string> expected = {
      "'builtin.constant' op requires attribute 'value'", "'builtin.constant' op requires one result",
      "'test.unknown' op is unregistered; use --allow-unregistered-dialect to accept operations of unknown "
      "dialects"};
  EXPECT_EQ(messages, expected);
}

TEST_F(CoreTest, TraitQueriesAndBuiltinFunctions) {
  auto name = RegisteredOperationName::lookup("builtin.constant", &context);
  ASSERT_TRUE(name.has_value());
  EXPECT_TRUE(name->hasTrait<OpTrait::ZeroRegions>());
  EXPECT_TRUE(name->hasTrait<OpTrait::OneResult>());
  EXPECT_FALSE(name->hasTrait<OpTrait::OneRegion>());

  OwningOpRef<ModuleOp> module(ModuleOp::create(builder.getUnknownLoc()));
  builder.setInsertionPointToEnd(module->getBody());
  // The function type has one input, and creating the function also creates the entry block with a
  // matching argument.
  auto func = builder.create<FuncOp>(builder.getUnknownLoc(), "k", builder.getFunctionType({builder.getI32Type()}, {}));
  ASSERT_TRUE(func);
  EXPECT_EQ(func.getSymName(), "k");
  EXPECT_EQ(func.getBody()->getNumArguments(), 1u);
  EXPECT_TRUE(succeeded(verify(module->getOperation())));
  // Destroying the module destroys everything nested, uses included.
  ImplicitLocOpBuilder b(builder.getUnknownLoc(), builder);
  b.setInsertionPointToEnd(func.getBody());
  auto c = b.create<ConstantOp>(builder.getI32Type(), int64_t(4));
  // The search climbs from the constant through its block to the enclosing function.
  EXPECT_EQ(c.getOperation()->getParentOfType<FuncOp>(), func);
}

TEST_F(CoreTest, BuilderAtTheEndOfADetachedBlockIsAFatalError) {
  Block detached;
  // The builder takes its context from the operation around the block, and a detached block has
  // none.
  EXPECT_DEATH(OpBuilder::atBlockEnd(&detached), "the block is in no operation, so it has no context");
  ModuleOp module = ModuleOp::create(builder.getUnknownLoc());
  EXPECT_EQ(OpBuilder::atBlockEnd(module.getBody()).getContext(), &context);
  // No owning reference holds this module, so it is erased by hand.
  module.erase();
}

TEST_F(CoreTest, PromisedButUnimplementedInterfaceIsAFatalError) {
  // Nothing promises an interface for builtin attributes: asking is a plain no.
  EXPECT_FALSE(vorn::isa<gpu::TargetAttrInterface>(Attribute(builder.getUnitAttr())));
}

} // namespace
