// SPDX-License-Identifier: Apache-2.0
// The matrix multiply-accumulate operations: `tazu.mma` (d = a * b + c) and
// its scaled form `tazu.mma_mx`, which also takes one 8-bit scale operand for
// each of a and b. Both carry the shape and the element types as required
// properties and take the accumulator c as an optional last operand. They
// differ only in the single operands before c, so both are MMAOpBase<>,
// parameterised by the constraints of those leading operands.
#pragma once

#include "tazu/OpBase.h"
#include "tazu/TazuAttrConstraints.h"

namespace omta::tazu {

// The record of both operations: the shape and the element types.
struct MMAProperties {
  MMAShapeAttr shape;
  MMATypesAttr types;
  bool operator==(const MMAProperties &) const = default;
};

// The property getters, shared by the operations and their adaptors.
template <typename Self> struct MMAAccessors {
  MMAShapeAttr getShape() const { return attrOf<&MMAProperties::shape>(*this); }
  MMAShapeAttr getShapeAttr() const { return getShape(); }
  MMATypesAttr getTypes() const { return attrOf<&MMAProperties::types>(*this); }
  MMATypesAttr getTypesAttr() const { return getTypes(); }
};

// The facts of a multiply-accumulate whose single operands before the
// accumulator have the constraints `Leading` (a, b, then any scales).
template <const TypeConstraint &...Leading> struct MMAFacts {
  using Properties = MMAProperties;
  using Arguments = List<Operand<Leading>..., OptionalOperand<kMatrixElementVector>,
                         Prop<&Properties::shape, kMMAShape>, Prop<&Properties::types, kMMATypes>>;
  using Results = List<Result<kMatrixElementVector>>;
  template <typename Self> using Accessors = MMAAccessors<Self>;
};

namespace detail {
// The syntax of both: `a, b[, scales...][, c] {shape = <...>, types = <...>}
// attr-dict : functional-type`, with `numLeading` operands before c.
ParseResult parseMMA(OpAsmParser &parser, OperationState &state, unsigned numLeading);
void printMMA(OpAsmPrinter &printer, Operation *op);
// "type of C operand must match result type" when the accumulator at operand
// `cIndex` is present and its type is not the result's.
LogicalResult verifyAccumulatorType(Operation *op, unsigned cIndex);
} // namespace detail

template <typename Derived, const TypeConstraint &...Leading> using MMAOpBaseT =
    TazuOp<Derived, MMAFacts<Leading...>, OpTrait::ZeroRegions, OpTrait::OneResult,
           OpTrait::OneTypedResult<VectorType>::Impl, OpTrait::ZeroSuccessors,
           OpTrait::AtLeastNOperands<sizeof...(Leading)>::template Impl, OpTrait::OpInvariants,
           BytecodeOpInterface::Trait>;

template <typename Derived, const TypeConstraint &...Leading> class MMAOpBase : public MMAOpBaseT<Derived, Leading...> {
  using Base = MMAOpBaseT<Derived, Leading...>;

public:
  using Base::Base;
  using typename Base::Properties;
  // The result is a vector (the invariants see to it).
  using OpTrait::OneTypedResult<VectorType>::template Impl<Derived>::getType;

  // The accumulator's operand group, which is also its operand index.
  static constexpr unsigned kAccumulatorGroup = sizeof...(Leading);

  Value getA() const { return this->getOperation()->getOperand(0); }
  Value getB() const { return this->getOperation()->getOperand(1); }
  // Null when there is no accumulator.
  Value getC() const { return this->optionalOperand(kAccumulatorGroup); }
  MutableOperandRange getCMutable() { return this->getODSOperandsMutable(kAccumulatorGroup); }
  Value getD() const { return this->getOperation()->getResult(0); }

  void setShape(MMAShapeAttr shape) { this->template setAttr<&MMAProperties::shape>(shape); }
  void setShapeAttr(MMAShapeAttr shape) { setShape(shape); }
  void setTypes(MMATypesAttr types) { this->template setAttr<&MMAProperties::types>(types); }
  void setTypesAttr(MMATypesAttr types) { setTypes(types); }

  static ParseResult parse(OpAsmParser &parser, OperationState &state) {
    return detail::parseMMA(parser, state, kAccumulatorGroup);
  }
  void print(OpAsmPrinter &printer) { detail::printMMA(printer, this->getOperation()); }
  LogicalResult verify() { return detail::verifyAccumulatorType(this->getOperation(), kAccumulatorGroup); }
};

// Matrix multiply-accumulate: d = a * b (+ c).
class MMAOp : public MMAOpBase<MMAOp, kMatrixElementVector, kMatrixElementVector> {
public:
  using MMAOpBase::MMAOpBase;
  static constexpr vorn::StringRef getOperationName() { return "tazu.mma"; }
};

// Scaled matrix multiply-accumulate: a and b are scaled by the 8-bit values
// scale_a and scale_b.
class MMAMxOp : public MMAOpBase<MMAMxOp, kMatrixElementVector, kMatrixElementVector, kI8OrVector, kI8OrVector> {
public:
  using MMAOpBase::MMAOpBase;
  static constexpr vorn::StringRef getOperationName() { return "tazu.mma_mx"; }
  Value getScaleA() const { return getOperation()->getOperand(2); }
  Value getScaleB() const { return getOperation()->getOperand(3); }
};

using MMAOpGenericAdaptorBase = OpGenericAdaptorBase<MMAOp>;
using MMAOpAdaptor = OpAdaptor<MMAOp>;
using MMAMxOpGenericAdaptorBase = OpGenericAdaptorBase<MMAMxOp>;
using MMAMxOpAdaptor = OpAdaptor<MMAMxOp>;

} // namespace omta::tazu
