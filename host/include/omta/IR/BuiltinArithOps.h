// SPDX-License-Identifier: Apache-2.0
// The builtin dialect's arithmetic, comparison, conversion and vector
// operations. Each family is one template; a member states its row of facts
// (name, summary, operand count, purity, speculatability) and nothing else.
// Their verifiers, textual forms and folds are free functions over the
// operation, written once per family (BuiltinArith.cpp).
#pragma once

#include <array>

#include "omta/IR/Builders.h"
#include "omta/IR/BuiltinFolding.h"
#include "omta/IR/OpImplementation.h"
#include "vorn/Hashing.h"

namespace omta {

// What the passes and the tools read of a builtin operation: its row.
struct BuiltinOpFacts {
  vorn::StringRef name;
  vorn::StringRef summary;
  // An example of its textual form, as the reference and hover show it.
  vorn::StringRef syntax;
  // No effect on memory: equal ones merge, unused ones go.
  bool pure;
  // Pure, and defined for any operands, so that it may run where the program
  // would not have run it (hoisted out of a loop that may not run): integer
  // division and remainder are pure but not speculatable.
  bool speculatable;
};

// Every builtin operation's row: the module, the function and the constant,
// then each family in the order of its rows.
vorn::ArrayRef<BuiltinOpFacts> getBuiltinOpFacts();
// The row of the operation named `name` (with its "builtin." prefix), or null.
const BuiltinOpFacts *lookupBuiltinOpFacts(vorn::StringRef name);

// A family member's facts: its row, and the summary its registration reports.
template <typename ConcreteOp> struct WithBuiltinFacts {
  static constexpr vorn::StringRef getOperationName() { return ConcreteOp::kFacts.name; }
  static vorn::StringRef getSummary() { return ConcreteOp::kFacts.summary; }
};

//===-- Type classes ----------------------------------------------------------===//

namespace detail {
// "int": an integer or index type; "float": f16, bf16, f32 or f64 (tf32 is a
// storage type and takes part in no arithmetic); each also as a fixed rank-1
// vector of it ("-like").
bool isFloatArithmeticType(Type type);
bool isIntLike(Type type);
bool isFloatLike(Type type);
// The number of elements of a fixed rank-1 vector; 0 for a scalar.
int64_t getVectorLength(Type type);
// `element` in the shape of `shape`: a vector of as many elements, or scalar.
Type withElementType(Type shape, Type element);
// The i1-like type of the shape of `shape`.
Type getI1Like(Type shape);
// The width an integer-like type folds at (index: 64).
unsigned getFoldWidth(Type element);
} // namespace detail

//===-- One-type arithmetic: int and float ------------------------------------===//

// The kind of a one-type arithmetic operation: operands and result share one
// int-like or float-like type.
enum class ArithKind : uint8_t {
  AddI,
  SubI,
  MulI,
  DivSI,
  DivUI,
  RemSI,
  RemUI,
  AndI,
  OrI,
  XOrI,
  ShLI,
  ShRSI,
  ShRUI,
  MinSI,
  MaxSI,
  MinUI,
  MaxUI,
  AddF,
  SubF,
  MulF,
  DivF,
  MinF,
  MaxF,
  NegF,
  Fma,
};

namespace detail {
struct ArithRow {
  BuiltinOpFacts facts;
  unsigned numOperands;
  bool isFloat;
};
// The rows, indexed by ArithKind.
inline constexpr ArithRow kArithRows[] = {
    {{"builtin.addi", "Integer addition, wrapping at the width.", "%r = builtin.addi %a, %b : i32", true, true},
     2,
     false},
    {{"builtin.subi", "Integer subtraction, wrapping at the width.", "%r = builtin.subi %a, %b : i32", true, true},
     2,
     false},
    {{"builtin.muli", "Integer multiplication, wrapping at the width.", "%r = builtin.muli %a, %b : i32", true, true},
     2,
     false},
    {{"builtin.divsi", "Signed integer division, rounding toward zero.", "%r = builtin.divsi %a, %b : i32", true,
      false},
     2,
     false},
    {{"builtin.divui", "Unsigned integer division.", "%r = builtin.divui %a, %b : i32", true, false}, 2, false},
    {{"builtin.remsi", "Signed integer remainder, of the sign of the dividend.", "%r = builtin.remsi %a, %b : i32",
      true, false},
     2,
     false},
    {{"builtin.remui", "Unsigned integer remainder.", "%r = builtin.remui %a, %b : i32", true, false}, 2, false},
    {{"builtin.andi", "Bitwise and.", "%r = builtin.andi %a, %b : i32", true, true}, 2, false},
    {{"builtin.ori", "Bitwise or.", "%r = builtin.ori %a, %b : i32", true, true}, 2, false},
    {{"builtin.xori", "Bitwise exclusive or.", "%r = builtin.xori %a, %b : i32", true, true}, 2, false},
    {{"builtin.shli", "Shift left; undefined for an amount of the width or more.", "%r = builtin.shli %a, %b : i32",
      true, true},
     2,
     false},
    {{"builtin.shrsi", "Arithmetic shift right; undefined for an amount of the width or more.",
      "%r = builtin.shrsi %a, %b : i32", true, true},
     2,
     false},
    {{"builtin.shrui", "Logical shift right; undefined for an amount of the width or more.",
      "%r = builtin.shrui %a, %b : i32", true, true},
     2,
     false},
    {{"builtin.minsi", "Signed integer minimum.", "%r = builtin.minsi %a, %b : i32", true, true}, 2, false},
    {{"builtin.maxsi", "Signed integer maximum.", "%r = builtin.maxsi %a, %b : i32", true, true}, 2, false},
    {{"builtin.minui", "Unsigned integer minimum.", "%r = builtin.minui %a, %b : i32", true, true}, 2, false},
    {{"builtin.maxui", "Unsigned integer maximum.", "%r = builtin.maxui %a, %b : i32", true, true}, 2, false},
    {{"builtin.addf", "Float addition, rounded to the type.", "%r = builtin.addf %a, %b : f32", true, true}, 2, true},
    {{"builtin.subf", "Float subtraction, rounded to the type.", "%r = builtin.subf %a, %b : f32", true, true},
     2,
     true},
    {{"builtin.mulf", "Float multiplication, rounded to the type.", "%r = builtin.mulf %a, %b : vector<8xf32>", true,
      true},
     2,
     true},
    {{"builtin.divf", "Float division, rounded to the type.", "%r = builtin.divf %a, %b : f32", true, true}, 2, true},
    {{"builtin.minf", "Float minimum: NaN when either is NaN, -0 before +0.", "%r = builtin.minf %a, %b : f32", true,
      true},
     2,
     true},
    {{"builtin.maxf", "Float maximum: NaN when either is NaN, +0 after -0.", "%r = builtin.maxf %a, %b : f32", true,
      true},
     2,
     true},
    {{"builtin.negf", "Float negation.", "%r = builtin.negf %a : f16", true, true}, 1, true},
    {{"builtin.fma", "Fused multiply-add a * b + c, rounded once.", "%r = builtin.fma %a, %b, %c : f32", true, true},
     3,
     true},
};
constexpr unsigned arithOperandCount(ArithKind kind) {
  return kind == ArithKind::NegF ? 1 : kind == ArithKind::Fma ? 3 : 2;
}

LogicalResult verifyArithOp(Operation *op, ArithKind kind);
ParseResult parseArithOp(OpAsmParser &parser, OperationState &state, ArithKind kind);
void printArithOp(Operation *op, OpAsmPrinter &printer);
// Constant operands fold to the result computed in the operation's type;
// with one constant, addi's 0 and muli's 1 fold to the other operand and
// muli's 0 to zero.
OpFoldResult foldArithOp(Operation *op, vorn::ArrayRef<Attribute> operands, ArithKind kind);
// The scalar result of `kind` on constants of the element type `type`, or
// null where it has none.
Attribute foldArithElements(ArithKind kind, Type type, vorn::ArrayRef<Attribute> operands);
} // namespace detail

template <typename ConcreteOp, ArithKind Kind> class ArithOp
    : public Op<ConcreteOp, OpTrait::ZeroRegions, OpTrait::OneResult, OpTrait::ZeroSuccessors,
                OpTrait::NOperands<detail::arithOperandCount(Kind)>::template Impl>,
      public WithBuiltinFacts<ConcreteOp> {
  using Base = Op<ConcreteOp, OpTrait::ZeroRegions, OpTrait::OneResult, OpTrait::ZeroSuccessors,
                  OpTrait::NOperands<detail::arithOperandCount(Kind)>::template Impl>;

public:
  using Base::Base;
  static constexpr ArithKind kKind = Kind;
  static constexpr const BuiltinOpFacts &kFacts = detail::kArithRows[static_cast<unsigned>(Kind)].facts;
  static vorn::ArrayRef<vorn::StringRef> getAttributeNames() { return {}; }
  // The operands must be non-null: the result takes the type of the first.
  template <typename... Values>
  requires(sizeof...(Values) == detail::arithOperandCount(Kind)) static void build(OpBuilder &, OperationState &state,
                                                                                   Values... operands) {
    if ((!operands || ...)) report_fatal_error(vorn::Twine(kFacts.name) + ": an operand is null");
    state.addOperands({operands...});
    state.addTypes(std::get<0>(std::make_tuple(operands...)).getType());
  }
  Value getLhs() { return this->getOperation()->getOperand(0); }
  Value getRhs() { return this->getOperation()->getOperand(1); }
  LogicalResult verify() { return detail::verifyArithOp(this->getOperation(), Kind); }
  OpFoldResult fold(vorn::ArrayRef<Attribute> operands) {
    return detail::foldArithOp(this->getOperation(), operands, Kind);
  }
  static ParseResult parse(OpAsmParser &parser, OperationState &state) {
    return detail::parseArithOp(parser, state, Kind);
  }
  void print(OpAsmPrinter &printer) { detail::printArithOp(this->getOperation(), printer); }
};

// A member of the family is its class (the name its messages and views
// carry) over its row.
#define OMTA_ARITH_OP(Class, Kind)                                                                                     \
  class Class : public ArithOp<Class, ArithKind::Kind> {                                                               \
  public:                                                                                                              \
    using ArithOp::ArithOp;                                                                                            \
  };
OMTA_ARITH_OP(AddIOp, AddI)
OMTA_ARITH_OP(SubIOp, SubI)
OMTA_ARITH_OP(MulIOp, MulI)
OMTA_ARITH_OP(DivSIOp, DivSI)
OMTA_ARITH_OP(DivUIOp, DivUI)
OMTA_ARITH_OP(RemSIOp, RemSI)
OMTA_ARITH_OP(RemUIOp, RemUI)
OMTA_ARITH_OP(AndIOp, AndI)
OMTA_ARITH_OP(OrIOp, OrI)
OMTA_ARITH_OP(XOrIOp, XOrI)
OMTA_ARITH_OP(ShLIOp, ShLI)
OMTA_ARITH_OP(ShRSIOp, ShRSI)
OMTA_ARITH_OP(ShRUIOp, ShRUI)
OMTA_ARITH_OP(MinSIOp, MinSI)
OMTA_ARITH_OP(MaxSIOp, MaxSI)
OMTA_ARITH_OP(MinUIOp, MinUI)
OMTA_ARITH_OP(MaxUIOp, MaxUI)
OMTA_ARITH_OP(AddFOp, AddF)
OMTA_ARITH_OP(SubFOp, SubF)
OMTA_ARITH_OP(MulFOp, MulF)
OMTA_ARITH_OP(DivFOp, DivF)
OMTA_ARITH_OP(MinFOp, MinF)
OMTA_ARITH_OP(MaxFOp, MaxF)
OMTA_ARITH_OP(NegFOp, NegF)
OMTA_ARITH_OP(FmaOp, Fma)
#undef OMTA_ARITH_OP

//===-- Operations holding one constant parameter -----------------------------===//

namespace detail {
// The parameter of an operation that holds one (a predicate, a position, an
// index list): a property named `name`, an attribute `isValid` accepts.
struct OnePropertyInfo {
  vorn::StringRef opName;
  vorn::StringRef name;
  bool (*isValid)(Attribute);
  vorn::StringRef expected; // "an i64 integer", in messages
};
LogicalResult setOnePropertyFromAttr(const OnePropertyInfo &info, Attribute &slot, Attribute attr,
                                     EmitErrorFn emitError);
Attribute getOnePropertyAsAttr(const OnePropertyInfo &info, OMTAContext *context, Attribute slot);
LogicalResult verifyOneProperty(const OnePropertyInfo &info, Operation *op, Attribute slot);
// The properties record of every operation that holds one.
struct OneProperty {
  Attribute value;
  bool operator==(const OneProperty &) const = default;
};
} // namespace detail

// What the registration model asks of an operation with properties, for one
// attribute-valued property `ConcreteOp::kProperty`.
template <typename ConcreteOp> struct WithOneProperty {
  using Properties = detail::OneProperty;
  static vorn::ArrayRef<vorn::StringRef> getAttributeNames() {
    static const vorn::StringRef names[] = {ConcreteOp::kProperty.name};
    return names;
  }
  static std::optional<Attribute> getInherentAttr(OMTAContext *, const Properties &p, vorn::StringRef name) {
    if (name != ConcreteOp::kProperty.name) return std::nullopt;
    return p.value;
  }
  static void setInherentAttr(Properties &p, vorn::StringRef name, Attribute value) {
    if (name == ConcreteOp::kProperty.name) p.value = value;
  }
  static void populateInherentAttrs(OMTAContext *context, const Properties &p, NamedAttrList &attrs) {
    if (p.value) attrs.append(StringAttr::get(context, ConcreteOp::kProperty.name), p.value);
  }
  static LogicalResult verifyInherentAttrs(OperationName, NamedAttrList &attrs, EmitErrorFn emitError) {
    Attribute value = attrs.get(ConcreteOp::kProperty.name);
    if (!value || ConcreteOp::kProperty.isValid(value)) return success();
    return emitError() << "'" << ConcreteOp::kProperty.opName << "' op property '" << ConcreteOp::kProperty.name
                       << "' must be " << ConcreteOp::kProperty.expected;
  }
  static void populateDefaultProperties(OperationName, Properties &) {}
  static LogicalResult setPropertiesFromAttr(Properties &p, Attribute attr, EmitErrorFn emitError) {
    return detail::setOnePropertyFromAttr(ConcreteOp::kProperty, p.value, attr, emitError);
  }
  static Attribute getPropertiesAsAttr(OMTAContext *context, const Properties &p) {
    return detail::getOnePropertyAsAttr(ConcreteOp::kProperty, context, p.value);
  }
  static uint64_t computePropertiesHash(const Properties &p) { return vorn::hash_combine(p.value); }
};

//===-- Comparisons -----------------------------------------------------------===//

namespace detail {
// The keywords of the predicates, in the order of their enumerations.
inline constexpr vorn::StringRef kCmpIPredicateNames[] = {"eq",  "ne",  "slt", "sle", "sgt",
                                                          "sge", "ult", "ule", "ugt", "uge"};
inline constexpr vorn::StringRef kCmpFPredicateNames[] = {"oeq", "one", "olt", "ole", "ogt", "oge", "ord",
                                                          "ueq", "une", "ult", "ule", "ugt", "uge", "uno"};
struct CmpFamily {
  bool isFloat;
  const vorn::StringRef *predicates;
  unsigned numPredicates;
  vorn::ArrayRef<vorn::StringRef> getPredicates() const { return {predicates, numPredicates}; }
};
LogicalResult verifyCmpOp(Operation *op, const CmpFamily &family, Attribute predicate);
ParseResult parseCmpOp(OpAsmParser &parser, OperationState &state, const CmpFamily &family);
void printCmpOp(Operation *op, OpAsmPrinter &printer, const CmpFamily &family, Attribute predicate);
Attribute foldCmpElements(const CmpFamily &family, unsigned predicate, Type operandType,
                          vorn::ArrayRef<Attribute> operands);
OpFoldResult foldCmpOp(Operation *op, const CmpFamily &family, Attribute predicate, vorn::ArrayRef<Attribute> operands);
bool isPredicateAttr(Attribute attr);
} // namespace detail

template <typename ConcreteOp, typename Predicate> class CmpOp
    : public Op<ConcreteOp, OpTrait::ZeroRegions, OpTrait::OneResult, OpTrait::ZeroSuccessors,
                OpTrait::NOperands<2>::Impl>,
      public WithBuiltinFacts<ConcreteOp>,
      public WithOneProperty<ConcreteOp> {
  using Base =
      Op<ConcreteOp, OpTrait::ZeroRegions, OpTrait::OneResult, OpTrait::ZeroSuccessors, OpTrait::NOperands<2>::Impl>;

public:
  using Base::Base;
  using Properties = detail::OneProperty;
  using WithOneProperty<ConcreteOp>::getAttributeNames;
  static void build(OpBuilder &builder, OperationState &state, Predicate predicate, Value lhs, Value rhs) {
    if (!lhs || !rhs) report_fatal_error(vorn::Twine(ConcreteOp::kFacts.name) + ": an operand is null");
    state.addOperands({lhs, rhs});
    state.getOrAddProperties<Properties>().value =
        builder.getIntegerAttr(builder.getI64Type(), static_cast<int64_t>(predicate));
    state.addTypes(detail::getI1Like(lhs.getType()));
  }
  // The predicate; a record without a valid one (unverified IR) reads as the first.
  Predicate getPredicate() {
    auto attr = vorn::dyn_cast_or_null<IntegerAttr>(props().value);
    return attr && detail::isPredicateAttr(attr) && attr.getInt() < int64_t(ConcreteOp::kFamily.numPredicates)
               ? static_cast<Predicate>(attr.getInt())
               : Predicate{};
  }
  Value getLhs() { return this->getOperation()->getOperand(0); }
  Value getRhs() { return this->getOperation()->getOperand(1); }
  LogicalResult verify() { return detail::verifyCmpOp(this->getOperation(), ConcreteOp::kFamily, props().value); }
  OpFoldResult fold(vorn::ArrayRef<Attribute> operands) {
    return detail::foldCmpOp(this->getOperation(), ConcreteOp::kFamily, props().value, operands);
  }
  static ParseResult parse(OpAsmParser &parser, OperationState &state) {
    return detail::parseCmpOp(parser, state, ConcreteOp::kFamily);
  }
  void print(OpAsmPrinter &printer) {
    detail::printCmpOp(this->getOperation(), printer, ConcreteOp::kFamily, props().value);
  }

private:
  Properties &props() { return *this->getOperation()->getPropertiesStorage().template as<Properties>(); }
};

class CmpIOp : public CmpOp<CmpIOp, fold::CmpIPredicate> {
public:
  using CmpOp::CmpOp;
  static constexpr BuiltinOpFacts kFacts{"builtin.cmpi", "Compares two int-like values; an i1-like result.",
                                         "%c = builtin.cmpi slt, %a, %b : i32", true, true};
  static constexpr detail::CmpFamily kFamily{false, detail::kCmpIPredicateNames, 10};
  static constexpr detail::OnePropertyInfo kProperty{kFacts.name, "predicate", &detail::isPredicateAttr,
                                                     "an i64 integer naming a predicate"};
};

class CmpFOp : public CmpOp<CmpFOp, fold::CmpFPredicate> {
public:
  using CmpOp::CmpOp;
  static constexpr BuiltinOpFacts kFacts{"builtin.cmpf", "Compares two float-like values; an i1-like result.",
                                         "%c = builtin.cmpf olt, %a, %b : f32", true, true};
  static constexpr detail::CmpFamily kFamily{true, detail::kCmpFPredicateNames, 14};
  static constexpr detail::OnePropertyInfo kProperty{kFacts.name, "predicate", &detail::isPredicateAttr,
                                                     "an i64 integer naming a predicate"};
};

//===-- select ----------------------------------------------------------------===//

class SelectOp : public Op<SelectOp, OpTrait::ZeroRegions, OpTrait::OneResult, OpTrait::ZeroSuccessors,
                           OpTrait::NOperands<3>::Impl>,
                 public WithBuiltinFacts<SelectOp> {
public:
  using Op::Op;
  static constexpr BuiltinOpFacts kFacts{"builtin.select",
                                         "Chooses the second operand where the condition holds, else the third.",
                                         "%r = builtin.select %c, %a, %b : vector<8xf32>", true, true};
  static vorn::ArrayRef<vorn::StringRef> getAttributeNames() { return {}; }
  static void build(OpBuilder &builder, OperationState &state, Value condition, Value trueValue, Value falseValue);
  Value getCondition() { return getOperation()->getOperand(0); }
  Value getTrueValue() { return getOperation()->getOperand(1); }
  Value getFalseValue() { return getOperation()->getOperand(2); }
  LogicalResult verify();
  OpFoldResult fold(vorn::ArrayRef<Attribute> operands);
  static ParseResult parse(OpAsmParser &parser, OperationState &state);
  void print(OpAsmPrinter &printer);
};

//===-- Conversions -----------------------------------------------------------===//

enum class CastKind : uint8_t { ExtSI, ExtUI, TruncI, SIToFP, UIToFP, FPToSI, FPToUI, FPExt, FPTrunc, Bitcast };

namespace detail {
struct CastRow {
  BuiltinOpFacts facts;
};
inline constexpr CastRow kCastRows[] = {
    {{"builtin.extsi", "Sign-extends an int-like value to a wider one.", "%r = builtin.extsi %a : i16 to i32", true,
      true}},
    {{"builtin.extui", "Zero-extends an int-like value to a wider one.", "%r = builtin.extui %a : i16 to i32", true,
      true}},
    {{"builtin.trunci", "Keeps the low bits of an int-like value in a narrower one.",
      "%r = builtin.trunci %a : i32 to i16", true, true}},
    {{"builtin.sitofp", "Converts a signed int-like value to the nearest float.", "%r = builtin.sitofp %a : i32 to f32",
      true, true}},
    {{"builtin.uitofp", "Converts an unsigned int-like value to the nearest float.",
      "%r = builtin.uitofp %a : i32 to f32", true, true}},
    {{"builtin.fptosi", "Converts a float-like value to a signed int, toward zero.",
      "%r = builtin.fptosi %a : f32 to i32", true, true}},
    {{"builtin.fptoui", "Converts a float-like value to an unsigned int, toward zero.",
      "%r = builtin.fptoui %a : f32 to i32", true, true}},
    {{"builtin.fpext", "Extends a float-like value to a wider float, exactly.",
      "%r = builtin.fpext %a : vector<8xf16> to vector<8xf32>", true, true}},
    {{"builtin.fptrunc", "Rounds a float-like value to a narrower float.",
      "%r = builtin.fptrunc %a : vector<8xf32> to vector<8xf16>", true, true}},
    {{"builtin.bitcast", "Reinterprets the bits of a value as another type of the same width.",
      "%r = builtin.bitcast %a : vector<8xi16> to vector<8xf16>", true, true}},
};
LogicalResult verifyCastOp(Operation *op, CastKind kind);
ParseResult parseCastOp(OpAsmParser &parser, OperationState &state);
void printCastOp(Operation *op, OpAsmPrinter &printer);
Attribute foldCastElements(CastKind kind, Type from, Type to, Attribute operand);
OpFoldResult foldCastOp(Operation *op, CastKind kind, vorn::ArrayRef<Attribute> operands);
} // namespace detail

template <typename ConcreteOp, CastKind Kind> class CastOp
    : public Op<ConcreteOp, OpTrait::ZeroRegions, OpTrait::OneResult, OpTrait::ZeroSuccessors, OpTrait::OneOperand>,
      public WithBuiltinFacts<ConcreteOp> {
  using Base = Op<ConcreteOp, OpTrait::ZeroRegions, OpTrait::OneResult, OpTrait::ZeroSuccessors, OpTrait::OneOperand>;

public:
  using Base::Base;
  static constexpr CastKind kKind = Kind;
  static constexpr const BuiltinOpFacts &kFacts = detail::kCastRows[static_cast<unsigned>(Kind)].facts;
  static vorn::ArrayRef<vorn::StringRef> getAttributeNames() { return {}; }
  static void build(OpBuilder &, OperationState &state, Value input, Type resultType) {
    if (!input || !resultType) report_fatal_error(vorn::Twine(kFacts.name) + ": an operand or the type is null");
    state.addOperands(input);
    state.addTypes(resultType);
  }
  Value getIn() { return this->getOperation()->getOperand(0); }
  LogicalResult verify() { return detail::verifyCastOp(this->getOperation(), Kind); }
  OpFoldResult fold(vorn::ArrayRef<Attribute> operands) {
    return detail::foldCastOp(this->getOperation(), Kind, operands);
  }
  static ParseResult parse(OpAsmParser &parser, OperationState &state) { return detail::parseCastOp(parser, state); }
  void print(OpAsmPrinter &printer) { detail::printCastOp(this->getOperation(), printer); }
};

#define OMTA_CAST_OP(Class, Kind)                                                                                      \
  class Class : public CastOp<Class, CastKind::Kind> {                                                                 \
  public:                                                                                                              \
    using CastOp::CastOp;                                                                                              \
  };
OMTA_CAST_OP(ExtSIOp, ExtSI)
OMTA_CAST_OP(ExtUIOp, ExtUI)
OMTA_CAST_OP(TruncIOp, TruncI)
OMTA_CAST_OP(SIToFPOp, SIToFP)
OMTA_CAST_OP(UIToFPOp, UIToFP)
OMTA_CAST_OP(FPToSIOp, FPToSI)
OMTA_CAST_OP(FPToUIOp, FPToUI)
OMTA_CAST_OP(FPExtOp, FPExt)
OMTA_CAST_OP(FPTruncOp, FPTrunc)
OMTA_CAST_OP(BitcastOp, Bitcast)
#undef OMTA_CAST_OP

//===-- Vector operations -----------------------------------------------------===//

// `%v = builtin.splat %s : vector<8xf32>`: every element is `%s`.
class SplatOp
    : public Op<SplatOp, OpTrait::ZeroRegions, OpTrait::OneResult, OpTrait::ZeroSuccessors, OpTrait::OneOperand>,
      public WithBuiltinFacts<SplatOp> {
public:
  using Op::Op;
  static constexpr BuiltinOpFacts kFacts{"builtin.splat", "A vector whose every element is the operand.",
                                         "%v = builtin.splat %s : vector<8xf32>", true, true};
  static vorn::ArrayRef<vorn::StringRef> getAttributeNames() { return {}; }
  static void build(OpBuilder &builder, OperationState &state, Value element, VectorType type);
  Value getInput() { return getOperation()->getOperand(0); }
  LogicalResult verify();
  static ParseResult parse(OpAsmParser &parser, OperationState &state);
  void print(OpAsmPrinter &printer);
};

namespace detail {
bool isPositionAttr(Attribute attr);
bool isIndexListAttr(Attribute attr);
} // namespace detail

// `%e = builtin.extract %v[3] : vector<8xf32>`: the element at a constant
// position.
class ExtractOp
    : public Op<ExtractOp, OpTrait::ZeroRegions, OpTrait::OneResult, OpTrait::ZeroSuccessors, OpTrait::OneOperand>,
      public WithBuiltinFacts<ExtractOp>,
      public WithOneProperty<ExtractOp> {
public:
  using Op::Op;
  using Properties = detail::OneProperty;
  using WithOneProperty::getAttributeNames;
  static constexpr BuiltinOpFacts kFacts{"builtin.extract", "The element of a vector at a constant position.",
                                         "%e = builtin.extract %v[3] : vector<8xf32>", true, true};
  static constexpr detail::OnePropertyInfo kProperty{kFacts.name, "position", &detail::isPositionAttr,
                                                     "a non-negative i64 integer"};
  static void build(OpBuilder &builder, OperationState &state, Value vector, int64_t position);
  Value getVector() { return getOperation()->getOperand(0); }
  int64_t getPosition();
  LogicalResult verify();
  OpFoldResult fold(vorn::ArrayRef<Attribute> operands);
  static ParseResult parse(OpAsmParser &parser, OperationState &state);
  void print(OpAsmPrinter &printer);
};

// `%w = builtin.insert %e, %v[3] : vector<8xf32>`: the vector with the
// element at a constant position replaced.
class InsertOp : public Op<InsertOp, OpTrait::ZeroRegions, OpTrait::OneResult, OpTrait::ZeroSuccessors,
                           OpTrait::NOperands<2>::Impl>,
                 public WithBuiltinFacts<InsertOp>,
                 public WithOneProperty<InsertOp> {
public:
  using Op::Op;
  using Properties = detail::OneProperty;
  using WithOneProperty::getAttributeNames;
  static constexpr BuiltinOpFacts kFacts{"builtin.insert",
                                         "The vector with its element at a constant position replaced.",
                                         "%w = builtin.insert %e, %v[3] : vector<8xf32>", true, true};
  static constexpr detail::OnePropertyInfo kProperty{kFacts.name, "position", &detail::isPositionAttr,
                                                     "a non-negative i64 integer"};
  static void build(OpBuilder &builder, OperationState &state, Value element, Value vector, int64_t position);
  Value getElement() { return getOperation()->getOperand(0); }
  Value getVector() { return getOperation()->getOperand(1); }
  int64_t getPosition();
  LogicalResult verify();
  static ParseResult parse(OpAsmParser &parser, OperationState &state);
  void print(OpAsmPrinter &printer);
};

// `%w = builtin.shuffle %a, %b [0, 1, 8, 9] : vector<8xi16>, vector<8xi16>`:
// the elements of the two vectors taken one after the other, picked by a
// constant list of indices; the result has as many elements as the list.
class ShuffleOp : public Op<ShuffleOp, OpTrait::ZeroRegions, OpTrait::OneResult, OpTrait::ZeroSuccessors,
                            OpTrait::NOperands<2>::Impl>,
                  public WithBuiltinFacts<ShuffleOp>,
                  public WithOneProperty<ShuffleOp> {
public:
  using Op::Op;
  using Properties = detail::OneProperty;
  using WithOneProperty::getAttributeNames;
  static constexpr BuiltinOpFacts kFacts{
      "builtin.shuffle", "Elements of two vectors picked by a constant list of indices.",
      "%w = builtin.shuffle %a, %b [0, 1, 8, 9] : vector<8xi16>, vector<8xi16>", true, true};
  static constexpr detail::OnePropertyInfo kProperty{kFacts.name, "indices", &detail::isIndexListAttr,
                                                     "an array of non-negative i64 integers"};
  static void build(OpBuilder &builder, OperationState &state, Value lhs, Value rhs, vorn::ArrayRef<int64_t> indices);
  Value getLhs() { return getOperation()->getOperand(0); }
  Value getRhs() { return getOperation()->getOperand(1); }
  vorn::SmallVector<int64_t, 8> getIndices();
  LogicalResult verify();
  static ParseResult parse(OpAsmParser &parser, OperationState &state);
  void print(OpAsmPrinter &printer);
};

} // namespace omta
