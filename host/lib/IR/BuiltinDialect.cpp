// SPDX-License-Identifier: Apache-2.0
#include "omta/IR/BuiltinDialect.h"

#include <vector>

#include "omta/IR/Location.h"

namespace omta {

// Registers the builtin types, attributes and operations, and holds the build and verify logic of
// module, function, constant and unrealized cast. Builders only fill an OperationState; the
// verifiers later check that its parts agree. A function keeps its name and type as attributes,
// which its accessors look up on each call, while its parameters live as arguments of the single
// body block, so the type and the block must be kept in step. A table of facts about the
// operations is built on first use and searched by name.
BuiltinDialect::BuiltinDialect(OMTAContext *context)
    : Dialect(getDialectNamespace(), context, TypeID::get<BuiltinDialect>()) {
  addTypes<IntegerType, IndexType, Float16Type, BFloat16Type, FloatTF32Type, Float32Type, Float64Type, VectorType,
           FunctionType>();
  addAttributes<IntegerAttr, FloatAttr, StringAttr, ArrayAttr, DictionaryAttr, TypeAttr, UnitAttr, UnknownLoc,
                FileLineColLoc>();
  addOperations<ModuleOp, FuncOp, ConstantOp, AddIOp, MulIOp>();
  addOperations<SubIOp, DivSIOp, DivUIOp, RemSIOp, RemUIOp, AndIOp, OrIOp, XOrIOp, ShLIOp, ShRSIOp, ShRUIOp, MinSIOp,
                MaxSIOp, MinUIOp, MaxUIOp, AddFOp, SubFOp, MulFOp, DivFOp, MinFOp, MaxFOp, NegFOp, FmaOp, CmpIOp,
                CmpFOp, SelectOp, ExtSIOp, ExtUIOp, TruncIOp, SIToFPOp, UIToFPOp, FPToSIOp, FPToUIOp, FPExtOp,
                FPTruncOp, BitcastOp, SplatOp, ExtractOp, InsertOp, ShuffleOp, ForOp, IfOp, YieldOp, ReturnOp,
                CallOp>();
  addOperations<UnrealizedCastOp>();
}

Operation *BuiltinDialect::materializeConstant(OpBuilder &builder, Attribute value, Type type, Location loc) {
  // The value must carry exactly the wanted type: an i32 constant asked for as i64 gives null. The
  // test for a null type is needed because a string value has a null type too, and the two would
  // compare equal.
  if (ConstantOp::getTypeOfValue(value) != type || !type) return nullptr;
  return builder.create<ConstantOp>(loc, value, type).getOperation();
}

//===-- The facts of every builtin operation ----------------------------------===//

vorn::ArrayRef<BuiltinOpFacts> getBuiltinOpFacts() {
  // A function-local static is filled once, on the first call. The vector is never changed
  // afterwards, so the returned view and the pointers handed out by lookupBuiltinOpFacts stay
  // valid between calls.
  static const std::vector<BuiltinOpFacts> rows = [] {
    std::vector<BuiltinOpFacts> all{
        {"builtin.module", "A container of top-level operations.", "builtin.module { ... }", false, false},
        {"builtin.func", "A function: one block whose arguments are its parameters.",
         "builtin.func @f(%a: i32) -> (i32, f32) { ... builtin.return %x, %y : i32, f32 }", false, false},
        {"builtin.constant", "An integer or float constant.", "%c = builtin.constant 64 : i32", true, true},
    };
    for (const detail::ArithRow &row : detail::kArithRows) all.push_back(row.facts);
    for (const BuiltinOpFacts &facts : {CmpIOp::kFacts, CmpFOp::kFacts, SelectOp::kFacts}) all.push_back(facts);
    for (const detail::CastRow &row : detail::kCastRows) all.push_back(row.facts);
    for (const BuiltinOpFacts &facts : {SplatOp::kFacts, ExtractOp::kFacts, InsertOp::kFacts, ShuffleOp::kFacts,
                                        ForOp::kFacts, IfOp::kFacts, YieldOp::kFacts, ReturnOp::kFacts, CallOp::kFacts})
      all.push_back(facts);
    return all;
  }();
  return rows;
}

// Scans the rows in order and returns a pointer into the shared table, or null when no row has
// this name.
const BuiltinOpFacts *lookupBuiltinOpFacts(vorn::StringRef name) {
  for (const BuiltinOpFacts &facts : getBuiltinOpFacts())
    if (facts.name == name) return &facts;
  return nullptr;
}

//===-- builtin.module --------------------------------------------------------===//

ModuleOp ModuleOp::create(Location loc) {
  OperationState state(loc, getOperationName());
  // Same body as build makes, for callers that have no OpBuilder: one region with one empty block,
  // as verify demands.
  state.addRegion()->emplaceBlock();
  return ModuleOp(Operation::create(state));
}

void ModuleOp::build(OpBuilder &, OperationState &state) { state.addRegion()->emplaceBlock(); }

LogicalResult ModuleOp::verify() {
  // Relies on the region that create, build and parse each add.
  Region &body = getOperation()->getRegion(0);
  if (body.getNumBlocks() != 1) return emitOpError() << "expects a body of one block";
  // front() needs a block, so the block count has to be checked first.
  if (body.front().getNumArguments() != 0) return emitOpError() << "expects a body without arguments";
  return success();
}

//===-- builtin.func ----------------------------------------------------------===//

void FuncOp::build(OpBuilder &builder, OperationState &state, vorn::StringRef name, FunctionType type) {
  state.addAttribute("sym_name", builder.getStringAttr(name));
  state.addAttribute("function_type", TypeAttr::get(type));
  Block &entry = state.addRegion()->emplaceBlock();
  // One block argument per input, in order, all at the function's own location. For inputs (i32,
  // f32) the block gets two arguments, which is the match verify looks for.
  for (Type input : type.getInputs()) entry.addArgument(input, state.location);
}

vorn::StringRef FuncOp::getSymName() {
  // A missing or non-string attribute gives an empty name, so printing works before verification.
  auto name = vorn::dyn_cast_or_null<StringAttr>(getOperation()->getDiscardableAttr("sym_name"));
  return name ? name.getValue() : vorn::StringRef();
}

FunctionType FuncOp::getFunctionType() {
  auto type = vorn::dyn_cast_or_null<TypeAttr>(getOperation()->getDiscardableAttr("function_type"));
  // The result is null when the attribute is missing, is no type attribute, or holds a type that
  // is not a function type.
  return type ? vorn::dyn_cast<FunctionType>(type.getValue()) : FunctionType();
}

LogicalResult FuncOp::verify() {
  // Tests the attribute itself, because getSymName returns an empty name for a missing one and
  // could not tell the two apart.
  if (!vorn::isa_and_present<StringAttr>(getOperation()->getDiscardableAttr("sym_name")))
    return emitOpError() << "requires a string attribute 'sym_name'";
  FunctionType type = getFunctionType();
  if (!type) return emitOpError() << "requires a function type attribute 'function_type'";
  Region &body = getOperation()->getRegion(0);
  if (body.getNumBlocks() != 1) return emitOpError() << "expects a body of one block";
  Block &entry = body.front();
  // Equal counts make the index in the loop below valid for both the arguments and the inputs.
  if (entry.getNumArguments() != type.getNumInputs())
    return emitOpError() << "has " << entry.getNumArguments() << " arguments but its type has " << type.getNumInputs()
                         << " inputs";
  for (unsigned i = 0; i < entry.getNumArguments(); ++i)
    if (entry.getArgument(i).getType() != type.getInputs()[i])
      return emitOpError() << "argument #" << i << " has type " << entry.getArgument(i).getType()
                           << " but the function type says " << type.getInputs()[i];
  // Without a return there would be nothing to call it for; the return
  // itself checks what it hands out.
  if (type.getNumResults() != 0 && !(entry.back() && vorn::isa<ReturnOp>(entry.back())))
    return emitOpError() << "declares results, so its body must end in 'builtin.return'";
  // A function without results skips the last check, so its block may be empty or end in another
  // operation.
  return success();
}

//===-- builtin.unrealized_cast -----------------------------------------------===//

void UnrealizedCastOp::build(OpBuilder &, OperationState &state, Value input, Type resultType) {
  // Stops here, before a null operand gets into the state.
  if (!input) report_fatal_error("builtin.unrealized_cast: the input is null");
  state.addOperands({input});
  state.addTypes(resultType);
}

//===-- builtin.constant ------------------------------------------------------===//

void ConstantOp::build(OpBuilder &, OperationState &state, Attribute value, Type type) {
  // Value and type are stored as given; a mismatch is found only by verify.
  state.addAttribute("value", value);
  state.addTypes(type);
}

void ConstantOp::build(OpBuilder &builder, OperationState &state, Type type, int64_t value) {
  // The same type goes to the attribute and to the result, which keeps the two in agreement.
  build(builder, state, builder.getIntegerAttr(type, value), type);
}

Attribute ConstantOp::getValue() { return getOperation()->getDiscardableAttr("value"); }

// Callers read the null type differently: materializeConstant refuses the value, verify accepts it
// with whatever result type it has, and parse demands a written type.
Type ConstantOp::getTypeOfValue(Attribute value) {
  if (auto integer = vorn::dyn_cast<IntegerAttr>(value)) return integer.getType();
  if (auto fp = vorn::dyn_cast<FloatAttr>(value)) return fp.getType();
  return Type();
}

LogicalResult ConstantOp::verify() {
  Attribute value = getValue();
  if (!value) return emitOpError() << "requires attribute 'value'";
  Type type = getOperation()->getResult(0).getType();
  // Only a value with a type of its own is compared: an i32 integer with an i64 result is an
  // error, a string with an i64 result is not.
  if (Type valueType = getTypeOfValue(value); valueType && valueType != type)
    return emitOpError() << "value type " << valueType << " does not match result type " << type;
  return success();
}

} // namespace omta
