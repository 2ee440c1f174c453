// SPDX-License-Identifier: Apache-2.0
#include "omta/IR/BuiltinDialect.h"

#include "omta/IR/Location.h"

namespace omta {

BuiltinDialect::BuiltinDialect(OMTAContext *context)
    : Dialect(getDialectNamespace(), context, TypeID::get<BuiltinDialect>()) {
  addTypes<IntegerType, IndexType, Float16Type, BFloat16Type, FloatTF32Type, Float32Type, Float64Type, VectorType,
           FunctionType>();
  addAttributes<IntegerAttr, FloatAttr, StringAttr, ArrayAttr, DictionaryAttr, TypeAttr, UnitAttr, UnknownLoc,
                FileLineColLoc>();
  addOperations<ModuleOp, FuncOp, ConstantOp, AddIOp, MulIOp>();
}

Operation *BuiltinDialect::materializeConstant(OpBuilder &builder, Attribute value, Type type, Location loc) {
  if (ConstantOp::getTypeOfValue(value) != type || !type) return nullptr;
  return builder.create<ConstantOp>(loc, value, type).getOperation();
}

//===-- builtin.module --------------------------------------------------------===//

ModuleOp ModuleOp::create(Location loc) {
  OperationState state(loc, getOperationName());
  state.addRegion()->emplaceBlock();
  return ModuleOp(Operation::create(state));
}

void ModuleOp::build(OpBuilder &, OperationState &state) { state.addRegion()->emplaceBlock(); }

LogicalResult ModuleOp::verify() {
  Region &body = getOperation()->getRegion(0);
  if (body.getNumBlocks() != 1) return emitOpError() << "expects a body of one block";
  if (body.front().getNumArguments() != 0) return emitOpError() << "expects a body without arguments";
  return success();
}

//===-- builtin.func ----------------------------------------------------------===//

void FuncOp::build(OpBuilder &builder, OperationState &state, vorn::StringRef name, FunctionType type) {
  state.addAttribute("sym_name", builder.getStringAttr(name));
  state.addAttribute("function_type", TypeAttr::get(type));
  Block &entry = state.addRegion()->emplaceBlock();
  for (Type input : type.getInputs()) entry.addArgument(input, state.location);
}

vorn::StringRef FuncOp::getSymName() {
  auto name = vorn::dyn_cast_or_null<StringAttr>(getOperation()->getDiscardableAttr("sym_name"));
  return name ? name.getValue() : vorn::StringRef();
}

FunctionType FuncOp::getFunctionType() {
  auto type = vorn::dyn_cast_or_null<TypeAttr>(getOperation()->getDiscardableAttr("function_type"));
  return type ? vorn::dyn_cast<FunctionType>(type.getValue()) : FunctionType();
}

LogicalResult FuncOp::verify() {
  if (!vorn::isa_and_present<StringAttr>(getOperation()->getDiscardableAttr("sym_name")))
    return emitOpError() << "requires a string attribute 'sym_name'";
  FunctionType type = getFunctionType();
  if (!type) return emitOpError() << "requires a function type attribute 'function_type'";
  Region &body = getOperation()->getRegion(0);
  if (body.getNumBlocks() != 1) return emitOpError() << "expects a body of one block";
  Block &entry = body.front();
  if (entry.getNumArguments() != type.getNumInputs())
    return emitOpError() << "has " << entry.getNumArguments() << " arguments but its type has " << type.getNumInputs()
                         << " inputs";
  for (unsigned i = 0; i < entry.getNumArguments(); ++i)
    if (entry.getArgument(i).getType() != type.getInputs()[i])
      return emitOpError() << "argument #" << i << " has type " << entry.getArgument(i).getType()
                           << " but the function type says " << type.getInputs()[i];
  return success();
}

//===-- builtin.constant ------------------------------------------------------===//

void ConstantOp::build(OpBuilder &, OperationState &state, Attribute value, Type type) {
  state.addAttribute("value", value);
  state.addTypes(type);
}

void ConstantOp::build(OpBuilder &builder, OperationState &state, Type type, int64_t value) {
  build(builder, state, builder.getIntegerAttr(type, value), type);
}

Attribute ConstantOp::getValue() { return getOperation()->getDiscardableAttr("value"); }

Type ConstantOp::getTypeOfValue(Attribute value) {
  if (auto integer = vorn::dyn_cast<IntegerAttr>(value)) return integer.getType();
  if (auto fp = vorn::dyn_cast<FloatAttr>(value)) return fp.getType();
  return Type();
}

LogicalResult ConstantOp::verify() {
  Attribute value = getValue();
  if (!value) return emitOpError() << "requires attribute 'value'";
  Type type = getOperation()->getResult(0).getType();
  if (Type valueType = getTypeOfValue(value); valueType && valueType != type)
    return emitOpError() << "value type " << valueType << " does not match result type " << type;
  return success();
}

//===-- builtin.addi, builtin.muli --------------------------------------------===//

LogicalResult detail::verifyBinaryIntegerOp(Operation *op) {
  Type type = op->getResult(0).getType();
  if (!type.isIntOrIndex()) return op->emitOpError() << "requires an integer or index type, but got " << type;
  for (unsigned i = 0; i < 2; ++i)
    if (op->getOperand(i).getType() != type)
      return op->emitOpError() << "operand #" << i << " has type " << op->getOperand(i).getType()
                               << " but the result has type " << type;
  return success();
}

OpFoldResult detail::foldBinaryIntegerOp(Operation *op, vorn::ArrayRef<Attribute> operands, BinaryIntegerKind kind) {
  Type type = op->getResult(0).getType();
  auto constant = [&](size_t i) {
    auto attr = i < operands.size() ? vorn::dyn_cast_or_null<IntegerAttr>(operands[i]) : IntegerAttr();
    return attr && attr.getType() == type ? attr : IntegerAttr();
  };
  IntegerAttr lhs = constant(0), rhs = constant(1);
  // Values wider than 64 bits are not held exactly, so they do not fold.
  auto integerType = vorn::dyn_cast<IntegerType>(type);
  if (lhs && rhs && (!integerType || integerType.getWidth() <= vorn::APInt::kMaxBitWidth)) {
    uint64_t a = lhs.getValue().getZExtValue(), b = rhs.getValue().getZExtValue();
    // Unsigned arithmetic wraps modulo 2^64; the attribute truncates to the type.
    return IntegerAttr::get(type, vorn::APInt(64, kind == BinaryIntegerKind::Add ? a + b : a * b));
  }
  // Constants come second after canonicalization, but either side counts.
  for (size_t i = 0; i < 2; ++i) {
    IntegerAttr known = constant(i);
    if (!known) continue;
    uint64_t bits = known.getValue().getZExtValue();
    Value other = op->getOperand(1 - static_cast<unsigned>(i));
    if (kind == BinaryIntegerKind::Add && bits == 0) return other;
    if (kind == BinaryIntegerKind::Mul && bits == 1) return other;
    if (kind == BinaryIntegerKind::Mul && bits == 0) return known;
  }
  return OpFoldResult();
}

} // namespace omta
