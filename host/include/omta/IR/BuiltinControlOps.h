// SPDX-License-Identifier: Apache-2.0
// The builtin dialect's control flow: the counted loop with carried values,
// the two-way branch, their terminator, and calls and returns of functions.
#pragma once

#include <functional>

#include "omta/IR/BuiltinArithOps.h"

namespace omta {

// What a body-building callback of ForOp and IfOp returns: the values its
// body yields (the builder adds the builtin.yield when there are some).
using BodyBuilderFn = std::function<vorn::SmallVector<Value, 4>(OpBuilder &, Location, vorn::ArrayRef<BlockArgument>)>;

// `%r = builtin.for %k = %lb to %ub step %s carry(%acc = %init) -> T { ... }`:
// runs its body while k < ub (signed), k going from lb by step; the block's
// arguments are k and one per carried value, which start at the inits and
// take the values the body yields. The results are the last values yielded,
// the inits when the body never runs.
class ForOp : public Op<ForOp, OpTrait::OneRegion, OpTrait::ZeroSuccessors, OpTrait::AtLeastNOperands<3>::Impl>,
              public WithBuiltinFacts<ForOp> {
public:
  using Op::Op;
  static constexpr BuiltinOpFacts kFacts{
      "builtin.for", "A counted loop over an int induction variable, with carried values.",
      "%r = builtin.for %k = %lb to %ub step %s carry(%acc = %init) -> f32 { ... builtin.yield %next : f32 }", false,
      false};
  static vorn::ArrayRef<vorn::StringRef> getAttributeNames() { return {}; }
  // The body gets the induction variable and one argument per init; without
  // a callback it is empty (and must be given its yield when there are inits).
  static void build(OpBuilder &builder, OperationState &state, Value lowerBound, Value upperBound, Value step,
                    ValueRange inits = {}, const BodyBuilderFn &bodyBuilder = nullptr);
  Value getLowerBound() { return getOperation()->getOperand(0); }
  Value getUpperBound() { return getOperation()->getOperand(1); }
  Value getStep() { return getOperation()->getOperand(2); }
  OperandRange getInits() { return getOperation()->getOperands().drop_front(3); }
  Block *getBody() { return getOperation()->getRegion(0).empty() ? nullptr : &getOperation()->getRegion(0).front(); }
  BlockArgument getInductionVar() { return getBody()->getArgument(0); }
  std::vector<BlockArgument> getRegionCarriedArgs() {
    std::vector<BlockArgument> arguments = getBody()->getArguments();
    arguments.erase(arguments.begin());
    return arguments;
  }
  ResultRange getResults() { return getOperation()->getResults(); }
  // The number of times the body runs when the bounds and the step are
  // constants, else nothing.
  std::optional<uint64_t> getConstantTripCount();
  LogicalResult verify();
  static ParseResult parse(OpAsmParser &parser, OperationState &state);
  void print(OpAsmPrinter &printer);
};

// `%r = builtin.if %c -> T { ... } else { ... }`: runs the first region when
// %c holds, else the second (which may be empty when there are no results).
class IfOp : public Op<IfOp, OpTrait::ZeroSuccessors, OpTrait::OneOperand>, public WithBuiltinFacts<IfOp> {
public:
  using Op::Op;
  static constexpr BuiltinOpFacts kFacts{"builtin.if", "Runs one of two regions, as an i1 condition says.",
                                         "%r = builtin.if %c -> f32 { ... } else { ... }", false, false};
  static vorn::ArrayRef<vorn::StringRef> getAttributeNames() { return {}; }
  // Without an else callback, an if without results has an empty else region.
  static void build(OpBuilder &builder, OperationState &state, TypeRange resultTypes, Value condition,
                    const BodyBuilderFn &thenBuilder, const BodyBuilderFn &elseBuilder = nullptr);
  Value getCondition() { return getOperation()->getOperand(0); }
  Region &getThenRegion() { return getOperation()->getRegion(0); }
  Region &getElseRegion() { return getOperation()->getRegion(1); }
  ResultRange getResults() { return getOperation()->getResults(); }
  LogicalResult verify();
  static ParseResult parse(OpAsmParser &parser, OperationState &state);
  void print(OpAsmPrinter &printer);
};

namespace detail {
// What yield and return share: the operands are the values handed out.
ParseResult parseTerminator(OpAsmParser &parser, OperationState &state);
void printTerminator(Operation *op, OpAsmPrinter &printer);
} // namespace detail

// `builtin.yield %a, %b : i32, f32`: ends a for or if body with its values.
class YieldOp : public Op<YieldOp, OpTrait::ZeroRegions, OpTrait::ZeroResults, OpTrait::ZeroSuccessors>,
                public WithBuiltinFacts<YieldOp> {
public:
  using Op::Op;
  static constexpr BuiltinOpFacts kFacts{"builtin.yield", "Ends a for or if body with the values it yields.",
                                         "builtin.yield %a, %b : i32, f32", false, false};
  static vorn::ArrayRef<vorn::StringRef> getAttributeNames() { return {}; }
  static void build(OpBuilder &, OperationState &state, ValueRange values = {}) { state.addOperands(values); }
  OperandRange getResults() { return getOperation()->getOperands(); }
  LogicalResult verify();
  static ParseResult parse(OpAsmParser &parser, OperationState &state) {
    return detail::parseTerminator(parser, state);
  }
  void print(OpAsmPrinter &printer) { detail::printTerminator(getOperation(), printer); }
};

// `builtin.return %x, %y : i32, f32`: ends a function with its results.
class ReturnOp : public Op<ReturnOp, OpTrait::ZeroRegions, OpTrait::ZeroResults, OpTrait::ZeroSuccessors>,
                 public WithBuiltinFacts<ReturnOp> {
public:
  using Op::Op;
  static constexpr BuiltinOpFacts kFacts{"builtin.return", "Ends a function with its results.",
                                         "builtin.return %x, %y : i32, f32", false, false};
  static vorn::ArrayRef<vorn::StringRef> getAttributeNames() { return {}; }
  static void build(OpBuilder &, OperationState &state, ValueRange values = {}) { state.addOperands(values); }
  OperandRange getResults() { return getOperation()->getOperands(); }
  LogicalResult verify();
  static ParseResult parse(OpAsmParser &parser, OperationState &state) {
    return detail::parseTerminator(parser, state);
  }
  void print(OpAsmPrinter &printer) { detail::printTerminator(getOperation(), printer); }
};

// `%r:2 = builtin.call @f(%a) : (i32) -> (i32, f32)`: calls the function of
// the enclosing module named @f, whose type is exactly the call's.
class CallOp : public Op<CallOp, OpTrait::ZeroRegions, OpTrait::ZeroSuccessors>, public WithBuiltinFacts<CallOp> {
public:
  using Op::Op;
  static constexpr BuiltinOpFacts kFacts{"builtin.call", "Calls a function of the enclosing module.",
                                         "%r:2 = builtin.call @f(%a) : (i32) -> (i32, f32)", false, false};
  static vorn::ArrayRef<vorn::StringRef> getAttributeNames() { return {}; }
  // The callee's name is the attribute "callee", as a function's is "sym_name".
  static void build(OpBuilder &builder, OperationState &state, vorn::StringRef callee, TypeRange resultTypes,
                    ValueRange operands);
  vorn::StringRef getCallee();
  OperandRange getArgOperands() { return getOperation()->getOperands(); }
  ResultRange getResults() { return getOperation()->getResults(); }
  LogicalResult verify();
  static ParseResult parse(OpAsmParser &parser, OperationState &state);
  void print(OpAsmPrinter &printer);
};

} // namespace omta
