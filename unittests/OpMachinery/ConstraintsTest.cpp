// SPDX-License-Identifier: Apache-2.0
// The shared type and attribute constraints: what each accepts, as one table,
// and the one message form of each kind.
#include "ProbeOps.h"

namespace probe {
namespace {

using ::testing::ElementsAre;

// One row of the table: a constraint, the text of a type and the expected answer. The text is both
// the key that makeType looks up and the name printed when the row fails.
struct TypeCase {
  const TypeConstraint *constraint;
  const char *type;
  bool accepted;
};

// Types named by their textual form, built by hand (the tests do not depend
// on the parser).
Type makeType(OMTAContext *context, vorn::StringRef text) {
  Builder b(context);
  // Wraps the vector in a plain Type, the return type of makeType. scalable has one flag per
  // dimension, and leaving it empty makes a fixed-length vector; {true} marks the single dimension
  // of the "[8]" forms.
  auto vec = [](vorn::ArrayRef<int64_t> shape, Type element, vorn::ArrayRef<bool> scalable = {}) {
    return Type(VectorType::get(shape, element, scalable));
  };
  if (text == "i1") return b.getI1Type();
  if (text == "i4") return b.getIntegerType(4);
  if (text == "i8") return b.getI8Type();
  if (text == "i16") return b.getI16Type();
  if (text == "i32") return b.getI32Type();
  if (text == "i64") return b.getI64Type();
  // Signedness is part of an integer type: the plain getters above give signless types, so i8, si8
  // and an unsigned 8-bit type are three different types to a constraint.
  if (text == "si8") return b.getIntegerType(8, IntegerType::Signed);
  if (text == "si32") return b.getIntegerType(32, IntegerType::Signed);
  if (text == "ui32") return b.getIntegerType(32, IntegerType::Unsigned);
  if (text == "index") return b.getIndexType();
  if (text == "f16") return b.getF16Type();
  if (text == "bf16") return b.getBF16Type();
  if (text == "f32") return b.getF32Type();
  if (text == "tf32") return b.getTF32Type();
  if (text == "f64") return b.getF64Type();
  if (text == "vector<8xi8>") return vec({8}, b.getI8Type());
  if (text == "vector<8xi4>") return vec({8}, b.getIntegerType(4));
  if (text == "vector<8xi16>") return vec({8}, b.getI16Type());
  if (text == "vector<8xui16>") return vec({8}, b.getIntegerType(16, IntegerType::Unsigned));
  if (text == "vector<8xsi8>") return vec({8}, b.getIntegerType(8, IntegerType::Signed));
  if (text == "vector<4xi64>") return vec({4}, b.getI64Type());
  if (text == "vector<2xi1>") return vec({2}, b.getI1Type());
  if (text == "vector<8xf16>") return vec({8}, b.getF16Type());
  if (text == "vector<8xbf16>") return vec({8}, b.getBF16Type());
  if (text == "vector<8xf32>") return vec({8}, b.getF32Type());
  if (text == "vector<8xtf32>") return vec({8}, b.getTF32Type());
  if (text == "vector<8xf64>") return vec({8}, b.getF64Type());
  if (text == "vector<1x8xf16>") return vec({1, 8}, b.getF16Type());
  if (text == "vector<1x8xi8>") return vec({1, 8}, b.getI8Type());
  if (text == "vector<[8]xf16>") return vec({8}, b.getF16Type(), {true});
  if (text == "vector<[8]xi8>") return vec({8}, b.getI8Type(), {true});
  // Address space 0 is the form printed without a number, which is also how it appears in the
  // expected message of ConstraintMessages.
  if (text == "!vorn.ptr") return VORN::VORNPointerType::get(context, 0);
  if (text == "!vorn.ptr<1>") return VORN::VORNPointerType::get(context, 1);
  if (text == "!vorn.ptr<2>") return VORN::VORNPointerType::get(context, 2);
  if (text == "!vorn.ptr<3>") return VORN::VORNPointerType::get(context, 3);
  if (text == "!vorn.ptr<4>") return VORN::VORNPointerType::get(context, 4);
  // ADD_FAILURE records the failure but does not leave the function, so the null Type below still
  // goes on to the constraint. A text needs a branch above before a row can use it.
  ADD_FAILURE() << "no such test type " << text.str();
  return Type();
}

// Many rejected rows differ from an accepted one in a single respect, so a failure points at the
// rule that broke. For kNarrowIntOrVector, "vector<8xi8>" passes, "vector<8xsi8>" fails on
// signedness alone and "vector<[8]xi8>" on being scalable alone. Rows hold the address of a
// constraint, so filling the table does not read the constraint itself. When adding a constraint,
// give it rows for width, signedness, rank and scalability where they apply.
const TypeCase kTypeCases[] = {
    {&kVORNPointerType, "!vorn.ptr", true},
    {&kVORNPointerType, "!vorn.ptr<4>", true},
    {&kVORNPointerType, "i32", false},

    {&kSignlessI32, "i32", true},
    {&kSignlessI32, "si32", false},
    {&kSignlessI32, "i64", false},

    {&kMatrixElementVector, "vector<8xi16>", true},
    {&kMatrixElementVector, "vector<8xui16>", true}, // integers of any signedness
    {&kMatrixElementVector, "vector<8xsi8>", true},
    {&kMatrixElementVector, "vector<8xf32>", true},
    {&kMatrixElementVector, "vector<8xtf32>", true},
    {&kMatrixElementVector, "vector<8xbf16>", true},
    {&kMatrixElementVector, "vector<4xi64>", false},
    {&kMatrixElementVector, "vector<8xf64>", false},
    {&kMatrixElementVector, "vector<1x8xf16>", false}, // rank 2
    {&kMatrixElementVector, "vector<[8]xf16>", false}, // scalable
    {&kMatrixElementVector, "f16", false},             // not a vector

    {&kBlockIntOrVector, "i8", true},
    {&kBlockIntOrVector, "i64", true},
    {&kBlockIntOrVector, "vector<4xi64>", true},
    {&kBlockIntOrVector, "vector<8xui16>", false}, // signless only
    {&kBlockIntOrVector, "si32", false},
    {&kBlockIntOrVector, "i1", false},
    {&kBlockIntOrVector, "vector<1x8xi8>", false},
    {&kBlockIntOrVector, "vector<8xf16>", false},

    {&kNarrowIntOrVector, "i4", true},
    {&kNarrowIntOrVector, "vector<8xi4>", true},
    {&kNarrowIntOrVector, "vector<8xi8>", true},
    {&kNarrowIntOrVector, "i16", false},
    {&kNarrowIntOrVector, "vector<8xsi8>", false},
    {&kNarrowIntOrVector, "vector<[8]xi8>", false},

    {&kHalfFloatOrVector, "bf16", true},
    {&kHalfFloatOrVector, "vector<8xf16>", true},
    {&kHalfFloatOrVector, "f32", false},
    {&kHalfFloatOrVector, "vector<1x8xf16>", false},

    {&kSignlessI32OrI64, "i32", true},
    {&kSignlessI32OrI64, "i64", true},
    {&kSignlessI32OrI64, "si32", false},
    {&kSignlessI32OrI64, "index", false},
    {&kSignlessI32OrI64, "i16", false},

    {&kI8OrVector, "i8", true},
    {&kI8OrVector, "vector<8xi8>", true},
    {&kI8OrVector, "vector<8xi16>", false},
    {&kI8OrVector, "si8", false},

    {&kGlobalOrGenericPointer, "!vorn.ptr<1>", true},
    {&kGlobalOrGenericPointer, "!vorn.ptr<4>", true},
    {&kGlobalOrGenericPointer, "!vorn.ptr", false},
    {&kGlobalOrGenericPointer, "!vorn.ptr<2>", false},
    {&kGlobalOrGenericPointer, "!vorn.ptr<3>", false},
    {&kGlobalOrGenericPointer, "i32", false},
};

TEST_F(MachineryTest, TypeConstraintsAcceptExactlyTheirTypes) {
  // EXPECT_EQ lets the loop go on after a wrong row, so one run lists every mismatch, with the
  // description and type that identify it.
  for (const TypeCase &c : kTypeCases)
    EXPECT_EQ(c.constraint->accepts(makeType(&context, c.type)), c.accepted)
        << c.constraint->description.str() << " on " << c.type;
}

TEST_F(MachineryTest, AttrConstraintsLookAtTheClassAndIntegerType) {
  Attribute i32 = builder.getI32IntegerAttr(7);
  Attribute i64 = builder.getI64IntegerAttr(7);
  Attribute ui32 = IntegerAttr::get(builder.getIntegerType(32, IntegerType::Unsigned), 7);
  Attribute flag = builder.getBoolAttr(true);
  Attribute range = VORN::ConstantRangeAttr::get(&context, 32, 0, 4);
  Attribute load = LoadCacheControlAttr::get(&context, LoadCacheControl::IR);
  Attribute store = StoreCacheControlAttr::get(&context, StoreCacheControl::USE_DEFAULT);
  struct Case {
    const AttrConstraint *constraint;
    Attribute attr;
    bool accepted;
  } cases[] = {
      {&kI32Attr, i32, true},
      {&kI32Attr, i64, false},
      {&kI32Attr, ui32, false},
      {&kI32Attr, flag, false},
      {&kI1Attr, flag, true},
      {&kI1Attr, i32, false},
      {&kConstantRangeAttr, range, true},
      {&kConstantRangeAttr, i32, false},
      {&kLoadCacheControl, load, true},
      {&kLoadCacheControl, store, false},
      {&kStoreCacheControl, store, true},
      {&kMemScope, load, false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(succeeded(c.constraint->verify(c.attr, "a", nullptr)), c.accepted)
        << c.constraint->description.str() << " on " << c.attr.str();
  // An absent attribute passes every constraint.
  for (const AttrConstraint *c : {&kI32Attr, &kMMAShape, &kAddrSpace})
    EXPECT_TRUE(succeeded(c->verify(Attribute(), "a", nullptr)));
}

TEST_F(MachineryTest, ConstraintMessages) {
  Messages messages(&context);
  // Lends its name to the two type messages and nothing more. The type, the word "result" or
  // "operand" and the index are passed in separately, so the operation's own i32 result is not
  // looked at, and operand #3 can be named although the operation was created without operands.
  auto op = LaneIdOp::create(builder, loc, builder.getI32Type(), VORN::ConstantRangeAttr());
  EXPECT_TRUE(failed(kSignlessI32OrI64.verify(op, builder.getI16Type(), "result", 0)));
  // The pointer is in address space 0, which the constraint refuses because it takes 1 and 4.
  EXPECT_TRUE(failed(kGlobalOrGenericPointer.verify(op, VORN::VORNPointerType::get(&context, 0), "operand", 3)));
  // The attribute form is given a name and a reporter but no operation, so its message has no
  // "'tazu.lane_id' op" prefix. Callers that have an operation must add that themselves.
  EXPECT_TRUE(failed(kI32Attr.verify(builder.getI64IntegerAttr(1), "tile_width", messages)));
  // An empty description ends the message at "constraint: ".
  EXPECT_TRUE(failed(kMMAShape.verify(builder.getI64IntegerAttr(1), "shape", messages)));
  // Type messages name the operation, the position and the offending type; attribute messages give
  // the attribute's name and the description, not the value found.
  EXPECT_THAT(messages.get(),
              ElementsAre("'tazu.lane_id' op result #0 must be 32-bit signless integer or 64-bit signless "
                          "integer, but got i16",
                          "'tazu.lane_id' op operand #3 must be VORN pointer in address space 1 or VORN pointer in "
                          "address space 4, but got !vorn.ptr",
                          "attribute 'tile_width' failed to satisfy constraint: 32-bit signless integer attribute",
                          "attribute 'shape' failed to satisfy constraint: "));
}

} // namespace
} // namespace probe
