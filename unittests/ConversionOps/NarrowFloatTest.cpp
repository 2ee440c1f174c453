// SPDX-License-Identifier: Apache-2.0
// The C++ interface of tazu.truncf and tazu.extf, run over both members of
// the family: registration, builders and their create twins, accessors and
// setters, the order of the checks, the width rule on unverified operations,
// adaptors, the property functions and the bytecode of the properties.
#include <string>
#include <type_traits>

#include "Fixture.h"
#include "omta/Interfaces/SideEffectInterfaces.h"
#include "vorn/raw_ostream.h"

using namespace omta;
using namespace omta::tazu;
using namespace omta::tazu::testing;
using ::testing::ElementsAre;

namespace {

// Both constraint texts stand between "must be " and ", but got" in messages that ChecksRunInOrder
// compares whole, so a change of a single word or of the order of the types fails the test. This
// one describes the source of truncf and the result of extf.
constexpr const char *kHalfFloats =
    "fixed-length vector of 16-bit float or bfloat16 type values of ranks 1 or 16-bit float or bfloat16 type";
// The counterpart on the integer side: the result of truncf and the source of extf. Each string is
// defined once and used by both case structs with the roles swapped.
constexpr const char *kNarrowInts =
    "fixed-length vector of 8-bit signless integer or 4-bit signless integer values of ranks 1 or 8-bit signless "
    "integer or 4-bit signless integer";

// What a test needs to know about one member of the family.
struct TruncfCase {
  using OpT = TruncfOp;
  static constexpr const char *kName = "tazu.truncf";
  // The qualified class names turn up in the text readProperties() reports when a reference
  // resolves to an attribute of another class.
  static constexpr const char *kSrcClass = "omta::tazu::TruncfSrcElemTypeAttr";
  static constexpr const char *kDstClass = "omta::tazu::TruncfDstElemTypeAttr";
  static constexpr const char *kSrcTypes = kHalfFloats;
  static constexpr const char *kDstTypes = kNarrowInts;
  // This is the whole message, not a fragment: the width rule reports without the quoted operation
  // name that prefix() supplies for the other checks.
  static constexpr const char *kWidthMessage = "dst element bitwidth should be less than src element bitwidth";
  // BF16 is paired with a source value whose elements are f16, and the verifier still accepts the
  // operation, because the format attribute is not compared with the element type.
  static TruncfSrcElemTypeAttr src(OMTAContext *c) { return TruncfSrcElemTypeAttr::get(c, TruncfSrcElemTypes::BF16); }
  static TruncfDstElemTypeAttr dst(OMTAContext *c) { return TruncfDstElemTypeAttr::get(c, TruncfDstElemTypes::E2M1); }
  // A second value of the same class as src(). It has to differ from src(), or the setter test
  // could not tell a stored attribute from the one that was there before.
  static TruncfSrcElemTypeAttr otherValueSrc(OMTAContext *c) {
    return TruncfSrcElemTypeAttr::get(c, TruncfSrcElemTypes::F16);
  }
  // The other member's classes holding the same keywords.
  static Attribute otherSrc(OMTAContext *c) { return ExtfDstElemTypeAttr::get(c, ExtfDstElemTypes::BF16); }
  // The keyword equals that of dst(), E2M1 in both, so a rejection can come from nothing but the
  // attribute class. Keep the two in step when dst() changes.
  static Attribute otherDst(OMTAContext *c) { return ExtfSrcElemTypeAttr::get(c, ExtfSrcElemTypes::E2M1); }
};

// The mirror of TruncfCase. The tests reach both through the same static member names, so a member
// added to one struct for use in a test is needed in the other as well.
struct ExtfCase {
  using OpT = ExtfOp;
  static constexpr const char *kName = "tazu.extf";
  static constexpr const char *kSrcClass = "omta::tazu::ExtfSrcElemTypeAttr";
  static constexpr const char *kDstClass = "omta::tazu::ExtfDstElemTypeAttr";
  static constexpr const char *kSrcTypes = kNarrowInts;
  static constexpr const char *kDstTypes = kHalfFloats;
  static constexpr const char *kWidthMessage = "dst element bitwidth should be greater than src element bitwidth";
  static ExtfSrcElemTypeAttr src(OMTAContext *c) { return ExtfSrcElemTypeAttr::get(c, ExtfSrcElemTypes::F8); }
  static ExtfDstElemTypeAttr dst(OMTAContext *c) { return ExtfDstElemTypeAttr::get(c, ExtfDstElemTypes::F16); }
  static ExtfSrcElemTypeAttr otherValueSrc(OMTAContext *c) {
    return ExtfSrcElemTypeAttr::get(c, ExtfSrcElemTypes::E2M1);
  }
  // As in the truncf case, the keywords repeat those of src() and dst(), here F8 and F16, and just
  // the class differs.
  static Attribute otherSrc(OMTAContext *c) { return TruncfDstElemTypeAttr::get(c, TruncfDstElemTypes::F8); }
  static Attribute otherDst(OMTAContext *c) { return TruncfSrcElemTypeAttr::get(c, TruncfSrcElemTypes::F16); }
};

// The fixture is a template over the case struct, so its base is dependent inside the tests: they
// have to write this-> for members and go through TestFixture for OpT.
template <typename Case> class NarrowFloatTest : public ConversionTest {
protected:
  using OpT = typename Case::OpT;
  // This is used in ordinary conditional expressions, not in if constexpr, so both arms are
  // compiled for both operations and must be valid and of a common type in either instantiation.
  static constexpr bool kTruncates = std::is_same_v<OpT, TruncfOp>;

  // A valid source value and result type: vector<8xf16> to vector<8xi8>, or
  // the reverse.
  Value source() { return kTruncates ? halfVector : byteVector; }
  // Each arm is converted to Type because a conditional expression needs one common type for its
  // two results.
  Type resultType() { return vectorOf(8, kTruncates ? Type(builder.getI8Type()) : Type(builder.getF16Type())); }
  // The return type is deduced because src() and dst() yield different attribute classes for the
  // two cases.
  auto src() { return Case::src(&context); }
  auto dst() { return Case::dst(&context); }
  // For truncf this gives "'tazu.truncf' op ", with the trailing blank, ready to be joined to the
  // text of a check.
  std::string prefix() { return std::string("'") + Case::kName + "' op "; }

  // The builder takes src before dst, while the property record is filled dst first. Aggregate
  // initialisers such as {dst(), src()} therefore run in the opposite order to this call.
  OpT build(Value value, Type result) { return OpT::create(builder, loc(), result, value, src(), dst()); }
  // An operation on a value of any type, through a block argument.
  OpT buildOn(Type operand, Type result) {
    // The new function is appended to the module through a builder of its own, so the insertion
    // point of the shared builder stays where the other operations are being created.
    OpBuilder top = OpBuilder::atBlockEnd(module.get().getBody());
    // The counter makes the symbol names distinct, f0, f1 and so on, since one test may put many
    // functions into the same module. The function type has one input and no results.
    FuncOp func = FuncOp::create(top, loc(), "f" + std::to_string(numFuncs++), builder.getFunctionType({operand}, {}));
    OpBuilder inner = OpBuilder::atBlockEnd(func.getBody());
    // The block argument has exactly the type asked for, so operand types for which the fixture
    // holds no ready value, even ones the operation forbids, can still be tried.
    return OpT::create(inner, loc(), result, func.getBody()->getArgument(0), src(), dst());
  }
  // GoogleTest creates a fixture object for each test, so the numbering starts again at 0 in each
  // of them.
  unsigned numFuncs = 0;
};

using Cases = ::testing::Types<TruncfCase, ExtfCase>;
// Each TYPED_TEST below is instantiated once per entry of Cases, so an expectation that differs
// between the operations has to come from TypeParam or kTruncates.
TYPED_TEST_SUITE(NarrowFloatTest, Cases);

//===-- Registration -------------------------------------------------------------===//

// Either member answers the host with the same traits and only the bytecode
// interface; the text names both properties, so neither has a strict
// conversion, and neither property has a plain value to build from.
TYPED_TEST(NarrowFloatTest, RegistersNamesTraitsAndInterfaces) {
  using OpT = typename TestFixture::OpT;
  // The lookup yields an empty optional for a name that is not registered, and the assertion after
  // it ends the test before name is dereferenced.
  std::optional<RegisteredOperationName> name = RegisteredOperationName::lookup(TypeParam::kName, &this->context);
  ASSERT_TRUE(name.has_value());
  std::vector<std::string> attrNames;
  // The names are copied into strings so that ElementsAre can check content and order together:
  // dst_etype comes first, as it does in the record, the verifier and the bytecode.
  for (StringAttr attr : name->getAttributeNames()) attrNames.push_back(attr.getValue().str());
  EXPECT_THAT(attrNames, ElementsAre("dst_etype", "src_etype"));
  EXPECT_TRUE(name->hasInterface<BytecodeOpInterface>());
  // Memory effects are checked as an interface and as a trait, so the operation makes no statement
  // about its effects by either route.
  EXPECT_FALSE(name->hasInterface<MemoryEffectOpInterface>());
  EXPECT_FALSE(name->template hasTrait<MemoryEffectOpInterface::Trait>());
  EXPECT_TRUE(name->template hasTrait<OpTrait::ZeroRegions>());
  EXPECT_TRUE(name->template hasTrait<OpTrait::OneResult>());
  EXPECT_TRUE(name->template hasTrait<OpTrait::OneTypedResult<Type>::Impl>());
  EXPECT_TRUE(name->template hasTrait<OpTrait::ZeroSuccessors>());
  EXPECT_TRUE(name->template hasTrait<OpTrait::OneOperand>());
  EXPECT_TRUE(name->template hasTrait<OpTrait::OpInvariants>());
  EXPECT_TRUE(name->template hasTrait<BytecodeOpInterface::Trait>());
  EXPECT_FALSE(name->template hasTrait<OpTrait::ZeroOperands>());

  // The call depends on OpT, so a missing overload makes the requires expression false instead of
  // breaking the build. Adding a strict conversion to either operation would trip this assertion
  // at compile time.
  static_assert(!requires(typename OpT::Properties & record, Attribute attr, EmitErrorFn fn) {
    OpT::setPropertiesFromParsedAttr(record, attr, fn);
  });
  static_assert(!omta::tazu::detail::kHasPlainBuilders<typename OpT::Facts>);
  // The record holds the two attribute handles and nothing else; a further field or a flag would
  // change its size and stop the build here.
  static_assert(sizeof(typename OpT::Properties) == 2 * sizeof(Attribute));
}

//===-- Builders, accessors, setters ------------------------------------------------===//

TYPED_TEST(NarrowFloatTest, TypedBuildersAndTheirCreateTwins) {
  using OpT = typename TestFixture::OpT;
  OpT op = OpT::create(this->builder, this->loc(), this->resultType(), this->source(), this->src(), this->dst());
  ASSERT_TRUE(op);
  // The getters are compared with the exact values passed to create(), which would expose a
  // builder that swapped the two attributes or the operand and the result.
  EXPECT_EQ(op.getSrc(), this->source());
  EXPECT_EQ(op.getDst(), op->getResult(0));
  EXPECT_EQ(op.getType(), this->resultType());
  EXPECT_EQ(op.getSrcEtype(), this->src());
  EXPECT_EQ(op.getDstEtype(), this->dst());
  EXPECT_EQ(op.getSrcEtypeAttr(), this->src());
  // An empty message stands for successful verification, here and in the tests that follow.
  EXPECT_EQ(this->verifyMessage(op), "");

  // This builder carries the location itself, so the create() call below passes none; the check of
  // getLoc() shows that the carried one reached the operation.
  ImplicitLocOpBuilder implicit(this->loc(), this->builder);
  Type results[] = {this->resultType()};
  OpT ranged = OpT::create(implicit, TypeRange(results), this->source(), this->src(), this->dst());
  ASSERT_TRUE(ranged);
  EXPECT_EQ(ranged->getLoc(), this->loc());
  EXPECT_EQ(ranged.getType(), this->resultType());
  // Comparing whole records shows that the overload taking a result range fills the same
  // properties as the one taking a single type.
  EXPECT_EQ(ranged.getProperties(), op.getProperties());
  EXPECT_EQ(this->verifyMessage(ranged), "");
}

TYPED_TEST(NarrowFloatTest, GenericAndRecordBuilders) {
  using OpT = typename TestFixture::OpT;
  // The two properties are given out of field order with an unrelated attribute between them, so
  // the builder has to sort them out by name and not by position.
  const std::vector<NamedAttribute> attrs = {this->named("src_etype", this->src()),
                                             this->named("note", this->builder.getI32IntegerAttr(3)),
                                             this->named("dst_etype", this->dst())};
  OpT generic = OpT::create(this->builder, this->loc(), TypeRange(this->resultType()), ValueRange(this->source()),
                            vorn::ArrayRef<NamedAttribute>(attrs));
  ASSERT_TRUE(generic);
  EXPECT_EQ(generic.getSrcEtype(), this->src());
  EXPECT_EQ(generic.getDstEtype(), this->dst());
  // Of the three entries two became properties and one stayed behind, so the size of 1 also proves
  // that neither property was kept a second time as a discardable attribute.
  DictionaryAttr discardable = generic->getDiscardableAttrDictionary();
  EXPECT_EQ(discardable.size(), 1u);
  EXPECT_EQ(discardable.get("note"), this->builder.getI32IntegerAttr(3));
  EXPECT_EQ(this->verifyMessage(generic), "");

  typename OpT::Properties record;
  record.src_etype = this->src();
  record.dst_etype = this->dst();
  OpT copied =
      OpT::create(this->builder, this->loc(), TypeRange(this->resultType()), ValueRange(this->source()), record);
  ASSERT_TRUE(copied);
  // The operation holds its own copy.
  record.src_etype = {};
  EXPECT_EQ(copied.getSrcEtype(), this->src());
  EXPECT_EQ(this->verifyMessage(copied), "");
}

TYPED_TEST(NarrowFloatTest, GenericBuilderStopsOnAPropertyOfTheOtherMember) {
  using OpT = typename TestFixture::OpT;
  // The entry has the right name but the wrong class, so the failure arises while the list is
  // converted into the record, before there is an operation to verify.
  const std::vector<NamedAttribute> attrs = {this->named("dst_etype", TypeParam::otherDst(&this->context))};
  // The death test runs the statement in a child process, so stopping there leaves the fixture of
  // this process usable.
  EXPECT_DEATH(OpT::create(this->builder, this->loc(), TypeRange(this->resultType()), ValueRange(this->source()),
                           vorn::ArrayRef<NamedAttribute>(attrs)),
               "Property conversion failed.");
}

TYPED_TEST(NarrowFloatTest, SettersStoreTheAttributes) {
  using OpT = typename TestFixture::OpT;
  OpT op = this->build(this->source(), this->resultType());
  auto otherSrc = TypeParam::otherValueSrc(&this->context);
  // The setter replaces the attribute in place and runs no verification, which is why the null
  // stored a few lines below surfaces just when verifyMessage() is called.
  op.setSrcEtype(otherSrc);
  EXPECT_EQ(op.getSrcEtype(), otherSrc);
  op.setDstEtype({});
  EXPECT_FALSE(op.getDstEtype());
  EXPECT_EQ(this->verifyMessage(op), this->prefix() + "requires attribute 'dst_etype'");
  // An operation without its properties still prints, in the generic form.
  std::string printed;
  vorn::raw_string_ostream os(printed);
  op->print(os);
  EXPECT_THAT(os.str(), ::testing::HasSubstr(std::string("\"") + TypeParam::kName + "\""));
  // Putting the attribute back makes the operation verify again, so the earlier failure came from
  // the record alone and left nothing behind.
  op.setDstEtype(this->dst());
  EXPECT_EQ(this->verifyMessage(op), "");
}

//===-- Verification ------------------------------------------------------------------===//

// Presence in field order, then the operand, the result, the shape rule.
TYPED_TEST(NarrowFloatTest, ChecksRunInOrder) {
  using OpT = typename TestFixture::OpT;
  const std::string p = this->prefix();
  Type resultType = this->resultType();
  Value source = this->source();
  // Building from a list of named attributes lets a property be left out, which the typed builder
  // behind build() does not do, as it takes both.
  auto plain = [&](Value value, Type result, vorn::ArrayRef<NamedAttribute> attrs) {
    return OpT::create(this->builder, this->loc(), TypeRange(result), ValueRange(value), attrs);
  };
  const std::vector<NamedAttribute> onlySrc = {this->named("src_etype", this->src())};
  const std::vector<NamedAttribute> onlyDst = {this->named("dst_etype", this->dst())};
  // With both attributes absent the one reported is dst_etype, the first field. The next two lines
  // leave out one at a time to show that either absence is noticed.
  EXPECT_EQ(this->verifyMessage(plain(source, resultType, {})), p + "requires attribute 'dst_etype'");
  EXPECT_EQ(this->verifyMessage(plain(source, resultType, onlySrc)), p + "requires attribute 'dst_etype'");
  EXPECT_EQ(this->verifyMessage(plain(source, resultType, onlyDst)), p + "requires attribute 'src_etype'");

  // The operand is checked before the result: both are wrong here.
  OpT swapped = this->build(this->kTruncates ? this->byteVector : this->halfVector,
                            this->kTruncates ? this->vectorOf(8, this->builder.getF16Type())
                                             : this->vectorOf(8, this->builder.getI8Type()));
  // The operand is the vector that would be right for the opposite operation, so its printed type
  // is the narrow one for truncf and the half-float one for extf.
  std::string operandType = this->kTruncates ? "vector<8xi8>" : "vector<8xf16>";
  EXPECT_EQ(this->verifyMessage(swapped),
            p + "operand #0 must be " + TypeParam::kSrcTypes + ", but got " + operandType);

  // The operand is valid here, so verification gets as far as the result, and f32 belongs to
  // neither constraint text, which lets one line serve both operations.
  OpT badResult = this->build(source, this->builder.getF32Type());
  EXPECT_EQ(this->verifyMessage(badResult), p + "result #0 must be " + TypeParam::kDstTypes + ", but got f32");

  // A scalar result from a vector source, and a vector from a scalar.
  Type scalarResult = this->kTruncates ? Type(this->builder.getI8Type()) : Type(this->builder.getF16Type());
  OpT toScalar = this->build(source, scalarResult);
  EXPECT_EQ(this->verifyMessage(toScalar),
            p + "both src and dst should be vector types or both should be scalar types");
  // The scalar operand satisfies its own constraint, bf16 for truncf and i4 for extf. The operand
  // and result checks pass and the shape rule is the first to object.
  OpT toVector = this->build(this->kTruncates ? this->bfloat : this->nibble, resultType);
  EXPECT_EQ(this->verifyMessage(toVector),
            p + "both src and dst should be vector types or both should be scalar types");

  // Element counts and formats against types are not compared.
  OpT counts = this->build(source, this->vectorOf(32, vorn::cast<VectorType>(resultType).getElementType()));
  // The source has 8 elements and the result 32, yet no message is expected.
  EXPECT_EQ(this->verifyMessage(counts), "");
}

// With the constraints in force the width rule always holds; it shows only
// when the operation's own verifier runs on an operation whose invariants
// were not verified. Its message is a plain error, without the op prefix.
TYPED_TEST(NarrowFloatTest, WidthRuleReachedDirectly) {
  // One row as the operation sees it, operand to result; it is derived below from a Pair that does
  // not know the direction.
  struct Row {
    Type operand, result;
    bool passes;
  };
  OpBuilder &b = this->builder;
  Type i4 = b.getIntegerType(4), i8 = b.getI8Type(), i16 = b.getI16Type(), i32 = b.getI32Type();
  Type f16 = b.getF16Type(), bf16 = b.getBF16Type(), f32 = b.getF32Type(), index = b.getIndexType();
  // Vectors of 4 elements wrap the element types, to show that the rule looks at the element width
  // and not at the type as a whole.
  auto v = [this](Type element) -> Type { return this->vectorOf(4, element); };
  // (narrower type, wider type) pairs: truncf passes from wide to narrow,
  // extf from narrow to wide.
  struct Pair {
    Type narrow, wide;
    bool differ;
  };
  // The flag says whether the widths differ. i8 with f16 is 8 against 16 and passes, i16 with f16
  // is 16 against 16 and fails, and vectors of i32 and f32 fail at 32 against 32.
  const std::vector<Pair> pairs = {
      {i8, f16, true},
      {i4, bf16, true},
      {v(i8), v(f16), true},
      {v(i4), v(f32), true},
      {i16, f16, false},
      {v(i16), v(bf16), false},
      {f16, f16, false},
      {i8, i8, false},
      {v(i32), v(f32), false},
      // A type without an integer-or-float width counts as width 0.
      {index, f16, true},
      {index, index, false},
  };
  for (const Pair &pair : pairs) {
    // The pair is turned round for truncf: {i8, f16} is tried as f16 -> i8 there and as i8 -> f16
    // for extf. Equal widths fail in both directions because both comparisons are strict.
    const Row row =
        this->kTruncates ? Row{pair.wide, pair.narrow, pair.differ} : Row{pair.narrow, pair.wide, pair.differ};
    std::string trace;
    vorn::raw_string_ostream os(trace);
    os << row.operand << " -> " << row.result;
    SCOPED_TRACE(os.str());
    // Several of these types violate the operand or result constraints, which is harmless here
    // because just the operation's own verify() is called.
    auto op = this->buildOn(row.operand, row.result);
    // The collected messages are dropped first, so that what is compared belongs to this row and
    // not to an earlier failure.
    this->messages.clear();
    EXPECT_EQ(this->messageOf(op.verify()), row.passes ? "" : TypeParam::kWidthMessage);
  }

  // The shape rule comes first, and the class's verifyInvariants() runs the
  // invariants before the own rules.
  auto mixed = this->buildOn(this->kTruncates ? f16 : i8, this->vectorOf(4, this->kTruncates ? f16 : i8));
  this->messages.clear();
  // The operand and the result share one element type, so the width rule is broken as well. Seeing
  // the shape message shows which of the two rules runs first.
  EXPECT_EQ(this->messageOf(mixed.verify()),
            this->prefix() + "both src and dst should be vector types or both should be scalar types");
  // i16 -> f16 breaks the operand constraint and the width rule at once, so the first message
  // tells which check came first.
  auto equalWidths = this->buildOn(i16, f16);
  this->messages.clear();
  EXPECT_TRUE(failed(equalWidths.verifyInvariants()));
  // The assertion guards the call of front() below, which is undefined on an empty container.
  ASSERT_FALSE(this->messages.empty());
  EXPECT_EQ(this->messages.front(), this->prefix() + "operand #0 must be " + TypeParam::kSrcTypes + ", but got i16");
}

// Operations with a missing operand or result reach the trait checks, and
// the own verifier leaves them to those.
TYPED_TEST(NarrowFloatTest, MissingValuesAreTraitFailures) {
  using OpT = typename TestFixture::OpT;
  // The initialiser follows the field order, dst_etype and then src_etype. Both are set, so a
  // missing property cannot be the cause of the failures below.
  typename OpT::Properties record{this->dst(), this->src()};
  OpT noResult = OpT::create(this->builder, this->loc(), TypeRange(), ValueRange(this->source()), record);
  EXPECT_EQ(this->verifyMessage(noResult), this->prefix() + "requires one result");
  // The own verifier returns success when there is no result whose type it could compare. It must
  // not be taken as a complete check; the trait reports the missing value.
  EXPECT_TRUE(succeeded(noResult.verify()));
  OpT noOperand = OpT::create(this->builder, this->loc(), TypeRange(this->resultType()), ValueRange(), record);
  EXPECT_EQ(this->verifyMessage(noOperand), this->prefix() + "requires a single operand");
  EXPECT_TRUE(succeeded(noOperand.verify()));
}

//===-- Adaptors ----------------------------------------------------------------------===//

TYPED_TEST(NarrowFloatTest, AdaptorsReadTheRecordAndCheckPresence) {
  using OpT = typename TestFixture::OpT;
  OpT op = this->build(this->source(), this->resultType());
  typename OpT::Adaptor adaptor(op);
  EXPECT_EQ(adaptor.getSrcEtype(), this->src());
  EXPECT_EQ(adaptor.getDstEtype(), this->dst());
  // Operand group 0 is the single source operand, so front() is valid here.
  EXPECT_EQ(adaptor.getODSOperands(0).front(), this->source());
  EXPECT_TRUE(succeeded(adaptor.verify(this->loc())));
  // The base class is built from the operation too and gives the attributes and the operation
  // name, without a need for operand values.
  typename OpT::GenericAdaptorBase base(op);
  EXPECT_EQ(base.getSrcEtypeAttr(), this->src());
  EXPECT_EQ(base.getName()->getStringRef(), TypeParam::kName);

  struct Row {
    typename OpT::Properties record;
    std::string message;
  };
  const std::string p = this->prefix();
  // The records are written in field order, so {{}, src()} lacks dst_etype and {dst(), {}} lacks
  // src_etype. The empty record again reports dst_etype first.
  const std::vector<Row> rows = {
      {{}, p + "requires attribute 'dst_etype'"},
      {{{}, this->src()}, p + "requires attribute 'dst_etype'"},
      {{this->dst(), {}}, p + "requires attribute 'src_etype'"},
      {{this->dst(), this->src()}, ""},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.message);
    this->messages.clear();
    // No operation exists behind this adaptor and its dictionary is empty, so the attributes can
    // come from the record alone. The message still carries the operation name as prefix.
    typename OpT::Adaptor bare(ValueRange(this->source()), DictionaryAttr::get(&this->context), row.record);
    EXPECT_EQ(this->messageOf(bare.verify(this->loc())), row.message);
  }
}

