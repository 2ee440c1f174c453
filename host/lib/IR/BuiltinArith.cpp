// SPDX-License-Identifier: Apache-2.0
// The builtin arithmetic, comparison, conversion and vector operations: what
// each family shares, written once.
#include <algorithm>
#include <cmath>

#include "omta/IR/BuiltinDialect.h"

namespace omta {

//===-- Type classes ----------------------------------------------------------===//

namespace detail {

// Verifies, parses, prints and folds the arithmetic, comparison, cast and vector operations.
// Shared helpers sort types into int-like and float-like, where a fixed rank-1 vector counts by
// its element, and the families are told apart by a kind or a family record. Parsers store
// operands, properties and result types in an OperationState and leave most type rules to the
// verifiers. Folders work on scalar constants and give a null result when they cannot fold.
// Extract, insert, shuffle and comparisons keep their position, index list or predicate in a
// single attribute property with common checks.
bool isFloatArithmeticType(Type type) { return type.isF16() || type.isBF16() || type.isF32() || type.isF64(); }

// A fixed rank-1 vector, else null.
static VectorType getFixedVector(Type type) {
  auto vector = vorn::dyn_cast<VectorType>(type);
  // An empty list of scalable flags counts as fixed. When there are flags, the first is enough,
  // because the rank is known to be 1 by then.
  if (!vector || vector.getRank() != 1 || (!vector.getScalableDims().empty() && vector.getScalableDims()[0]))
    return VectorType();
  return vector;
}

// A scalar is its own element. A vector of another rank or a scalable one gives a null type, which
// makes isIntLike and isFloatLike reject it.
static Type elementOfLike(Type type) {
  if (vorn::isa<VectorType>(type)) {
    VectorType vector = getFixedVector(type);
    return vector ? vector.getElementType() : Type();
  }
  return type;
}

bool isIntLike(Type type) {
  Type element = elementOfLike(type);
  return element && element.isIntOrIndex();
}

bool isFloatLike(Type type) {
  Type element = elementOfLike(type);
  return element && isFloatArithmeticType(element);
}

// Zero stands for "not a fixed rank-1 vector" and is what a scalar gives too, so callers that must
// tell scalars from unsupported vectors need a further test.
int64_t getVectorLength(Type type) {
  VectorType vector = getFixedVector(type);
  return vector ? vector.getShape()[0] : 0;
}

// Keeps the shape and swaps the element: vector<4xf32> with i1 gives vector<4xi1>, and plain f32
// with i1 gives i1. A vector that getVectorLength does not accept also gives the bare element.
Type withElementType(Type shape, Type element) {
  int64_t length = getVectorLength(shape);
  return length ? Type(VectorType::get({length}, element)) : element;
}

Type getI1Like(Type shape) { return withElementType(shape, IntegerType::get(shape.getContext(), 1)); }

// Index folds at 64 bits, matching the width its attributes are stored with. Any other type that
// is not an integer gets 64 as well, so callers check the type themselves.
unsigned getFoldWidth(Type element) {
  if (auto integer = vorn::dyn_cast<IntegerType>(element)) return integer.getWidth();
  return 64;
}

// The constant at `i` when it is a scalar of `type` (as folding is handed it).
template <typename AttrT> static AttrT constantOf(vorn::ArrayRef<Attribute> operands, size_t i, Type type) {
  auto attr = i < operands.size() ? vorn::dyn_cast_or_null<AttrT>(operands[i]) : AttrT();
  // The type has to match exactly, so an i32 constant is not taken for an i64 operand. A missing,
  // null or differently typed entry gives a null attribute, which the folders read as "not
  // constant".
  return attr && attr.getType() == type ? attr : AttrT();
}

// "lhs, rhs, ... attr-dict : type", the form of the one-type operations.
static ParseResult parseSameTypeOperands(OpAsmParser &parser, OperationState &state, unsigned count, Type &type) {
  vorn::SmallVector<OpAsmParser::UnresolvedOperand, 4> operands;
  SMLoc operandsLoc = parser.getCurrentLocation();
  // A ParseResult converts to true on failure, so the chain stops at the first part that fails,
  // with the error already reported by the parser.
  if (parser.parseOperandList(operands) || parser.parseOptionalAttrDict(state.attributes) ||
      parser.parseColonType(type))
    return failure();
  // The location was taken before the list, so a wrong count is reported where the operands begin
  // and not after the type.
  if (operands.size() != count)
    return parser.emitError(operandsLoc) << "expected " << count << " operands, but found " << operands.size();
  // The one written type is repeated for each operand: a count of 3 and f32 resolve the operands
  // as f32, f32, f32.
  vorn::SmallVector<Type, 4> types(count, type);
  return parser.resolveOperands(operands, TypeRange(vorn::ArrayRef<Type>(types)), operandsLoc, state.operands);
}

static void printOperandsAttrsAndType(Operation *op, OpAsmPrinter &printer, Type type) {
  printer << " ";
  printer.printOperands(op->getOperands());
  printer.printOptionalAttrDict(op->getAttrDictionary().getValue());
  printer << " : " << type;
}

//===-- One-type arithmetic ---------------------------------------------------===//

LogicalResult verifyArithOp(Operation *op, ArithKind kind) {
  Type type = op->getResult(0).getType();
  // The enum value is the index into kArithRows, so the table has to keep the order of ArithKind.
  if (kArithRows[static_cast<unsigned>(kind)].isFloat) {
    if (!isFloatLike(type))
      return op->emitOpError() << "requires a float type (f16, bf16, f32 or f64) or a vector of one, but got " << type;
  } else if (!isIntLike(type)) {
    return op->emitOpError() << "requires an integer or index type, but got " << type;
  }
  // Comparing with the result type is enough: that type was classified above, so equal operands
  // need no class check of their own.
  for (unsigned i = 0; i < op->getNumOperands(); ++i)
    if (op->getOperand(i).getType() != type)
      return op->emitOpError() << "operand #" << i << " has type " << op->getOperand(i).getType()
                               << " but the result has type " << type;
  return success();
}

ParseResult parseArithOp(OpAsmParser &parser, OperationState &state, ArithKind kind) {
  Type type;
  if (parseSameTypeOperands(parser, state, arithOperandCount(kind), type)) return failure();
  // The written type serves as the result type too. Whether it suits the kind, say a float type on
  // an integer addition, is left to verifyArithOp.
  state.addTypes(type);
  return success();
}

void printArithOp(Operation *op, OpAsmPrinter &printer) {
  printOperandsAttrsAndType(op, printer, op->getResult(0).getType());
}

// Folds one scalar, with `type` as the element type. Null means not folded, whether an operand is
// no constant, the type does not fit or the helper declines.
Attribute foldArithElements(ArithKind kind, Type type, vorn::ArrayRef<Attribute> operands) {
  const ArithRow &row = kArithRows[static_cast<unsigned>(kind)];
  if (row.isFloat) {
    auto format = vorn::dyn_cast<FloatType>(type);
    if (!format || !isFloatArithmeticType(type)) return Attribute();
    // Three slots are enough for the widest case here, Fma; a kind with fewer operands leaves the
    // rest at zero, unread.
    double values[3] = {};
    for (unsigned i = 0; i < row.numOperands; ++i) {
      FloatAttr attr = constantOf<FloatAttr>(operands, i, type);
      if (!attr) return Attribute();
      values[i] = attr.getValueAsDouble();
    }
    const FloatFormat &f = format.getFormat();
    if (kind == ArithKind::NegF) return FloatAttr::get(type, -values[0]);
    if (kind == ArithKind::Fma) return FloatAttr::get(type, fold::fma(values[0], values[1], values[2], f));
    // Subtracting AddF maps the float kinds to FloatBinary starting from 0, so both enums must
    // list the binary float operations in the same order. NegF and Fma are handled before this and
    // do not reach it.
    auto binary = static_cast<fold::FloatBinary>(static_cast<unsigned>(kind) - static_cast<unsigned>(ArithKind::AddF));
    return FloatAttr::get(type, fold::floatBinary(binary, values[0], values[1], f));
  }
  if (!type.isIntOrIndex()) return Attribute();
  IntegerAttr lhs = constantOf<IntegerAttr>(operands, 0, type), rhs = constantOf<IntegerAttr>(operands, 1, type);
  if (!lhs || !rhs) return Attribute();
  // The integer kinds are cast directly, so they have to carry the same numbers as
  // fold::IntBinary.
  auto binary = static_cast<fold::IntBinary>(static_cast<unsigned>(kind));
  std::optional<uint64_t> bits =
      fold::intBinary(binary, lhs.getValue().getZExtValue(), rhs.getValue().getZExtValue(), getFoldWidth(type));
  // The helper may give no value, and then the operation is left in place. Otherwise
  // IntegerAttr::get masks the 64 bits to the type's width.
  return bits ? IntegerAttr::get(type, vorn::APInt(64, *bits)) : Attribute();
}

OpFoldResult foldArithOp(Operation *op, vorn::ArrayRef<Attribute> operands, ArithKind kind) {
  Type type = op->getResult(0).getType();
  if (Attribute folded = foldArithElements(kind, type, operands)) return folded;
  // The identities below hold for integers but not for floats: -0.0 + 0.0 is +0.0, and NaN times
  // zero is NaN.
  if (kind != ArithKind::AddI && kind != ArithKind::MulI) return OpFoldResult();
  // Constants come second after canonicalization, but either side counts.
  for (size_t i = 0; i < 2; ++i) {
    IntegerAttr known = constantOf<IntegerAttr>(operands, i, type);
    if (!known) continue;
    uint64_t bits = known.getValue().getZExtValue();
    // Index 1 - i is the opposite operand, for a constant at 0 as well as at 1. This works because
    // addition and multiplication commute.
    Value other = op->getOperand(1 - static_cast<unsigned>(i));
    if (kind == ArithKind::AddI && bits == 0) return other;
    if (kind == ArithKind::MulI && bits == 1) return other;
    // x * 0 gives back the zero constant itself, while x + 0 and x * 1 give back the existing
    // value x.
    if (kind == ArithKind::MulI && bits == 0) return known;
  }
  return OpFoldResult();
}

//===-- One property ----------------------------------------------------------===//

static bool isI64(Attribute attr) {
  auto integer = vorn::dyn_cast_or_null<IntegerAttr>(attr);
  // The type must be exactly signless i64, so an index or i32 attribute with the same number is
  // refused.
  return integer && integer.getType().isSignlessInteger(64);
}

bool isPredicateAttr(Attribute attr) { return isI64(attr) && vorn::cast<IntegerAttr>(attr).getInt() >= 0; }
bool isPositionAttr(Attribute attr) { return isI64(attr) && vorn::cast<IntegerAttr>(attr).getInt() >= 0; }
bool isIndexListAttr(Attribute attr) {
  auto array = vorn::dyn_cast_or_null<ArrayAttr>(attr);
  // An empty array passes, as all_of holds for no elements. ShuffleOp::verify rejects the empty
  // list separately.
  return array && std::all_of(array.begin(), array.end(), [](Attribute index) { return isPositionAttr(index); });
}

LogicalResult setOnePropertyFromAttr(const OnePropertyInfo &info, Attribute &slot, Attribute attr,
                                     EmitErrorFn emitError) {
  // The slot is emptied first, so an old value does not survive. A null attribute means no
  // property and succeeds, as does an empty dictionary; verifyOneProperty is what insists on a
  // value.
  slot = Attribute();
  if (!attr) return success();
  auto dict = vorn::dyn_cast<DictionaryAttr>(attr);
  if (!dict) return emitError() << "expected a dictionary of the properties of '" << info.opName << "'";
  for (const NamedAttribute &entry : dict) {
    // Any name but the one in `info` is an error, so an unknown property is reported and not
    // silently dropped.
    if (entry.getNameStr() != info.name)
      return emitError() << "'" << info.opName << "' op has no property '" << entry.getNameStr() << "'";
    if (!info.isValid(entry.getValue()))
      return emitError() << "'" << info.opName << "' op property '" << info.name << "' must be " << info.expected;
    slot = entry.getValue();
  }
  return success();
}

Attribute getOnePropertyAsAttr(const OnePropertyInfo &info, OMTAContext *context, Attribute slot) {
  // An unset slot becomes a null attribute, which setOnePropertyFromAttr accepts, so the unset
  // state survives a round trip.
  if (!slot) return Attribute();
  NamedAttribute entry(StringAttr::get(context, info.name), slot);
  return DictionaryAttr::get(context, vorn::ArrayRef<NamedAttribute>(entry));
}

LogicalResult verifyOneProperty(const OnePropertyInfo &info, Operation *op, Attribute slot) {
  if (!slot) return op->emitOpError() << "requires property '" << info.name << "'";
  if (!info.isValid(slot)) return op->emitOpError() << "property '" << info.name << "' must be " << info.expected;
  return success();
}

//===-- Comparisons -----------------------------------------------------------===//

static const OnePropertyInfo &predicateInfo(const CmpFamily &family) {
  return family.isFloat ? CmpFOp::kProperty : CmpIOp::kProperty;
}

LogicalResult verifyCmpOp(Operation *op, const CmpFamily &family, Attribute predicate) {
  // Has to come first: a missing or malformed predicate ends here, before the casts to IntegerAttr
  // below.
  if (failed(verifyOneProperty(predicateInfo(family), op, predicate))) return failure();
  // Predicates are numbered from 0, so with ten of them 9 is the last one accepted.
  if (vorn::cast<IntegerAttr>(predicate).getInt() >= int64_t(family.numPredicates))
    return op->emitOpError() << "has no predicate numbered " << vorn::cast<IntegerAttr>(predicate).getInt();
  Type type = op->getOperand(0).getType();
  if (family.isFloat ? !isFloatLike(type) : !isIntLike(type))
    return op->emitOpError() << "requires " << (family.isFloat ? "float-like" : "int-like") << " operands, but got "
                             << type;
  if (op->getOperand(1).getType() != type)
    return op->emitOpError() << "operand #1 has type " << op->getOperand(1).getType() << " but operand #0 has type "
                             << type;
  // The result follows the operand shape: i32 operands need an i1 result, and vector<8xi32>
  // operands need vector<8xi1>.
  Type expected = getI1Like(type);
  if (op->getResult(0).getType() != expected)
    return op->emitOpError() << "result has type " << op->getResult(0).getType() << " but must be " << expected;
  return success();
}

ParseResult parseCmpOp(OpAsmParser &parser, OperationState &state, const CmpFamily &family) {
  // Remembered before the keyword is consumed, so that an unknown predicate is reported at the
  // keyword itself.
  SMLoc keywordLoc = parser.getCurrentLocation();
  vorn::StringRef keyword;
  if (parser.parseKeyword(&keyword) || parser.parseComma()) return failure();
  auto names = family.getPredicates();
  auto it = std::find(names.begin(), names.end(), keyword);
  if (it == names.end()) {
    InFlightDiagnostic diag = parser.emitError(keywordLoc) << "unknown predicate '" << keyword << "'; expected one of";
    for (vorn::StringRef name : names) diag << " " << name;
    return diag;
  }
  Type type;
  if (parseSameTypeOperands(parser, state, 2, type)) return failure();
  OMTAContext *context = parser.getContext();
  state.getOrAddProperties<OneProperty>().value =
      IntegerAttr::get(IntegerType::get(context, 64), static_cast<int64_t>(it - names.begin()));
  state.addTypes(getI1Like(type));
  return success();
}

void printCmpOp(Operation *op, OpAsmPrinter &printer, const CmpFamily &family, Attribute predicate) {
  // Indexes the table without a check, so the predicate must be present and in range, as
  // verifyCmpOp requires.
  printer << " " << family.predicates[vorn::cast<IntegerAttr>(predicate).getInt()] << ",";
  printOperandsAttrsAndType(op, printer, op->getOperand(0).getType());
}

// Both constants must have the operand type `type`, while the result is an i1 whatever that type
// is. The caller has already checked that the predicate number is in range.
Attribute foldCmpElements(const CmpFamily &family, unsigned predicate, Type type, vorn::ArrayRef<Attribute> operands) {
  Type i1 = IntegerType::get(type.getContext(), 1);
  if (family.isFloat) {
    FloatAttr lhs = constantOf<FloatAttr>(operands, 0, type), rhs = constantOf<FloatAttr>(operands, 1, type);
    if (!lhs || !rhs) return Attribute();
    bool result =
        fold::cmpf(static_cast<fold::CmpFPredicate>(predicate), lhs.getValueAsDouble(), rhs.getValueAsDouble());
    return IntegerAttr::get(i1, result ? 1 : 0);
  }
  IntegerAttr lhs = constantOf<IntegerAttr>(operands, 0, type), rhs = constantOf<IntegerAttr>(operands, 1, type);
  if (!lhs || !rhs) return Attribute();
  // The operands go in as zero-extended bits together with their width, from which the helper can
  // recover a sign: 0xFF at width 8 is 255 or -1 depending on the predicate.
  bool result = fold::cmpi(static_cast<fold::CmpIPredicate>(predicate), lhs.getValue().getZExtValue(),
                           rhs.getValue().getZExtValue(), getFoldWidth(type));
  return IntegerAttr::get(i1, result ? 1 : 0);
}

OpFoldResult foldCmpOp(Operation *op, const CmpFamily &family, Attribute predicate,
                       vorn::ArrayRef<Attribute> operands) {
  auto attr = vorn::dyn_cast_or_null<IntegerAttr>(predicate);
  // The range is tested again because the number is about to be cast to a predicate enum; a bad
  // one leaves the operation unfolded.
  if (!attr || attr.getInt() < 0 || attr.getInt() >= int64_t(family.numPredicates)) return OpFoldResult();
  Type type = op->getOperand(0).getType();
  if (vorn::isa<VectorType>(type)) return OpFoldResult();
  return foldCmpElements(family, static_cast<unsigned>(attr.getInt()), type, operands);
}

} // namespace detail

//===-- select ----------------------------------------------------------------===//

void SelectOp::build(OpBuilder &, OperationState &state, Value condition, Value trueValue, Value falseValue) {
  if (!condition || !trueValue || !falseValue) report_fatal_error("builtin.select: an operand is null");
  state.addOperands({condition, trueValue, falseValue});
  // The result type comes from the true value alone. A false value of another type is accepted
  // here and reported by verify.
  state.addTypes(trueValue.getType());
}

LogicalResult SelectOp::verify() {
  Operation *op = getOperation();
  Type type = op->getResult(0).getType();
  // Starts at 1 because operand 0 is the condition, whose type follows a rule of its own below.
  for (unsigned i = 1; i < 3; ++i)
    if (op->getOperand(i).getType() != type)
      return emitOpError() << "operand #" << i << " has type " << op->getOperand(i).getType()
                           << " but the result has type " << type;
  Type condition = getCondition().getType();
  // For vector<4xf32> values both i1, choosing a whole vector, and vector<4xi1> are accepted. For
  // scalars the two tests come to the same thing.
  if (!condition.isSignlessInteger(1) && condition != detail::getI1Like(type))
    return emitOpError() << "requires an i1 condition or an i1 vector of the operands' length, but got " << condition;
  return success();
}

OpFoldResult SelectOp::fold(vorn::ArrayRef<Attribute> operands) {
  // With the same value on both sides the condition does not matter, so this folds even when the
  // condition is unknown or a vector.
  if (getTrueValue() == getFalseValue()) return getTrueValue();
  auto condition = operands.empty() ? IntegerAttr() : vorn::dyn_cast_or_null<IntegerAttr>(operands[0]);
  // Only a scalar i1 constant decides the choice; with any other condition the operation stays.
  if (!condition || !condition.getType().isSignlessInteger(1)) return OpFoldResult();
  return condition.getValue().isZero() ? getFalseValue() : getTrueValue();
}

// condition "," true "," false attr-dict ":" type; the condition takes the
// type of its definition.
ParseResult SelectOp::parse(OpAsmParser &parser, OperationState &state) {
  vorn::SmallVector<OpAsmParser::UnresolvedOperand, 4> operands;
  SMLoc operandsLoc = parser.getCurrentLocation();
  Type type;
  if (parser.parseOperandList(operands) || parser.parseOptionalAttrDict(state.attributes) ||
      parser.parseColonType(type))
    return failure();
  if (operands.size() != 3)
    return parser.emitError(operandsLoc) << "expected 3 operands, but found " << operands.size();
  // The condition's type is not written in the text, since it may be i1 or a vector of i1. It
  // therefore has to come from the definition, while the two values take the written type.
  if (parser.resolveOperandOfDefinedType(operands[0], state.operands) ||
      parser.resolveOperand(operands[1], type, state.operands) ||
      parser.resolveOperand(operands[2], type, state.operands))
    return failure();
  state.addTypes(type);
  return success();
}

void SelectOp::print(OpAsmPrinter &printer) {
  detail::printOperandsAttrsAndType(getOperation(), printer, getOperation()->getResult(0).getType());
}

//===-- Conversions -----------------------------------------------------------===//

namespace detail {

LogicalResult verifyCastOp(Operation *op, CastKind kind) {
  Type from = op->getOperand(0).getType(), to = op->getResult(0).getType();
  auto mismatch = [&](vorn::StringRef rule) {
    return op->emitOpError() << "cannot convert " << from << " to " << to << ": " << rule;
  };
  if (kind == CastKind::Bitcast) {
    auto totalWidth = [](Type type) -> uint64_t {
      // Zero marks a type that bitcast does not take: elementOfLike gives null for unsupported
      // vectors, and index is not an integer type here. For valid types, vector<2xi16> gives 16 *
      // 2 = 32 and so matches f32.
      Type element = elementOfLike(type);
      if (!element || !(element.isInteger() || isFloatArithmeticType(element))) return 0;
      int64_t length = getVectorLength(type);
      return uint64_t(element.getIntOrFloatBitWidth()) * uint64_t(length ? length : 1);
    };
    uint64_t fromWidth = totalWidth(from), toWidth = totalWidth(to);
    if (!fromWidth || !toWidth)
      return mismatch("bitcast takes integers or floats, or vectors of them (not index, nor tf32)");
    if (fromWidth != toWidth) return mismatch("the total bit widths differ");
    return success();
  }
  // Both tests are needed: a scalar and a scalable vector both have length 0 and differ only in
  // being a vector or not. Bitcast has returned by now, as it may change the shape.
  if (getVectorLength(from) != getVectorLength(to) || vorn::isa<VectorType>(from) != vorn::isa<VectorType>(to))
    return mismatch("the shapes differ");
  bool fromInt = isIntLike(from), fromFloat = isFloatLike(from), toInt = isIntLike(to), toFloat = isFloatLike(to);
  Type fromElement = getElementTypeOrSelf(from), toElement = getElementTypeOrSelf(to);
  auto widthOf = [](Type element) { return element.isIndex() ? 64u : element.getIntOrFloatBitWidth(); };
  switch (kind) {
  case CastKind::ExtSI:
  case CastKind::ExtUI:
  case CastKind::TruncI: {
    // Index is int-like but has no fixed width to compare, so it is excluded before the widths are
    // read. The conversions between integers and floats below do accept it.
    if (!fromInt || !toInt || fromElement.isIndex() || toElement.isIndex())
      return mismatch("both must be integer-like (not index)");
    bool ext = kind != CastKind::TruncI;
    // Equal widths fail in both directions: i32 to i32 is neither an extension nor a truncation.
    if (ext ? widthOf(toElement) <= widthOf(fromElement) : widthOf(toElement) >= widthOf(fromElement))
      return mismatch(ext ? "the result must be strictly wider" : "the result must be strictly narrower");
    return success();
  }
  case CastKind::SIToFP:
  case CastKind::UIToFP:
    if (!fromInt || !toFloat) return mismatch("the operand must be int-like and the result float-like");
    return success();
  case CastKind::FPToSI:
  case CastKind::FPToUI:
    if (!fromFloat || !toInt) return mismatch("the operand must be float-like and the result int-like");
    return success();
  case CastKind::FPExt:
  case CastKind::FPTrunc: {
    if (!fromFloat || !toFloat) return mismatch("both must be float-like");
    bool ext = kind == CastKind::FPExt;
    // Reached only when both sides are float-like, so both elements are FloatType and the casts
    // hold.
    const FloatFormat &f = vorn::cast<FloatType>(fromElement).getFormat();
    const FloatFormat &t = vorn::cast<FloatType>(toElement).getFormat();
    // Strictly wider: every value of the operand's format is one of the
    // result's (bf16 and f16 hold each other's values only in part).
    bool wider = t.exponentBits >= f.exponentBits && t.mantissaBits >= f.mantissaBits && t.getWidth() > f.getWidth();
    bool narrower = f.exponentBits >= t.exponentBits && f.mantissaBits >= t.mantissaBits && f.getWidth() > t.getWidth();
    if (ext ? !wider : !narrower)
      return mismatch(ext ? "the result must be strictly wider" : "the result must be strictly narrower");
    return success();
  }
  case CastKind::Bitcast: break;
  }
  return success();
}

// operand attr-dict ":" type "to" type
ParseResult parseCastOp(OpAsmParser &parser, OperationState &state) {
  OpAsmParser::UnresolvedOperand operand;
  Type from, to;
  // The operand is resolved last, because its type is known only once the text after the colon has
  // been read.
  if (parser.parseOperand(operand) || parser.parseOptionalAttrDict(state.attributes) || parser.parseColonType(from) ||
      parser.parseKeyword("to") || parser.parseType(to) || parser.resolveOperand(operand, from, state.operands))
    return failure();
  state.addTypes(to);
  return success();
}

void printCastOp(Operation *op, OpAsmPrinter &printer) {
  // Writes the operand type after the colon, where the arithmetic printer writes the result type;
  // the result type follows after "to", as parseCastOp expects.
  printOperandsAttrsAndType(op, printer, op->getOperand(0).getType());
  printer << " to " << op->getResult(0).getType();
}

Attribute foldCastElements(CastKind kind, Type from, Type to, Attribute operand) {
  // An integer constant whose type is not `from` falls through to the float part, where it is no
  // FloatAttr and gives null.
  if (auto integer = vorn::dyn_cast_or_null<IntegerAttr>(operand); integer && integer.getType() == from) {
    uint64_t bits = integer.getValue().getZExtValue();
    unsigned width = getFoldWidth(from);
    switch (kind) {
    // Extends to 64 bits and lets IntegerAttr::get cut down to the target: i8 0xFE becomes 0xFFFE
    // in i16, still -2.
    case CastKind::ExtSI: return IntegerAttr::get(to, vorn::APInt(64, fold::signExtend(bits, width)));
    case CastKind::ExtUI:
    // Both cases rest on masking alone. Zero extension of i8 0xFE to i16 keeps 0x00FE, or 254, and
    // truncating i16 0x01FE to i8 leaves 0xFE.
    case CastKind::TruncI: return IntegerAttr::get(to, vorn::APInt(64, bits));
    case CastKind::SIToFP:
    case CastKind::UIToFP: {
      auto format = vorn::dyn_cast<FloatType>(to);
      if (!format) return Attribute();
      // `bits` is zero-extended, so the width and the signed flag have to go along: 0xFF from i8
      // is -1.0 for SIToFP and 255.0 for UIToFP.
      return FloatAttr::get(to, fold::intToFloat(bits, width, kind == CastKind::SIToFP, format.getFormat()));
    }
    case CastKind::Bitcast: {
      auto format = vorn::dyn_cast<FloatType>(to);
      if (!format) return to.isInteger() ? IntegerAttr::get(to, vorn::APInt(64, bits)) : Attribute();
      // The bits are read in the target's format: 0x3F800000 as f32 is 1.0. If the helper gives no
      // value, the cast is not folded.
      std::optional<double> value = fold::bitsToFloat(bits, format.getFormat());
      return value ? FloatAttr::get(to, *value) : Attribute();
    }
    default: return Attribute();
    }
  }
  auto fp = vorn::dyn_cast_or_null<FloatAttr>(operand);
  if (!fp || fp.getType() != from) return Attribute();
  double value = fp.getValueAsDouble();
  switch (kind) {
  case CastKind::FPToSI:
  case CastKind::FPToUI: {
    // The width passed is that of the target, as it bounds what the result can hold. Without a
    // value from the helper the operation stays as it is.
    std::optional<uint64_t> bits = fold::floatToInt(value, getFoldWidth(to), kind == CastKind::FPToSI);
    return bits ? IntegerAttr::get(to, vorn::APInt(64, *bits)) : Attribute();
  }
  // The attribute rounds to its type: once, from the exact value.
  case CastKind::FPExt:
  case CastKind::FPTrunc: return FloatAttr::get(to, value);
  case CastKind::Bitcast: {
    // The source goes through its raw bits in its own format first, so f32 1.0 to i32 gives
    // 0x3F800000, or 1065353216, and not 1.
    std::optional<uint64_t> bits = fold::floatToBits(value, vorn::cast<FloatType>(from).getFormat());
    if (!bits) return Attribute();
    if (auto format = vorn::dyn_cast<FloatType>(to)) {
      std::optional<double> result = fold::bitsToFloat(*bits, format.getFormat());
      return result ? FloatAttr::get(to, *result) : Attribute();
    }
    return IntegerAttr::get(to, vorn::APInt(64, *bits));
  }
  default: return Attribute();
  }
}

OpFoldResult foldCastOp(Operation *op, CastKind kind, vorn::ArrayRef<Attribute> operands) {
  Type from = op->getOperand(0).getType(), to = op->getResult(0).getType();
  // Comes before the vector test, so a bitcast between equal vector types folds as well, with no
  // constant needed. The extending and truncating kinds cannot have equal types once verified.
  if (from == to && kind == CastKind::Bitcast) return op->getOperand(0);
  // Constants are folded for scalars only, as foldCastElements takes a single element.
  if (operands.empty() || vorn::isa<VectorType>(from) || vorn::isa<VectorType>(to)) return OpFoldResult();
  return foldCastElements(kind, from, to, operands[0]);
}

} // namespace detail

//===-- splat -----------------------------------------------------------------===//

void SplatOp::build(OpBuilder &, OperationState &state, Value element, VectorType type) {
  if (!element || !type) report_fatal_error("builtin.splat: the operand or the type is null");
  state.addOperands(element);
  state.addTypes(type);
}

LogicalResult SplatOp::verify() {
  Type type = getOperation()->getResult(0).getType();
  // A nonzero length proves that the type is a vector, which the cast on the next statement
  // depends on.
  if (!detail::getVectorLength(type)) return emitOpError() << "requires a fixed rank-1 vector result, but got " << type;
  Type element = vorn::cast<VectorType>(type).getElementType();
  if (getInput().getType() != element)
    return emitOpError() << "operand has type " << getInput().getType() << " but the elements are " << element;
  return success();
}

// operand attr-dict ":" vector-type; the operand is of the element type.
ParseResult SplatOp::parse(OpAsmParser &parser, OperationState &state) {
  OpAsmParser::UnresolvedOperand operand;
  SMLoc typeLoc;
  Type type;
  if (parser.parseOperand(operand) || parser.parseOptionalAttrDict(state.attributes) || parser.parseColon())
    return failure();
  // Taken after the colon, so that a type which is no vector is reported at the type.
  typeLoc = parser.getCurrentLocation();
  if (parser.parseType(type)) return failure();
  auto vector = vorn::dyn_cast<VectorType>(type);
  if (!vector) return parser.emitError(typeLoc) << "expected a vector type, but found " << type;
  // The operand's type is not written: for vector<4xf32> it is resolved as f32. A scalable or
  // higher-rank vector gets through here and is rejected by verify.
  if (parser.resolveOperand(operand, vector.getElementType(), state.operands)) return failure();
  state.addTypes(type);
  return success();
}

void SplatOp::print(OpAsmPrinter &printer) {
  detail::printOperandsAttrsAndType(getOperation(), printer, getOperation()->getResult(0).getType());
}

//===-- extract, insert -------------------------------------------------------===//

static int64_t positionOf(Attribute attr) {
  auto integer = vorn::dyn_cast_or_null<IntegerAttr>(attr);
  // -1 stands for a missing or non-integer attribute; it cannot be mistaken for a real position,
  // as positions are not negative.
  return integer ? integer.getInt() : -1;
}

// The position of an extract or insert: in range of the vector `type`.
static LogicalResult verifyPosition(Operation *op, const detail::OnePropertyInfo &info, Attribute position, Type type) {
  // Rejects a missing property first. Below only the upper bound is tested, so refusing negative
  // positions rests on the check in `info`.
  if (failed(detail::verifyOneProperty(info, op, position))) return failure();
  int64_t length = detail::getVectorLength(type);
  if (!length) return op->emitOpError() << "requires a fixed rank-1 vector, but got " << type;
  // Positions count from 0: for vector<4xf32> 3 is the last one accepted and 4 is out of range.
  if (positionOf(position) >= length)
    return op->emitOpError() << "position " << positionOf(position) << " is out of range of " << type;
  return success();
}

// "[" position "]"
static ParseResult parsePosition(OpAsmParser &parser, Attribute &result) {
  SMLoc loc = parser.getCurrentLocation();
  int64_t position = 0;
  if (parser.parseLSquare() || parser.parseInteger(position) || parser.parseRSquare()) return failure();
  // The parser accepts a signed integer, so the sign is tested here, with the error placed at the
  // opening bracket.
  if (position < 0) return parser.emitError(loc) << "a position is not negative";
  result = IntegerAttr::get(IntegerType::get(parser.getContext(), 64), position);
  return success();
}

void ExtractOp::build(OpBuilder &builder, OperationState &state, Value vector, int64_t position) {
  auto type = vector ? vorn::dyn_cast<VectorType>(vector.getType()) : VectorType();
  // Covers a null operand too, since `type` is then the null vector type.
  if (!type) report_fatal_error("builtin.extract: the operand is not a vector");
  state.addOperands(vector);
  // The position is stored without a range check; verify reports one that lies beyond the vector.
  state.getOrAddProperties<Properties>().value = builder.getIntegerAttr(builder.getI64Type(), position);
  state.addTypes(type.getElementType());
}

int64_t ExtractOp::getPosition() { return positionOf(getOperation()->getPropertiesStorage().as<Properties>()->value); }

LogicalResult ExtractOp::verify() {
  Attribute position = getOperation()->getPropertiesStorage().as<Properties>()->value;
  Type type = getVector().getType();
  if (failed(verifyPosition(getOperation(), kProperty, position, type))) return failure();
  Type element = vorn::cast<VectorType>(type).getElementType();
  if (getOperation()->getResult(0).getType() != element)
    return emitOpError() << "result has type " << getOperation()->getResult(0).getType() << " but the elements are "
                         << element;
  return success();
}

// extract(splat(x)) is x; extract(insert(e, v, p), p) is e.
OpFoldResult ExtractOp::fold(vorn::ArrayRef<Attribute>) {
  Operation *def = getVector().getDefiningOp();
  // A block argument has no defining operation, so nothing is known about its elements.
  if (!def) return OpFoldResult();
  if (vorn::isa<SplatOp>(def)) return def->getOperand(0);
  // Only an equal position folds. Extracting element 2 from an insert at 1 would need the vector
  // beneath the insert, and that case is left as it is.
  if (auto insert = vorn::dyn_cast<InsertOp>(def); insert && insert.getPosition() == getPosition())
    return insert.getElement();
  return OpFoldResult();
}

// vector "[" position "]" attr-dict ":" vector-type
ParseResult ExtractOp::parse(OpAsmParser &parser, OperationState &state) {
  OpAsmParser::UnresolvedOperand vector;
  Attribute position;
  Type type;
  if (parser.parseOperand(vector) || parsePosition(parser, position) ||
      parser.parseOptionalAttrDict(state.attributes) || parser.parseColonType(type) ||
      parser.resolveOperand(vector, type, state.operands))
    return failure();
  state.getOrAddProperties<Properties>().value = position;
  // A type that is not a vector stands for its own element here, so parsing succeeds and verify
  // reports the mistake through verifyPosition.
  state.addTypes(getElementTypeOrSelf(type));
  return success();
}

void ExtractOp::print(OpAsmPrinter &printer) {
  printer << " ";
  printer.printOperand(getVector());
  printer << "[" << static_cast<long long>(getPosition()) << "]";
  printer.printOptionalAttrDict(getOperation()->getAttrDictionary().getValue());
  printer << " : " << getVector().getType();
}

void InsertOp::build(OpBuilder &builder, OperationState &state, Value element, Value vector, int64_t position) {
  if (!element || !vector) report_fatal_error("builtin.insert: an operand is null");
  // The element comes first and the vector second, the order in which the textual form lists them
  // too.
  state.addOperands({element, vector});
  state.getOrAddProperties<Properties>().value = builder.getIntegerAttr(builder.getI64Type(), position);
  state.addTypes(vector.getType());
}

int64_t InsertOp::getPosition() { return positionOf(getOperation()->getPropertiesStorage().as<Properties>()->value); }

LogicalResult InsertOp::verify() {
  Attribute position = getOperation()->getPropertiesStorage().as<Properties>()->value;
  Type type = getVector().getType();
  // Once this has passed, the type is known to be a fixed rank-1 vector, so the cast to VectorType
  // further down holds.
  if (failed(verifyPosition(getOperation(), kProperty, position, type))) return failure();
  if (getOperation()->getResult(0).getType() != type)
    return emitOpError() << "result has type " << getOperation()->getResult(0).getType() << " but the vector has type "
                         << type;
  Type element = vorn::cast<VectorType>(type).getElementType();
  if (getElement().getType() != element)
    return emitOpError() << "element has type " << getElement().getType() << " but the elements are " << element;
  return success();
}

// element "," vector "[" position "]" attr-dict ":" vector-type
ParseResult InsertOp::parse(OpAsmParser &parser, OperationState &state) {
  OpAsmParser::UnresolvedOperand element, vector;
  Attribute position;
  SMLoc typeLoc;
  Type type;
  if (parser.parseOperand(element) || parser.parseComma() || parser.parseOperand(vector) ||
      parsePosition(parser, position) || parser.parseOptionalAttrDict(state.attributes) || parser.parseColon())
    return failure();
  typeLoc = parser.getCurrentLocation();
  if (parser.parseType(type)) return failure();
  // Tested before the operands are resolved, so a wrong type gives this message and not one about
  // an operand of mismatched type.
  if (!vorn::isa<VectorType>(type)) return parser.emitError(typeLoc) << "expected a vector type, but found " << type;
  // One written type serves both operands: with vector<4xf32> the element is resolved as f32 and
  // the vector as the type itself.
  if (parser.resolveOperand(element, getElementTypeOrSelf(type), state.operands) ||
      parser.resolveOperand(vector, type, state.operands))
    return failure();
  state.getOrAddProperties<Properties>().value = position;
  state.addTypes(type);
  return success();
}

void InsertOp::print(OpAsmPrinter &printer) {
  printer << " ";
  printer.printOperands({getElement(), getVector()});
  printer << "[" << static_cast<long long>(getPosition()) << "]";
  printer.printOptionalAttrDict(getOperation()->getAttrDictionary().getValue());
  printer << " : " << getVector().getType();
}

//===-- shuffle ---------------------------------------------------------------===//

void ShuffleOp::build(OpBuilder &builder, OperationState &state, Value lhs, Value rhs,
                      vorn::ArrayRef<int64_t> indices) {
  if (!lhs || !rhs || !vorn::isa<VectorType>(lhs.getType()))
    report_fatal_error("builtin.shuffle: an operand is null or not a vector");
  state.addOperands({lhs, rhs});
  vorn::SmallVector<Attribute, 8> list;
  for (int64_t index : indices) list.push_back(builder.getIntegerAttr(builder.getI64Type(), index));
  state.getOrAddProperties<Properties>().value = ArrayAttr::get(builder.getContext(), list);
  // The result has as many elements as there are indices, whatever the operand lengths: five
  // indices over two vector<4xf32> give vector<5xf32>. The type of rhs is left to verify.
  state.addTypes(VectorType::get({int64_t(indices.size())}, vorn::cast<VectorType>(lhs.getType()).getElementType()));
}

vorn::SmallVector<int64_t, 8> ShuffleOp::getIndices() {
  vorn::SmallVector<int64_t, 8> indices;
  // A missing list gives an empty result, and an entry that is no integer becomes -1, so callers
  // get one number per entry.
  if (auto list = vorn::dyn_cast_or_null<ArrayAttr>(getOperation()->getPropertiesStorage().as<Properties>()->value))
    for (Attribute index : list) indices.push_back(positionOf(index));
  return indices;
}

LogicalResult ShuffleOp::verify() {
  Operation *op = getOperation();
  if (failed(detail::verifyOneProperty(kProperty, op, op->getPropertiesStorage().as<Properties>()->value)))
    return failure();
  // The operands may differ in length but not in element type, so their types are not compared as
  // a whole.
  Type lhs = getLhs().getType(), rhs = getRhs().getType();
  int64_t lhsLength = detail::getVectorLength(lhs), rhsLength = detail::getVectorLength(rhs);
  if (!lhsLength || !rhsLength) return emitOpError() << "requires fixed rank-1 vector operands";
  Type element = vorn::cast<VectorType>(lhs).getElementType();
  if (vorn::cast<VectorType>(rhs).getElementType() != element)
    return emitOpError() << "operands have different element types: " << lhs << " and " << rhs;
  vorn::SmallVector<int64_t, 8> indices = getIndices();
  if (indices.empty()) return emitOpError() << "requires at least one index";
  for (size_t i = 0; i < indices.size(); ++i)
    if (indices[i] >= lhsLength + rhsLength)
      return emitOpError() << "index #" << i << " (" << indices[i] << ") is not below " << lhsLength + rhsLength
                           << ", the number of elements of both operands";
  Type expected = VectorType::get({int64_t(indices.size())}, element);
  if (op->getResult(0).getType() != expected)
    return emitOpError() << "result has type " << op->getResult(0).getType() << " but must be " << expected;
  return success();
}

// lhs "," rhs "[" index ("," index)* "]" attr-dict ":" type "," type
ParseResult ShuffleOp::parse(OpAsmParser &parser, OperationState &state) {
  OpAsmParser::UnresolvedOperand lhs, rhs;
  if (parser.parseOperand(lhs) || parser.parseComma() || parser.parseOperand(rhs) || parser.parseLSquare())
    return failure();
  Type i64 = IntegerType::get(parser.getContext(), 64);
  vorn::SmallVector<Attribute, 8> indices;
  // The loop body runs before any comma is looked for, so the text needs at least one index, in
  // line with the rule in verify.
  do {
    SMLoc loc = parser.getCurrentLocation();
    int64_t index = 0;
    if (parser.parseInteger(index)) return failure();
    if (index < 0) return parser.emitError(loc) << "a shuffle index is not negative";
    indices.push_back(IntegerAttr::get(i64, index));
  } while (succeeded(parser.parseOptionalComma()));
  SMLoc typeLoc;
  Type lhsType, rhsType;
  if (parser.parseRSquare() || parser.parseOptionalAttrDict(state.attributes) || parser.parseColon()) return failure();
  typeLoc = parser.getCurrentLocation();
  // Both operand types are written, since their lengths may differ; the operands can be resolved
  // only after both have been read.
  if (parser.parseType(lhsType) || parser.parseComma() || parser.parseType(rhsType) ||
      parser.resolveOperand(lhs, lhsType, state.operands) || parser.resolveOperand(rhs, rhsType, state.operands))
    return failure();
  auto vector = vorn::dyn_cast<VectorType>(lhsType);
  if (!vector) return parser.emitError(typeLoc) << "expected a vector type, but found " << lhsType;
  state.getOrAddProperties<Properties>().value = ArrayAttr::get(parser.getContext(), indices);
  // The result type is not in the text; it is rebuilt from the index count and the element type of
  // lhs, which is the type verify expects.
  state.addTypes(VectorType::get({int64_t(indices.size())}, vector.getElementType()));
  return success();
}

void ShuffleOp::print(OpAsmPrinter &printer) {
  printer << " ";
  printer.printOperands(getOperation()->getOperands());
  printer << " [";
  vorn::SmallVector<int64_t, 8> indices = getIndices();
  // The separator goes before each index but the first, giving "[0, 5, 2]" as parse reads it.
  for (size_t i = 0; i < indices.size(); ++i) printer << (i ? ", " : "") << static_cast<long long>(indices[i]);
  printer << "]";
  printer.printOptionalAttrDict(getOperation()->getAttrDictionary().getValue());
  printer << " : " << getLhs().getType() << ", " << getRhs().getType();
}

} // namespace omta
