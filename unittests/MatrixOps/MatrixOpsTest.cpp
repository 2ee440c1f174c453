// SPDX-License-Identifier: Apache-2.0
// The C++ interface of tazu.mma and tazu.mma_mx: builders and their create
// twins, accessors and setters, the accumulator's operand group, adaptors,
// the property functions and the bytecode of the properties. Both operations
// run through the same typed tests; they differ in their leading operands.
#include <array>
#include <string>
#include <tuple>
#include <vector>

#include "TestSupport/OpTest.h"
#include "omta/Interfaces/SideEffectInterfaces.h"
#include "tazu/MatrixOps.h"

using namespace omta;
using namespace omta::tazu;
using omta::tazu::testing::OpTest;
using omta::tazu::testing::RecordingWriter;
using omta::tazu::testing::ScriptedReader;
using ::testing::ElementsAre;

namespace {

// The facts a test needs about one of the two operations.
struct MMACase {
  using OpT = MMAOp;
  // Counts the operands before the accumulator, here a and b. As each of them is a group of one,
  // the same number is also the index of the accumulator's group and of its first operand.
  static constexpr unsigned kLeading = 2;
  static constexpr const char *kName = "tazu.mma";
};
struct MMAMxCase {
  using OpT = MMAMxOp;
  // Four here because two scales follow a and b, so the accumulator, when present, is operand 4.
  static constexpr unsigned kLeading = 4;
  static constexpr const char *kName = "tazu.mma_mx";
};

// Holds the values and attributes from which both operations are built, so that a test body names
// neither operation. Anything that differs between them has to come from Case, and leading() and
// operands() turn kLeading into actual operand lists.
template <typename Case> class MatrixOpsTest : public OpTest {
protected:
  using OpT = typename Case::OpT;
  using Properties = typename OpT::Properties;
  static constexpr unsigned kLeading = Case::kLeading;

  MatrixOpsTest() : OpTest("mma.omta") {
    Type f16x8 = vectorOf(8, builder.getF16Type());
    f32x8 = vectorOf(8, builder.getF32Type());
    // The order of the argument types must match the getArgument() indices below. The last
    // argument, `other`, has the type of a and not of the result, which makes it a wrong
    // accumulator for the tests that need one.
    Block *body = addFunction({f16x8, builder.getI8Type(), f32x8, f16x8});
    a = body->getArgument(0);
    scale = body->getArgument(1);
    c = body->getArgument(2);
    other = body->getArgument(3);
    // The numbers are m, n and k in that order, and the element types below are those of d, a, b
    // and c. The bytecode test expects both attributes printed with these values, so a change here
    // must be made there too.
    shape = MMAShapeAttr::get(&context, 8, 16, 16);
    types = MMATypesAttr::get(&context, ElemType::F32, ElemType::F16, ElemType::F16, ElemType::F32);
  }

  // a, b and (for the scaled form) the two scales.
  std::array<Value, kLeading> leading() {
    std::array<Value, kLeading> values;
    // Fill first, then overwrite the first two. With kLeading 2 no scale is left and the result is
    // {a, a}; with kLeading 4 it is {a, a, scale, scale}.
    values.fill(scale);
    values[0] = values[1] = a;
    return values;
  }
  // The flat operand list for the generic builders: the leading operands, then c repeated. A count
  // of 2 is accepted here on purpose, since it is how a test gets an accumulator group that is too
  // long.
  vorn::SmallVector<Value, 8> operands(unsigned numAccumulators) {
    vorn::SmallVector<Value, 8> values;
    for (Value v : leading()) values.push_back(v);
    for (unsigned i = 0; i < numAccumulators; ++i) values.push_back(c);
    return values;
  }

  // The typed builder: result type, the leading operands, c (may be null),
  // shape, types.
  OpT createTyped(Value acc) {
    // std::apply spreads the array into separate arguments, so this one call fits both the builder
    // with two leading operands and the one with four. A null acc is passed on as it is, and the
    // builder then adds no operand for it.
    return std::apply([&](auto... values) { return OpT::create(builder, loc(), f32x8, values..., acc, shape, types); },
                      leading());
  }

  Type f32x8;
  Value a, scale, c, other;
  MMAShapeAttr shape;
  MMATypesAttr types;
};

using Cases = ::testing::Types<MMACase, MMAMxCase>;
// Instantiates each TYPED_TEST below once per case. Inside a test the case is TypeParam and the
// fixture is a dependent base, which is why its members are reached through `this->` or
// TestFixture.
TYPED_TEST_SUITE(MatrixOpsTest, Cases);

TYPED_TEST(MatrixOpsTest, RegistersTheFacts) {
  using OpT = typename TestFixture::OpT;
  // The lookup goes by the name's text, so it also ties kName to the registered operation. The
  // result is empty for an unregistered name, and the assertion stops the test before it is
  // dereferenced.
  std::optional<RegisteredOperationName> name = RegisteredOperationName::lookup(TypeParam::kName, &this->context);
  ASSERT_TRUE(name.has_value());
  std::vector<std::string> attrNames;
  // The names are read twice, from the registered name and from the operation class, and
  // ElementsAre fixes their order as well as their content.
  for (StringAttr attr : name->getAttributeNames()) attrNames.push_back(attr.getValue().str());
  EXPECT_THAT(attrNames, ElementsAre("shape", "types"));
  EXPECT_THAT(std::vector<vorn::StringRef>(OpT::getAttributeNames().begin(), OpT::getAttributeNames().end()),
              ElementsAre("shape", "types"));

  EXPECT_TRUE(name->hasTrait<OpTrait::ZeroRegions>());
  EXPECT_TRUE(name->hasTrait<OpTrait::OneResult>());
  EXPECT_TRUE(name->hasTrait<OpTrait::OneTypedResult<VectorType>::Impl>());
  EXPECT_TRUE(name->hasTrait<OpTrait::ZeroSuccessors>());
  EXPECT_TRUE(name->hasTrait<OpTrait::AtLeastNOperands<TypeParam::kLeading>::template Impl>());
  EXPECT_TRUE(name->hasTrait<OpTrait::OpInvariants>());
  EXPECT_TRUE(name->hasTrait<BytecodeOpInterface::Trait>());
  // The trait is identified by its exact N: an operation that needs at least 2 operands has
  // AtLeastNOperands<2> and not AtLeastNOperands<3>. This catches a minimum that wrongly counts
  // the optional accumulator.
  EXPECT_FALSE(name->hasTrait<OpTrait::AtLeastNOperands<TypeParam::kLeading + 1>::template Impl>());
  EXPECT_TRUE(name->hasInterface<BytecodeOpInterface>());
  EXPECT_FALSE(name->hasInterface<MemoryEffectOpInterface>());
}

// The typed builder with and without the accumulator, through both create
// twins and the TypeRange variant.
TYPED_TEST(MatrixOpsTest, TypedBuildersAddCOnlyWhenGiven) {
  using OpT = typename TestFixture::OpT;
  constexpr unsigned kLeading = TestFixture::kLeading;

  // A null Value stands for no accumulator. The operand count below shows that nothing was added
  // for it, not even a null operand, and getC() then returns null.
  OpT without = this->createTyped(Value());
  ASSERT_TRUE(without);
  EXPECT_EQ(without->getNumOperands(), kLeading);
  EXPECT_FALSE(without.getC());
  EXPECT_EQ(without.getCMutable().size(), 0u);
  EXPECT_EQ(without.getA(), this->a);
  EXPECT_EQ(without.getB(), this->a);
  EXPECT_EQ(without.getShape(), this->shape);
  EXPECT_EQ(without.getTypes(), this->types);
  EXPECT_EQ(this->verifyMessage(without), "");

  OpT with = this->createTyped(this->c);
  ASSERT_TRUE(with);
  EXPECT_EQ(with->getNumOperands(), kLeading + 1);
  EXPECT_EQ(with.getC(), this->c);
  // getCMutable() is a range over the accumulator group, so its size is 0 or 1 here, while getC()
  // gives the value itself or null.
  EXPECT_EQ(with.getCMutable().size(), 1u);
  EXPECT_EQ(with.getCMutable()[0], this->c);
  EXPECT_EQ(with.getD(), with->getResult(0));
  // The result accessor is typed.
  VectorType resultType = with.getType();
  EXPECT_EQ(resultType, this->f32x8);
  EXPECT_EQ(this->verifyMessage(with), "");

  // This builder carries its own location, so the create call below passes none. The getLoc()
  // check confirms that the carried location reaches the operation.
  ImplicitLocOpBuilder implicit(this->loc(), this->builder);
  vorn::SmallVector<Type, 1> resultTypes = {this->f32x8};
  OpT ranged = std::apply(
      [&](auto... values) {
        return OpT::create(implicit, TypeRange(resultTypes), values..., this->c, this->shape, this->types);
      },
      this->leading());
  ASSERT_TRUE(ranged);
  EXPECT_EQ(ranged->getNumOperands(), kLeading + 1);
  EXPECT_EQ(ranged->getLoc(), this->loc());
  EXPECT_EQ(ranged.getType(), this->f32x8);
  EXPECT_EQ(this->verifyMessage(ranged), "");
}

// The generic builder makes what the typed ones cannot: more than one
// accumulator, which the operand-group check refuses.
TYPED_TEST(MatrixOpsTest, GenericBuilderAndTheOperandGroups) {
  using OpT = typename TestFixture::OpT;
  constexpr unsigned kLeading = TestFixture::kLeading;
  // The counts 0 and 1 are the valid ones and 2 is one too many. Creation succeeds for all three,
  // because the group's length is checked by the verifier and not by the builder.
  for (unsigned accumulators : {0u, 1u, 2u}) {
    SCOPED_TRACE(accumulators);
    auto values = this->operands(accumulators);
    // One list carries both kinds of attribute. `shape` and `types` are found again through the
    // properties, while `note`, which is not a name the operation knows, must end up among the
    // discardable attributes.
    const std::vector<NamedAttribute> attrs = {this->named("shape", this->shape), this->named("types", this->types),
                                               this->named("note", this->builder.getI32IntegerAttr(1))};
    OpT op = OpT::create(this->builder, this->loc(), TypeRange(this->f32x8), ValueRange(values),
                         vorn::ArrayRef<NamedAttribute>(attrs));
    ASSERT_TRUE(op);
    EXPECT_EQ(op.getShape(), this->shape);
    EXPECT_EQ(op->getDiscardableAttrDictionary().get("note"), this->builder.getI32IntegerAttr(1));
    // Each pair is the group's first operand and its length. Leading groups have length 1, so
    // group i starts at operand i. The last group takes what remains: tazu.mma with two
    // accumulators has the operands a, a, c, c, and its group 2 is (2, 2).
    for (unsigned group = 0; group < kLeading; ++group)
      EXPECT_EQ(op.getODSOperandIndexAndLength(group), std::make_pair(group, 1u));
    EXPECT_EQ(op.getODSOperandIndexAndLength(kLeading), std::make_pair(kLeading, accumulators));
    EXPECT_EQ(op.getCMutable().size(), accumulators);

    // Stays empty for the valid counts, which is what verifyMessage() gives for an operation that
    // verifies. For tazu.mma with two accumulators the text names group start #2 and found 2.
    std::string expected;
    if (accumulators > 1)
      expected = std::string("'") + TypeParam::kName + "' op operand group starting at #" + std::to_string(kLeading) +
                 " requires 0 or 1 element, but found " + std::to_string(accumulators);
    EXPECT_EQ(this->verifyMessage(op), expected);
  }
}

// Too few operands: the trait check, before the invariants (no properties).
TYPED_TEST(MatrixOpsTest, TooFewOperandsIsATraitFailure) {
  using OpT = typename TestFixture::OpT;
  constexpr unsigned kLeading = TestFixture::kLeading;
  auto values = this->operands(0);
  // Removes one leading operand, which leaves 1 for tazu.mma and 3 for tazu.mma_mx. No accumulator
  // may be added here, since it would bring the count back to the minimum and hide the missing
  // operand.
  values.pop_back();
  OpT op = OpT::create(this->builder, this->loc(), TypeRange(this->f32x8), ValueRange(values));
  ASSERT_TRUE(op);
  EXPECT_EQ(this->verifyMessage(op), std::string("'") + TypeParam::kName + "' op expected " + std::to_string(kLeading) +
                                         " or more operands, but found " + std::to_string(kLeading - 1));
}

TYPED_TEST(MatrixOpsTest, RecordBuilderCopiesTheRecord) {
  using OpT = typename TestFixture::OpT;
  typename TestFixture::Properties record;
  record.shape = this->shape;
  record.types = this->types;
  auto values = this->operands(1);
  OpT op = OpT::create(this->builder, this->loc(), TypeRange(this->f32x8), ValueRange(values), record);
  ASSERT_TRUE(op);
  // Changing the caller's record after the create call must not reach the operation. The getter
  // still returning the first shape shows that the operation holds its own copy.
  record.shape = MMAShapeAttr::get(&this->context, 1, 1, 1);
  EXPECT_EQ(op.getShape(), this->shape);
  EXPECT_EQ(op.getTypes(), this->types);
  EXPECT_EQ(this->verifyMessage(op), "");
}

TYPED_TEST(MatrixOpsTest, GenericBuilderStopsOnAPropertyOfTheWrongKind) {
  using OpT = typename TestFixture::OpT;
  auto values = this->operands(0);
  // A valid attribute under the wrong name: `shape` is given the types attribute. The conversion
  // to properties fails, and this builder has no way to return a failure, so it ends the process.
  const std::vector<NamedAttribute> attrs = {this->named("shape", this->types)};
  // The statement runs in a child process, so the abort does not end the test program. The text is
  // matched as a regular expression against what the child writes to stderr.
  EXPECT_DEATH(OpT::create(this->builder, this->loc(), TypeRange(this->f32x8), ValueRange(values),
                           vorn::ArrayRef<NamedAttribute>(attrs)),
               "Property conversion failed.");
}

// The accumulator group can be filled and emptied in place.
TYPED_TEST(MatrixOpsTest, CMutableAddsAndRemovesTheAccumulator) {
  using OpT = typename TestFixture::OpT;
  constexpr unsigned kLeading = TestFixture::kLeading;
  OpT op = this->createTyped(Value());
  // Appending to the empty group has to insert the operand and make the group's length follow.
  // getC() and the operand count check the two separately.
  op.getCMutable().append(this->c);
  EXPECT_EQ(op.getC(), this->c);
  EXPECT_EQ(op->getNumOperands(), kLeading + 1);
  EXPECT_EQ(this->verifyMessage(op), "");

  // assign() replaces the group's content, so the count stays at one. `other` is a vector of f16
  // while the result is a vector of f32, hence the type message below.
  op.getCMutable().assign(this->other);
  EXPECT_EQ(op.getC(), this->other);
  EXPECT_EQ(this->verifyMessage(op),
            std::string("'") + TypeParam::kName + "' op type of C operand must match result type");

  // Emptying the group removes the operand itself. The operation is back at kLeading operands and
  // verifies again, as an accumulator is optional.
  op.getCMutable().clear();
  EXPECT_FALSE(op.getC());
  EXPECT_EQ(op->getNumOperands(), kLeading);
  EXPECT_EQ(this->verifyMessage(op), "");
}

TYPED_TEST(MatrixOpsTest, SettersStoreTheAttributes) {
  using OpT = typename TestFixture::OpT;
  OpT op = this->createTyped(this->c);
  MMAShapeAttr otherShape = MMAShapeAttr::get(&this->context, 16, 8, 32);
  MMATypesAttr otherTypes = MMATypesAttr::get(&this->context, ElemType::S32, ElemType::S8, ElemType::S8, ElemType(0));
  op.setShape(otherShape);
  op.setTypes(otherTypes);
  EXPECT_EQ(op.getShape(), otherShape);
  // Reads the record directly instead of through getTypes(), which shows that the setter writes to
  // the properties.
  EXPECT_EQ(op.getProperties().types, otherTypes);

  // A missing property is found before the accumulator check, and
  // verifyInvariants() never reaches the operation's own verifier.
  op.getCMutable().assign(this->other);
  // The operation now has two faults, an accumulator of the wrong type and no `types`. Only the
  // second may be reported, which is how the order of the checks becomes visible.
  op.setTypes(MMATypesAttr());
  EXPECT_EQ(this->verifyMessage(op), std::string("'") + TypeParam::kName + "' op requires attribute 'types'");
  // Collected messages add up across calls. Without this, the message from verifyMessage() could
  // be counted again by ElementsAre, which wants exactly one.
  this->messages.clear();
  EXPECT_TRUE(failed(op.verifyInvariants()));
  EXPECT_THAT(this->messages, ElementsAre(std::string("'") + TypeParam::kName + "' op requires attribute 'types'"));
}

TYPED_TEST(MatrixOpsTest, AdaptorsReadTheRecordAndVerifyPresence) {
  using OpT = typename TestFixture::OpT;
  constexpr unsigned kLeading = TestFixture::kLeading;
  OpT op = this->createTyped(this->c);
  typename OpT::Adaptor adaptor(op);
  EXPECT_EQ(adaptor.getShape(), this->shape);
  EXPECT_EQ(adaptor.getTypesAttr(), this->types);
  // An adaptor made from an operation must cut its groups as the operation does: one accumulator
  // gives (kLeading, 1), and getODSOperands() returns that same operand.
  EXPECT_EQ(adaptor.getODSOperandIndexAndLength(kLeading), std::make_pair(kLeading, 1u));
  EXPECT_EQ(adaptor.getODSOperands(kLeading).front(), this->c);
  EXPECT_TRUE(succeeded(adaptor.verify(this->loc())));

  typename OpT::GenericAdaptorBase base(op);
  EXPECT_EQ(base.getShape(), this->shape);
  // The second argument is the operand count to cut from, and it takes precedence over the
  // operation's own. With kLeading + 2 operands the last group has length 2, although this
  // operation has a single accumulator.
  EXPECT_EQ(base.getODSOperandIndexAndLength(kLeading, kLeading + 2), std::make_pair(kLeading, 2u));

  const std::string prefix = std::string("'") + TypeParam::kName + "' op requires attribute '";
  struct Row {
    bool hasShape, hasTypes;
    std::string missing;
  };
  // With both attributes missing only `shape` is reported, since the check stops at the first one
  // absent. The row with both present is covered by the adaptor verified above.
  for (const Row &row : {Row{false, false, "shape"}, Row{false, true, "shape"}, Row{true, false, "types"}}) {
    typename TestFixture::Properties record;
    if (row.hasShape) record.shape = this->shape;
    if (row.hasTypes) record.types = this->types;
    auto values = this->operands(0);
    // An adaptor without an operation, made of operands, a dictionary and a record. The dictionary
    // is empty, so in the last row `shape` can only have been found in the record.
    typename OpT::Adaptor bare(ValueRange(values), DictionaryAttr::get(&this->context), record);
    this->messages.clear();
    EXPECT_TRUE(failed(bare.verify(this->loc())));
    EXPECT_THAT(this->messages, ElementsAre(prefix + row.missing + "'"));
  }
}

TYPED_TEST(MatrixOpsTest, PropertyConversionsAndInherentAttributes) {
  using OpT = typename TestFixture::OpT;
  using Properties = typename TestFixture::Properties;
  // A callable and not a finished diagnostic, so that an error is only created when a conversion
  // fails and asks for one.
  auto emit = [this] { return emitError(this->loc()); };

  Properties record;
  // A record with nothing set converts to a null attribute, not to an empty dictionary, so callers
  // have to test the result before using it.
  EXPECT_FALSE(OpT::getPropertiesAsAttr(&this->context, record));
  this->messages.clear();
  EXPECT_TRUE(failed(OpT::setPropertiesFromAttr(record, this->shape, emit)));
  EXPECT_THAT(this->messages, ElementsAre("expected DictionaryAttr to set properties"));

  // Lenient: a missing key and an extra key are fine.
  EXPECT_TRUE(succeeded(OpT::setPropertiesFromAttr(
      record, this->builder.getDictionaryAttr({this->named("shape", this->shape), this->named("x", this->shape)}),
      emit)));
  // The key `x` was ignored and the absent `types` was left null without an error. Whether a
  // property is required is decided by the verifier, not by this conversion.
  EXPECT_EQ(record.shape, this->shape);
  EXPECT_FALSE(record.types);

  // A key that is present with the wrong kind of value is an error, unlike a missing key. The
  // message names the key and prints the value it was given.
  this->messages.clear();
  EXPECT_TRUE(failed(OpT::setPropertiesFromAttr(
      record, this->builder.getDictionaryAttr({this->named("types", this->builder.getI32IntegerAttr(7))}), emit)));
  EXPECT_THAT(this->messages, ElementsAre("Invalid attribute `types` in property conversion: 7 : i32"));

  // `shape` is still set from the earlier conversion, as the failed one had no such key. With
  // `types` set here the record is complete, and the dictionary must have exactly two entries.
  record.types = this->types;
  auto dict = vorn::dyn_cast<DictionaryAttr>(OpT::getPropertiesAsAttr(&this->context, record));
  ASSERT_TRUE(dict);
  EXPECT_EQ(dict.size(), 2u);
  EXPECT_EQ(dict.get("shape"), this->shape);
  EXPECT_EQ(dict.get("types"), this->types);

  // Inherent attributes answer to the two names only; a wrong kind clears.
  EXPECT_EQ(OpT::getInherentAttr(&this->context, record, "types"), std::optional<Attribute>(this->types));
  // `c` is an operand and not an attribute, so the optional itself is empty. That means an unknown
  // name, which differs from a known name without a value.
  EXPECT_FALSE(OpT::getInherentAttr(&this->context, record, "c").has_value());
  OpT::setInherentAttr(record, "shape", this->types);
  EXPECT_FALSE(record.shape);
  // The optional now holds a value and that value is a null attribute: the name is known but
  // nothing is stored. Callers must check both levels.
  std::optional<Attribute> cleared = OpT::getInherentAttr(&this->context, record, "shape");
  ASSERT_TRUE(cleared.has_value());
  EXPECT_FALSE(*cleared);
  // An unknown name is ignored without an error. `shape` staying null also shows that names are
  // compared whole and not by prefix.
  OpT::setInherentAttr(record, "shapes", this->shape);
  EXPECT_FALSE(record.shape);

  // Equal records hash equal; the hash sees both fields.
  Properties same = record, different = record;
  // At this point `record` has `types` but a null `shape`, so setting `shape` makes the two differ
  // in that one field.
  different.shape = this->shape;
  EXPECT_EQ(OpT::computePropertiesHash(same), OpT::computePropertiesHash(record));
  EXPECT_NE(OpT::computePropertiesHash(different), OpT::computePropertiesHash(record));
}

//===-- Bytecode of the properties ------------------------------------------===//

TYPED_TEST(MatrixOpsTest, PropertiesBytecodeIsShapeThenTypes) {
  using OpT = typename TestFixture::OpT;
  using Properties = typename TestFixture::Properties;
  OpT op = this->createTyped(Value());
  // Keeps each attribute written, in order. The order is part of the format because
  // readProperties() takes the references back by position, with no names to go by.
  RecordingWriter writer;
  op.writeProperties(writer);
  using E = RecordingWriter::Entry;
  EXPECT_THAT(writer.entries, ElementsAre(E{false, this->shape}, E{false, this->types}));

  {
    ScriptedReader reader(&this->context, {this->shape, this->types});
    // Properties are read into the state from which an operation will be built, so no operation
    // exists yet. getOrAddProperties() then gives access to the record inside it.
    OperationState state(this->loc(), TypeParam::kName);
    EXPECT_TRUE(succeeded(OpT::readProperties(reader, state)));
    EXPECT_EQ(state.getOrAddProperties<Properties>(), op.getProperties());
  }

  // One failing read: the references handed out in order, the single message expected, and whether
  // the failure comes late enough for `shape` to have been stored.
  struct Row {
    std::vector<Attribute> refs;
    std::string message;
    bool keepsShape;
  };
  Attribute i32 = this->builder.getI32IntegerAttr(1);
  // The first two rows fail on the first reference and the others on the second. A null reference
  // and a list that ends too early are different faults with different messages.
  const std::vector<Row> rows = {
      {{i32, this->types}, "expected omta::tazu::MMAShapeAttr, but got: 1 : i32", false},
      {{this->types, this->types},
       "expected omta::tazu::MMAShapeAttr, but got: #tazu.mma_types<d = f32, a = f16, b = f16, c = f32>",
       false},
      {{this->shape, this->shape},
       "expected omta::tazu::MMATypesAttr, but got: #tazu.mma_shape<m = 8, n = 16, k = 16>",
       true},
      {{this->shape, Attribute()}, "a required reference is absent", true},
      {{this->shape}, "no more references", true},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.message);
    ScriptedReader reader(&this->context, row.refs);
    OperationState state(this->loc(), TypeParam::kName);
    this->messages.clear();
    EXPECT_TRUE(failed(OpT::readProperties(reader, state)));
    EXPECT_THAT(this->messages, ElementsAre(row.message));
    // What was read before the failure stays read.
    const Properties &record = state.getOrAddProperties<Properties>();
    EXPECT_EQ(record.shape, row.keepsShape ? this->shape : MMAShapeAttr());
    // Holds for each row, since none gets past the second reference. The same record may already
    // contain `shape`, so a failed read does not leave it empty.
    EXPECT_FALSE(record.types);
  }
}