//===-- Property functions ------------------------------------------------------------===//

TYPED_TEST(NarrowFloatTest, DictionaryConversionsInFieldOrder) {
  using OpT = typename TestFixture::OpT;
  // The conversion functions take a callback that opens a diagnostic, since there is no operation
  // yet on which an error could be reported.
  auto emit = [this] { return emitError(this->loc()); };
  const Attribute otherDst = TypeParam::otherDst(&this->context);
  const Attribute otherSrc = TypeParam::otherSrc(&this->context);
  auto dict = [this](std::vector<NamedAttribute> entries) { return this->builder.getDictionaryAttr(entries); };
  struct Row {
    Attribute input;
    std::string message;
  };
  // The empty dictionary succeeds: conversion leaves absent properties unset, and it is the
  // verifier that asks for their presence. An entry under an unknown name is skipped whatever its
  // class.
  const std::vector<Row> rows = {
      {dict({}), ""},
      {dict({this->named("other", otherDst)}), ""},
      {dict({this->named("src_etype", this->src()), this->named("dst_etype", this->dst())}), ""},
      // dst_etype is converted first, so it is the one reported.
      {dict({this->named("src_etype", otherSrc), this->named("dst_etype", otherDst)}),
       "Invalid attribute `dst_etype` in property conversion: " + otherDst.str()},
      {dict({this->named("src_etype", otherSrc)}),
       "Invalid attribute `src_etype` in property conversion: " + otherSrc.str()},
      {this->src(), "expected DictionaryAttr to set properties"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.message);
    this->messages.clear();
    // A fresh record for each row keeps values converted by an earlier row from leaking into the
    // next.
    typename OpT::Properties record;
    EXPECT_EQ(this->messageOf(OpT::setPropertiesFromAttr(record, row.input, emit)), row.message);
  }

  typename OpT::Properties record;
  // A record with no field set turns into a null attribute and not into an empty dictionary, so
  // callers have to test the result before using it.
  EXPECT_FALSE(OpT::getPropertiesAsAttr(&this->context, record));
  record.src_etype = this->src();
  record.dst_etype = this->dst();
  auto asDict = vorn::dyn_cast<DictionaryAttr>(OpT::getPropertiesAsAttr(&this->context, record));
  ASSERT_TRUE(asDict);
  std::vector<std::string> keys;
  for (const NamedAttribute &entry : asDict) keys.push_back(entry.getNameStr().str());
  EXPECT_THAT(keys, ElementsAre("dst_etype", "src_etype"));
  EXPECT_EQ(asDict.get("src_etype"), this->src());

  // Converting back closes the circle: the record read from the dictionary equals the one it was
  // made from, and equal records must hash alike.
  typename OpT::Properties back;
  EXPECT_TRUE(succeeded(OpT::setPropertiesFromAttr(back, asDict, emit)));
  EXPECT_EQ(back, record);
  EXPECT_EQ(OpT::computePropertiesHash(back), OpT::computePropertiesHash(record));
}

