// SPDX-License-Identifier: Apache-2.0
// The builtin dialect: the builtin types and attributes, and the module,
// function and constant operations.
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

// `%r = builtin.addi %a, %b : i32` and `builtin.muli`: integer arithmetic,
// enough for kernels to compute offsets and tile coordinates from ids. One
// template; a member is its name. Operands and result share one integer or
// index type; arithmetic wraps at the type's width.
namespace detail {
// What the members share, written once for all of them.
LogicalResult verifyBinaryIntegerOp(Operation *op);
ParseResult parseBinaryIntegerOp(OpAsmParser &parser, OperationState &state);
void printBinaryIntegerOp(Operation *op, OpAsmPrinter &printer);
// Two constant operands fold to the wrapped result; with one constant, the
// identity (0 for addi, 1 for muli) folds to the other operand and a zero
// factor to zero.
enum class BinaryIntegerKind : uint8_t { Add, Mul };
OpFoldResult foldBinaryIntegerOp(Operation *op, vorn::ArrayRef<Attribute> operands, BinaryIntegerKind kind);
} // namespace detail

template <typename ConcreteOp> class BinaryIntegerOp : public Op<ConcreteOp, OpTrait::ZeroRegions, OpTrait::OneResult,
                                                                 OpTrait::ZeroSuccessors, OpTrait::NOperands<2>::Impl> {
public:
  using Op<ConcreteOp, OpTrait::ZeroRegions, OpTrait::OneResult, OpTrait::ZeroSuccessors,
           OpTrait::NOperands<2>::Impl>::Op;
  static vorn::ArrayRef<vorn::StringRef> getAttributeNames() { return {}; }
  // Both operands must be non-null: the result takes the type of `lhs`.
  static void build(OpBuilder &, OperationState &state, Value lhs, Value rhs) {
    if (!lhs || !rhs) report_fatal_error(vorn::Twine(ConcreteOp::getOperationName()) + ": an operand is null");
    state.addOperands({lhs, rhs});
    state.addTypes(lhs.getType());
  }
  Value getLhs() { return this->getOperation()->getOperand(0); }
  Value getRhs() { return this->getOperation()->getOperand(1); }
  LogicalResult verify() { return detail::verifyBinaryIntegerOp(this->getOperation()); }
  OpFoldResult fold(vorn::ArrayRef<Attribute> operands) {
    return detail::foldBinaryIntegerOp(this->getOperation(), operands, ConcreteOp::kKind);
  }
  static ParseResult parse(OpAsmParser &parser, OperationState &state) {
    return detail::parseBinaryIntegerOp(parser, state);
  }
  void print(OpAsmPrinter &printer) { detail::printBinaryIntegerOp(this->getOperation(), printer); }
};

class AddIOp : public BinaryIntegerOp<AddIOp> {
public:
  using BinaryIntegerOp::BinaryIntegerOp;
  static constexpr vorn::StringRef getOperationName() { return "builtin.addi"; }
  static constexpr detail::BinaryIntegerKind kKind = detail::BinaryIntegerKind::Add;
};

class MulIOp : public BinaryIntegerOp<MulIOp> {
public:
  using BinaryIntegerOp::BinaryIntegerOp;
  static constexpr vorn::StringRef getOperationName() { return "builtin.muli"; }
  static constexpr detail::BinaryIntegerKind kKind = detail::BinaryIntegerKind::Mul;
};

} // namespace omta