// The scaled form's own accessors.
TEST(MMAMxOpTest, ScaleAccessors) {
  // This test does not use the fixture and so loads its own dialects. The context is declared
  // before the module that uses it, and is therefore destroyed after it.
  OMTAContext context;
  context.getOrLoadDialect<BuiltinDialect>();
  context.getOrLoadDialect<TazuDialect>();
  OpBuilder builder(&context);
  Location loc = UnknownLoc::get(&context);
  Type v = VectorType::get({8}, builder.getI32Type());
  // Owns the module, and with it the function and the operation built inside, so nothing below
  // needs to be erased by hand.
  OwningOpRef<ModuleOp> module = ModuleOp::create(loc);
  OpBuilder top = OpBuilder::atBlockEnd(module.get().getBody());
  FuncOp func = FuncOp::create(
      top, loc, "k", builder.getFunctionType({v, builder.getI8Type(), VectorType::get({2}, builder.getI8Type())}, {}));
  Block *body = func.getBody();
  builder.setInsertionPointToEnd(body);
  // The two scales are different values of different types, i8 and a vector of two i8. The fixture
  // passes one value for both and could not tell swapped accessors apart.
  Value a = body->getArgument(0), sa = body->getArgument(1), sb = body->getArgument(2);
  auto op = MMAMxOp::create(builder, loc, v, a, a, sa, sb, a, MMAShapeAttr::get(&context, 8, 16, 64),
                            MMATypesAttr::get(&context, ElemType::S32, ElemType::E2M1, ElemType::E2M1, ElemType::S32));
  ASSERT_TRUE(op);
  EXPECT_EQ(op.getScaleA(), sa);
  EXPECT_EQ(op.getScaleB(), sb);
  EXPECT_EQ(op.getC(), a);
  // Groups 2 and 3 follow a and b, so reading by group index must agree with the named accessors
  // above.
  EXPECT_EQ(op.getODSOperands(2).front(), sa);
  EXPECT_EQ(op.getODSOperands(3).front(), sb);
  EXPECT_TRUE(succeeded(verify(op)));
}

} // namespace