TYPED_TEST(NarrowFloatTest, InherentAttributes) {
  using OpT = typename TestFixture::OpT;
  auto emit = [this] { return emitError(this->loc()); };
  // The record is half filled on purpose: one field answers with a value, the other with a null.
  typename OpT::Properties record{this->dst(), {}};
  EXPECT_EQ(OpT::getInherentAttr(&this->context, record, "dst_etype"), std::optional<Attribute>(this->dst()));
  // A null field is a present null attribute; a name that is no field, none.
  EXPECT_EQ(OpT::getInherentAttr(&this->context, record, "src_etype"), std::optional<Attribute>(Attribute()));
  EXPECT_FALSE(OpT::getInherentAttr(&this->context, record, "etype").has_value());

  // A copy is kept because setting a name that is no field reports nothing; comparing the whole
  // record is how the test sees that neither field moved.
  const typename OpT::Properties before = record;
  OpT::setInherentAttr(record, "etype", this->src());
  EXPECT_EQ(record, before);
  OpT::setInherentAttr(record, "src_etype", this->src());
  EXPECT_EQ(record.src_etype, this->src());
  // An attribute of the other member's class clears the field.
  OpT::setInherentAttr(record, "dst_etype", TypeParam::otherDst(&this->context));
  EXPECT_FALSE(record.dst_etype);

  // By now dst_etype is null and src_etype is set. The list receives one entry, so a null field is
  // left out and not added as a null attribute.
  NamedAttrList list;
  OpT::populateInherentAttrs(&this->context, record, list);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list.get("src_etype"), this->src());

  // The list pairs a valid property name with an attribute of the wrong class, so the class is the
  // sole thing to object to.
  NamedAttrList wrong;
  wrong.append(this->builder.getStringAttr("src_etype"), TypeParam::otherSrc(&this->context));
  this->messages.clear();
  EXPECT_EQ(this->messageOf(OpT::verifyInherentAttrs(*RegisteredOperationName::lookup(TypeParam::kName, &this->context),
                                                     wrong, emit)),
            "attribute 'src_etype' failed to satisfy constraint: ");
}

