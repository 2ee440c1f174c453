// SPDX-License-Identifier: Apache-2.0
// The builtin dialect: the builtin types and attributes, the module,
// function and constant operations, and (in the headers included at the
// end) the arithmetic, vector and control-flow operations.
#pragma once

#include "omta/IR/Builders.h"
#include "omta/IR/Dialect.h"
#include "omta/IR/OpImplementation.h"

namespace omta {

class BuiltinDialect : public Dialect {
public:
  explicit BuiltinDialect(OMTAContext *context);
  static constexpr vorn::StringRef getDialectNamespace() { return "builtin"; }
  // A builtin.constant for an integer or float value of `type`.
  Operation *materializeConstant(OpBuilder &builder, Attribute value, Type type, Location loc) override;
};

// `builtin.module { ... }`: one region of one block holding top-level operations.
class ModuleOp : public Op<ModuleOp, OpTrait::OneRegion, OpTrait::ZeroResults, OpTrait::ZeroSuccessors,
                           OpTrait::ZeroOperands, OpTrait::GraphRegions> {
public:
  using Op::Op;
  static constexpr vorn::StringRef getOperationName() { return "builtin.module"; }
  static vorn::ArrayRef<vorn::StringRef> getAttributeNames() { return {}; }
  static ModuleOp create(Location loc);
  static void build(OpBuilder &builder, OperationState &state);
  Block *getBody() { return &getOperation()->getRegion(0).front(); }
  LogicalResult verify();
  static ParseResult parse(OpAsmParser &parser, OperationState &state);
  void print(OpAsmPrinter &printer);
};

// `builtin.func @name(%a: t, ...) { ... }`: a function-like container. Its
// name and type are the attributes "sym_name" and "function_type".
class FuncOp
    : public Op<FuncOp, OpTrait::OneRegion, OpTrait::ZeroResults, OpTrait::ZeroSuccessors, OpTrait::ZeroOperands> {
public:
  using Op::Op;
  static constexpr vorn::StringRef getOperationName() { return "builtin.func"; }
  static vorn::ArrayRef<vorn::StringRef> getAttributeNames() { return {}; }
  // Creates the body block with one argument per input of `type`.
  static void build(OpBuilder &builder, OperationState &state, vorn::StringRef name, FunctionType type);
  vorn::StringRef getSymName();
  FunctionType getFunctionType();
  Block *getBody() { return &getOperation()->getRegion(0).front(); }
  LogicalResult verify();
  static ParseResult parse(OpAsmParser &parser, OperationState &state);
  void print(OpAsmPrinter &printer);
};

// `%c = builtin.constant 64 : i32`: an integer (or other typed) constant held
// in the attribute "value".
class ConstantOp
    : public Op<ConstantOp, OpTrait::ZeroRegions, OpTrait::OneResult, OpTrait::ZeroSuccessors, OpTrait::ZeroOperands> {
public:
  using Op::Op;
  static constexpr vorn::StringRef getOperationName() { return "builtin.constant"; }
  static vorn::ArrayRef<vorn::StringRef> getAttributeNames() { return {}; }
  static void build(OpBuilder &builder, OperationState &state, Attribute value, Type type);
  static void build(OpBuilder &builder, OperationState &state, Type type, int64_t value);
  Attribute getValue();
  // The type a typed value (an integer or a float) carries, else null.
  static Type getTypeOfValue(Attribute value);
  LogicalResult verify();
  // A constant folds to its value.
  OpFoldResult fold(vorn::ArrayRef<Attribute>) { return getValue(); }
  static ParseResult parse(OpAsmParser &parser, OperationState &state);
  void print(OpAsmPrinter &printer);
};

// `%r = builtin.unrealized_cast %v : vector<4xf32> to i32`: a placeholder a
// conversion puts where a value's type and the type its users expect do not
// agree yet. It has no meaning of its own: a conversion removes it once the
// two sides agree, and a full conversion fails while one is left.
class UnrealizedCastOp : public Op<UnrealizedCastOp, OpTrait::ZeroRegions, OpTrait::OneResult, OpTrait::ZeroSuccessors,
                                   OpTrait::OneOperand> {
public:
  using Op::Op;
  static constexpr vorn::StringRef getOperationName() { return "builtin.unrealized_cast"; }
  static vorn::ArrayRef<vorn::StringRef> getAttributeNames() { return {}; }
  // `input` must be non-null.
  static void build(OpBuilder &builder, OperationState &state, Value input, Type resultType);
  Value getInput() { return getOperation()->getOperand(0); }
  Value getResult() { return getOperation()->getResult(0); }
  static ParseResult parse(OpAsmParser &parser, OperationState &state);
  void print(OpAsmPrinter &printer);
};

} // namespace omta

#include "omta/IR/BuiltinControlOps.h"
