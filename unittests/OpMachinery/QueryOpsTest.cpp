// SPDX-License-Identifier: Apache-2.0
// The fifteen queries, one table: registration, traits, builders and create,
// the optional range, invariants, inherent attributes and adaptors.
#include "ProbeOps.h"

#include "omta/IR/Verifier.h"

namespace probe {
namespace {

using ::testing::ElementsAre;

// Runs each typed test body once per operation class, so a class that strays from the common shape
// fails under its own type. The bodies build operations with the fixture's context and builder,
// then reach the single `range` property by several routes: typed accessors, the properties
// record, the attribute dictionary and the generic operation. Verification is called explicitly,
// because creation also accepts operations that the verifier rejects. Messages must be constructed
// before the failing calls, since it gathers their diagnostics in order. The last test creates no
// operation and drives the static conversion functions of one class.
template <typename T> class QueryTest : public MachineryTest {
protected:
  using OpT = T;
  // Two calls must compare equal: tests pass one result in and compare what they read back with a
  // fresh one.
  VORN::ConstantRangeAttr range() { return VORN::ConstantRangeAttr::get(&context, 32, 0, 16); }
};

using Queries = ::testing::Types<LaneIdOp, SubgroupIdOp, SubgroupSizeOp, WorkitemIdXOp, WorkitemIdYOp, WorkitemIdZOp,
                                 WorkgroupDimXOp, WorkgroupDimYOp, WorkgroupDimZOp, WorkgroupIdXOp, WorkgroupIdYOp,
                                 WorkgroupIdZOp, GridDimXOp, GridDimYOp, GridDimZOp>;
// Only classes listed in Queries get the typed tests, so a new query has to be added there.
TYPED_TEST_SUITE(QueryTest, Queries);

TYPED_TEST(QueryTest, RegisteredWithTheirTraits) {
  using OpT = TypeParam;
  auto name = RegisteredOperationName::lookup(OpT::getOperationName(), &this->context);
  // Fatal on failure, because the checks below dereference the optional.
  ASSERT_TRUE(name.has_value());
  EXPECT_EQ(name->getTypeID(), TypeID::get<OpT>());
  ASSERT_EQ(name->getAttributeNames().size(), 1u);
  EXPECT_EQ(name->getAttributeNames()[0].getValue(), "range");
  // The type of `name` depends on OpT, so `template` is needed; without it the `<` would parse as
  // less-than.
  EXPECT_TRUE(name->template hasTrait<OpTrait::ZeroOperands>());
  EXPECT_TRUE(name->template hasTrait<OpTrait::OneResult>());
  EXPECT_TRUE(name->template hasTrait<OpTrait::OneTypedResult<Type>::Impl>());
  EXPECT_TRUE(name->template hasTrait<OpTrait::OpInvariants>());
  // The negative checks matter too: a trait lookup that answered yes to everything would fail
  // here.
  EXPECT_FALSE(name->template hasTrait<OpTrait::OneOperand>());
  EXPECT_TRUE(name->template hasInterface<BytecodeOpInterface>());
  EXPECT_FALSE(name->template hasInterface<MemoryEffectOpInterface>());
}

TYPED_TEST(QueryTest, BuildersAndCreate) {
  using OpT = TypeParam;
  OpBuilder &b = this->builder;
  Location loc = this->loc;
  OpT withRange = OpT::create(b, loc, b.getI32Type(), this->range());
  ASSERT_TRUE(withRange);
  EXPECT_EQ(withRange.getRange(), this->range());
  EXPECT_EQ(withRange.getType(), b.getI32Type());

  ImplicitLocOpBuilder implicit(loc, b);
  // A null attribute stands for no range. It reads back as nullopt or null, and the properties
  // convert to a null attribute, not to an empty dictionary.
  OpT without = implicit.create<OpT>(TypeRange{b.getI64Type()}, VORN::ConstantRangeAttr());
  ASSERT_TRUE(without);
  EXPECT_EQ(without.getRange(), std::nullopt);
  EXPECT_FALSE(without.getRangeAttr());
  EXPECT_FALSE(without->getPropertiesAsAttribute());

  // The range arrives in the generic attribute list under its name and must still end up in the
  // property that getRangeAttr reads.
  OpT generic = OpT::create(b, loc, TypeRange{b.getI32Type()}, ValueRange{},
                            vorn::ArrayRef<NamedAttribute>{b.getNamedAttr("range", this->range())});
  ASSERT_TRUE(generic);
  EXPECT_EQ(generic.getRangeAttr(), this->range());

  typename OpT::Properties record;
  record.range = this->range();
  OpT copied = OpT::create(b, loc, TypeRange{b.getI64Type()}, ValueRange{}, record);
  ASSERT_TRUE(copied);
  EXPECT_EQ(copied.getProperties(), record);

  // Between them the four cover i32 and i64 results, with and without a range.
  for (OpT op : {withRange, without, generic, copied}) EXPECT_TRUE(succeeded(omta::verify(op)));
  // Each query is its own class.
  EXPECT_EQ(vorn::isa<LaneIdOp>(withRange.getOperation()), (std::is_same_v<OpT, LaneIdOp>));
  // The extra parentheses keep the comma in the template argument list from splitting the macro
  // argument.
  EXPECT_EQ(vorn::isa<GridDimZOp>(withRange.getOperation()), (std::is_same_v<OpT, GridDimZOp>));
}

TYPED_TEST(QueryTest, ResultTypeAndCountAreChecked) {
  using OpT = TypeParam;
  OpBuilder &b = this->builder;
  Messages messages(&this->context);
  // i16 has the wrong width, si32 the right width but a sign, and index is not a fixed-width
  // integer.
  Type bad[] = {b.getI16Type(), b.getIntegerType(32, IntegerType::Signed), b.getIndexType()};
  for (Type type : bad) EXPECT_TRUE(failed(omta::verify(OpT::create(b, this->loc, type, VORN::ConstantRangeAttr()))));
  // Both result types are valid on their own, so only the count can be at fault.
  OpT two = OpT::create(b, this->loc, TypeRange{b.getI32Type(), b.getI32Type()}, VORN::ConstantRangeAttr());
  ASSERT_TRUE(two);
  EXPECT_TRUE(failed(omta::verify(two)));
  std::string prefix = "'" + OpT::getOperationName().str() + "' op ";
  std::string mustBe = prefix + "result #0 must be 32-bit signless integer or 64-bit signless integer, but got ";
  // The exact list also shows that each failed verification reports once: three type messages,
  // then the count message without a type message beside it.
  EXPECT_THAT(messages.get(),
              ElementsAre(mustBe + "i16", mustBe + "si32", mustBe + "index", prefix + "requires one result"));
}

TYPED_TEST(QueryTest, RangeIsCarriedNotInterpreted) {
  using OpT = TypeParam;
  OpBuilder &b = this->builder;
  // An 8-bit range on a 64-bit result, with bounds the wrong way round.
  auto odd = VORN::ConstantRangeAttr::get(&this->context, 8, 100, -3);
  OpT op = OpT::create(b, this->loc, b.getI64Type(), odd);
  EXPECT_TRUE(succeeded(omta::verify(op)));
  EXPECT_EQ(op.getRange(), odd);
  op.setRange(std::nullopt);
  EXPECT_FALSE(op.getRangeAttr());
  op.setRange(odd);

  typename OpT::Adaptor adaptor(op);
  EXPECT_EQ(adaptor.getRange(), odd);
  EXPECT_TRUE(succeeded(adaptor.verify(this->loc))); // nothing is required
  // An adaptor base needs no operation: a null dictionary with default properties still answers
  // nullopt.
  typename OpT::GenericAdaptorBase base{DictionaryAttr(), typename OpT::Properties()};
  EXPECT_EQ(base.getRange(), std::nullopt);
}

TYPED_TEST(QueryTest, InherentRangeThroughTheOperation) {
  using OpT = TypeParam;
  OpBuilder &b = this->builder;
  OpT op = OpT::create(b, this->loc, b.getI32Type(), VORN::ConstantRangeAttr());
  // There are two levels of absence. The outer optional says whether the name is inherent, and the
  // attribute inside is null while that property is unset.
  std::optional<Attribute> unset = op->getInherentAttr("range");
  ASSERT_TRUE(unset.has_value());
  EXPECT_FALSE(*unset);
  EXPECT_FALSE(op->getInherentAttr("ranges").has_value());
  op->setInherentAttr(b.getStringAttr("range"), this->range());
  EXPECT_EQ(op.getRange(), this->range());
  op->setInherentAttr(b.getStringAttr("range"), b.getI32IntegerAttr(1)); // wrong kind clears
  EXPECT_FALSE(op.getRangeAttr());
  // A discardable attribute named otherwise stays in the dictionary.
  op->setAttr("range_hint", b.getUnitAttr());
  EXPECT_TRUE(op->getDiscardableAttr("range_hint"));
  EXPECT_FALSE(op.getRangeAttr());
}

// The conversions, once on one query (they are one record for all fifteen).
TEST_F(MachineryTest, QueryPropertyConversions) {
  // Also handed to the conversions below as the place where they report errors.
  Messages messages(&context);
  auto range = VORN::ConstantRangeAttr::get(&context, 64, -1, 7);
  LaneIdOp::Properties record;
  EXPECT_TRUE(succeeded(LaneIdOp::setPropertiesFromAttr(record, builder.getDictionaryAttr({}), messages)));
  EXPECT_FALSE(record.range);
  EXPECT_TRUE(succeeded(LaneIdOp::setPropertiesFromAttr(
      record, builder.getDictionaryAttr({builder.getNamedAttr("range", range)}), messages)));
  EXPECT_EQ(record.range, range);
  // A value of the wrong kind fails and leaves the record as it was, so the range set just before
  // is still there.
  EXPECT_TRUE(failed(LaneIdOp::setPropertiesFromAttr(
      record, builder.getDictionaryAttr({builder.getNamedAttr("range", builder.getI32IntegerAttr(5))}), messages)));
  EXPECT_EQ(record.range, range);
  EXPECT_EQ(LaneIdOp::getPropertiesAsAttr(&context, record),
            builder.getDictionaryAttr({builder.getNamedAttr("range", range)}));
  EXPECT_FALSE(LaneIdOp::getPropertiesAsAttr(&context, LaneIdOp::Properties()));
  EXPECT_THAT(messages.get(), ElementsAre("Invalid attribute `range` in property conversion: 5 : i32"));

  LaneIdOp::Properties same;
  same.range = range;
  EXPECT_EQ(LaneIdOp::computePropertiesHash(record), LaneIdOp::computePropertiesHash(same));
  // Hashes of different records may collide in general; this expects only that these two do not.
  EXPECT_NE(LaneIdOp::computePropertiesHash(record), LaneIdOp::computePropertiesHash(LaneIdOp::Properties()));
}

} // namespace
} // namespace probe