//===-- Bytecode of the properties ------------------------------------------------------===//

TYPED_TEST(NarrowFloatTest, PropertiesAreTwoRequiredReferencesInFieldOrder) {
  using OpT = typename TestFixture::OpT;
  OpT op = this->build(this->source(), this->resultType());
  RecordingWriter writer;
  // The writer is reached through the interface and not through OpT, which also exercises the link
  // from the generic operation to its implementation.
  BytecodeOpInterface(op.getOperation()).writeProperties(writer);
  using E = RecordingWriter::Entry;
  // The order of the entries is part of the bytecode format: readProperties() takes the references
  // in this same order, so writer and reader can only change together.
  EXPECT_THAT(writer.entries, ElementsAre(E{false, this->dst()}, E{false, this->src()}));

  const Attribute otherDst = TypeParam::otherDst(&this->context);
  const Attribute otherSrc = TypeParam::otherSrc(&this->context);
  struct Row {
    std::vector<Attribute> script;
    std::string message;
  };
  // Rows two and four fail at the first reference, rows three and five at the second. A wrong
  // class and an absent reference are thus tried in both positions, with a message of their own.
  const std::vector<Row> rows = {
      {{this->dst(), this->src()}, ""},
      {{otherDst, this->src()}, std::string("expected ") + TypeParam::kDstClass + ", but got: " + otherDst.str()},
      {{this->dst(), otherSrc}, std::string("expected ") + TypeParam::kSrcClass + ", but got: " + otherSrc.str()},
      {{Attribute(), this->src()}, "a required reference is absent"},
      {{this->dst(), Attribute()}, "a required reference is absent"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.message);
    this->messages.clear();
    ScriptedReader reader(&this->context, row.script);
    // The state starts without properties; readProperties() has to create the record in it, and
    // the getOrAddProperties() call below then finds that one.
    OperationState state(this->loc(), TypeParam::kName);
    EXPECT_EQ(this->messageOf(OpT::readProperties(reader, state)), row.message);
    const auto &record = state.getOrAddProperties<typename OpT::Properties>();
    if (row.message.empty()) {
      EXPECT_EQ(record.dst_etype, this->dst());
      EXPECT_EQ(record.src_etype, this->src());
    }
    // A failure at the first field reads nothing further.
    if (row.script[0] != this->dst()) {
      // The script holds two references, so one left unread means that reading stopped after the
      // first. Rows that fail at the second are not measured here.
      EXPECT_EQ(reader.unread(), 1u);
    }
  }
}