namespace {

// verify() and verifyInvariants() may be called directly on an operation the
// verifier would stop at its result count: they leave that count to the trait
// check and do not read a result that is not there.
TYPED_TEST(MatrixOpsTest, DirectVerifyOfAnOperationWithoutResult) {
  using OpT = typename TestFixture::OpT;
  typename TestFixture::Properties record;
  record.shape = this->shape;
  record.types = this->types;
  auto values = this->operands(1);
  // An empty TypeRange creates the operation without a result. Its operands and properties are
  // valid, so the result count is the only thing wrong with it.
  OpT op = OpT::create(this->builder, this->loc(), TypeRange(), ValueRange(values), record);
  ASSERT_TRUE(op);
  ASSERT_EQ(op->getNumResults(), 0u);
  this->messages.clear();
  EXPECT_TRUE(succeeded(op.verify()));
  EXPECT_TRUE(succeeded(op.verifyInvariants()));
  EXPECT_THAT(this->messages, ElementsAre());
  // The full verifier does run the trait check, and there the missing result is reported.
  EXPECT_EQ(this->verifyMessage(op), std::string("'") + TypeParam::kName + "' op requires one result");
}

// The create twins take what the builds take, `{}` for an attribute included,
// with a builder and a location or with an implicit-location builder.
TYPED_TEST(MatrixOpsTest, CreateAcceptsBraceArguments) {
  using OpT = typename TestFixture::OpT;
  // An ASSERT inside a lambda returns from the lambda only, so a failed creation skips its own
  // checks and the other forms are still tried. The operations lack `shape` and are not verified.
  auto check = [&](OpT op) {
    ASSERT_TRUE(op);
    EXPECT_EQ(op.getShape(), MMAShapeAttr());
    EXPECT_EQ(op.getTypes(), this->types);
    EXPECT_EQ(op.getC(), Value());
  };
  ImplicitLocOpBuilder implicit(this->loc(), this->builder);
  std::apply(
      [&](auto... leading) {
        // After the leading operands, the first `{}` is the null accumulator and the second the
        // null shape. The four calls differ only in who supplies the location and in whether
        // create is called on the operation or on the builder.
        check(OpT::create(this->builder, this->loc(), this->f32x8, leading..., {}, {}, this->types));
        check(OpT::create(implicit, this->f32x8, leading..., {}, {}, this->types));
        check(this->builder.template create<OpT>(this->loc(), this->f32x8, leading..., {}, {}, this->types));
        check(implicit.template create<OpT>(this->f32x8, leading..., {}, {}, this->types));
      },
      this->leading());
  // The generic form: results, operands, and braces for the attributes.
  auto values = this->operands(0);
  // Here the braces hold the result types. The attributes are left out altogether, so the
  // properties stay unset and getShape() returns null.
  OpT generic = OpT::create(this->builder, this->loc(), {this->f32x8}, ValueRange(values));
  ASSERT_TRUE(generic);
  EXPECT_EQ(generic.getShape(), MMAShapeAttr());
  // A trailing `{}` is passed as far as a build takes it: here as the
  // (empty) named attributes of the generic build.
  OpT trailing = this->builder.template create<OpT>(this->loc(), TypeRange(this->f32x8), ValueRange(values), {});
  ASSERT_TRUE(trailing);
  EXPECT_EQ(trailing->getNumOperands(), values.size());
}

// The generic adaptor base knows how many operands it was made for.
TYPED_TEST(MatrixOpsTest, AdaptorBaseCutsGroupsFromItsOwnOperandCount) {
  using OpT = typename TestFixture::OpT;
  constexpr unsigned kLeading = TestFixture::kLeading;
  OpT withC = this->createTyped(this->c);
  OpT withoutC = this->createTyped(Value());
  // The length follows from the operand count the base remembers: kLeading + 1 operands give the
  // last group length 1, and kLeading operands give it length 0.
  EXPECT_EQ(typename OpT::GenericAdaptorBase(withC).getODSOperandIndexAndLength(kLeading),
            std::make_pair(kLeading, 1u));
  EXPECT_EQ(typename OpT::GenericAdaptorBase(withoutC).getODSOperandIndexAndLength(kLeading),
            std::make_pair(kLeading, 0u));
  EXPECT_EQ(typename OpT::GenericAdaptorBase(withoutC).getODSOperandIndexAndLength(0), std::make_pair(0u, 1u));
  auto values = this->operands(1);
  // The count must come from the operand list passed in, as this adaptor has no operation to ask.
  // One accumulator in `values` gives the last group length 1.
  typename OpT::Adaptor adaptor(ValueRange(values), DictionaryAttr::get(&this->context), withC.getProperties());
  // The call goes through a reference to the base so that the base's own stored count is tested,
  // and not something the derived adaptor works out from its operands.
  const typename OpT::GenericAdaptorBase &base = adaptor;
  EXPECT_EQ(base.getODSOperandIndexAndLength(kLeading), std::make_pair(kLeading, 1u));
}

} // namespace