TYPED_TEST(NarrowFloatTest, BytecodeRoundTripOfBuiltOperations) {
  using OpT = typename TestFixture::OpT;
  OpT first = this->build(this->source(), this->resultType());
  // The extra attribute is not a property, so it travels apart from the record, and the expected
  // text shows it in a dictionary of its own.
  first->setAttr("note", this->builder.getStringAttr("kept"));
  Type bf16 = this->builder.getBF16Type(), i4 = this->builder.getIntegerType(4);
  // A scalar operation in a separate function joins the module, so the round trip covers scalar
  // types as well as vectors and more than one record.
  this->buildOn(this->kTruncates ? bf16 : i4, this->kTruncates ? i4 : bf16);
  // The module is verified as a whole first, so that a later mismatch points to the bytecode and
  // not to an operation that was invalid from the start.
  ASSERT_EQ(this->verifyMessage(this->module.get()), "");

  std::string before = this->printedAfterBytecodeRoundTrip();
  // The custom form prints src_etype before dst_etype, the reverse of the field order, so this
  // text cannot be used to deduce the order in the bytecode.
  const std::string expected = this->kTruncates
                                   ? "tazu.truncf %arg0 {src_etype = bf16, dst_etype = e2m1} {note = \"kept\"}"
                                   : "tazu.extf %arg2 {src_etype = f8, dst_etype = f16} {note = \"kept\"}";
  // A substring search is enough for the first operation; the full text is attached to the failure
  // so that the difference can be seen.
  EXPECT_NE(before.find(expected), std::string::npos) << before;
}

} // namespace
