// SPDX-License-Identifier: Apache-2.0
// The matrix multiply-accumulate operations: `tazu.mma` (d = a * b + c) and
// its scaled form `tazu.mma_mx`, which also takes one 8-bit scale operand for
// each of a and b. Both carry the shape and the element types as required
// properties and take the accumulator c as an optional last operand. They
// differ only in the single operands before c, so both are MMAOpBase<>,
// parameterised by their declarations.
#pragma once

#include "tazu/OpBase.h"
#include "tazu/OpSyntax.h"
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
// accumulator are `Leading` (a, b, then any scales).
template <typename Leading> struct MMAFacts {
  using Properties = MMAProperties;
  using Arguments = Concat<Leading, List<OptionalOperand<kMatrixElementVector, "c">,
                                         Prop<&Properties::shape, kMMAShape>, Prop<&Properties::types, kMMATypes>>>;
  using Results = List<Result<kMatrixElementVector, "d">>;
  using Syntax = BraceForm<BraceEntries::Keyed>;
  static constexpr Purity purity = Purity::Pure;
  template <typename Self> using Accessors = MMAAccessors<Self>;

  static constexpr unsigned kNumLeading = detail::ListTraits<Leading>::size;
};

struct MMAOpFacts : MMAFacts<List<Operand<kMatrixElementVector, "a">, Operand<kMatrixElementVector, "b">>> {
  static constexpr vorn::StringRef name = "tazu.mma";
  static constexpr vorn::StringRef summary = "Matrix multiply-accumulate of a sub-group: d = a * b (+ c).";
  static constexpr vorn::StringRef description =
      "Takes the fragments a and b of the two matrices to be multiplied and an optional accumulator c, each a "
      "one-dimensional vector held by every work-item of the sub-group, and yields the result fragment d. The "
      "shape (m, n, k) and the element types of d, a, b and c are not derived from the vector types: they are "
      "carried in the required properties `shape` and `types`.";
  static constexpr vorn::StringRef example =
      "builtin.func @example(%a: vector<8xi16>, %b: vector<8xi32>, %c: vector<8xf32>) {\n"
      "  %d = tazu.mma %a, %b, %c {shape = <m = 8, n = 16, k = 16>, types = <d = f32, a = f16, b = f16, c = f32>} "
      ": (vector<8xi16>, vector<8xi32>, vector<8xf32>) -> vector<8xf32>\n"
      "}\n";
};

struct MMAMxOpFacts : MMAFacts<List<Operand<kMatrixElementVector, "a">, Operand<kMatrixElementVector, "b">,
                                    Operand<kI8OrVector, "scale_a">, Operand<kI8OrVector, "scale_b">>> {
  static constexpr vorn::StringRef name = "tazu.mma_mx";
  static constexpr vorn::StringRef summary =
      "Scaled matrix multiply-accumulate of a sub-group: d = (a * scale_a) * (b * scale_b) (+ c).";
  static constexpr vorn::StringRef description =
      "The scaled form of tazu.mma: besides the fragments a and b and the optional accumulator c it takes one "
      "scale operand for a and one for b, each an 8-bit integer or a one-dimensional vector of them. It shares "
      "with tazu.mma the properties `shape` and `types`, the syntax (with two more operands) and the check of "
      "the accumulator type.";
  static constexpr vorn::StringRef example =
      "builtin.func @example(%a: vector<8xi32>, %b: vector<8xi32>, %sa: i8, %sb: vector<2xi8>, "
      "%c: vector<8xf32>) {\n"
      "  %d = tazu.mma_mx %a, %b, %sa, %sb, %c {shape = <m = 8, n = 16, k = 64>, "
      "types = <d = f32, a = e2m1, b = e2m1, c = f32>} "
      ": (vector<8xi32>, vector<8xi32>, i8, vector<2xi8>, vector<8xf32>) -> vector<8xf32>\n"
      "}\n";
};

namespace detail {
// "type of C operand must match result type" when the accumulator at operand
// `cIndex` is present and its type is not the result's; nothing when there
// is no result, whose absence the result-count check reports.
LogicalResult verifyAccumulatorType(Operation *op, unsigned cIndex);
} // namespace detail

template <typename Derived, typename Facts> using MMAOpBaseT =
    TazuOp<Derived, Facts, OpTrait::ZeroRegions, OpTrait::OneResult, OpTrait::OneTypedResult<VectorType>::Impl,
           OpTrait::ZeroSuccessors, OpTrait::AtLeastNOperands<Facts::kNumLeading>::template Impl, OpTrait::OpInvariants,
           BytecodeOpInterface::Trait>;

template <typename Derived, typename Facts> class MMAOpBase : public MMAOpBaseT<Derived, Facts> {
  using Base = MMAOpBaseT<Derived, Facts>;

public:
  using Base::Base;
  using typename Base::Properties;
  // The result is a vector (the invariants see to it).
  using OpTrait::OneTypedResult<VectorType>::template Impl<Derived>::getType;

  // The accumulator's operand group, which is also its operand index.
  static constexpr unsigned kAccumulatorGroup = Facts::kNumLeading;

  Value getA() const { return this->template operand<"a">(); }
  Value getB() const { return this->template operand<"b">(); }
  // Null when there is no accumulator.
  Value getC() const { return this->template operand<"c">(); }
  MutableOperandRange getCMutable() { return this->template operandMutable<"c">(); }
  Value getD() const { return this->template result<"d">(); }

  void setShape(MMAShapeAttr shape) { this->template setAttr<&MMAProperties::shape>(shape); }
  void setShapeAttr(MMAShapeAttr shape) { setShape(shape); }
  void setTypes(MMATypesAttr types) { this->template setAttr<&MMAProperties::types>(types); }
  void setTypesAttr(MMATypesAttr types) { setTypes(types); }

  LogicalResult verify() { return detail::verifyAccumulatorType(this->getOperation(), kAccumulatorGroup); }
};

class MMAOp : public MMAOpBase<MMAOp, MMAOpFacts> {
public:
  using MMAOpBase::MMAOpBase;
};

class MMAMxOp : public MMAOpBase<MMAMxOp, MMAMxOpFacts> {
public:
  using MMAOpBase::MMAOpBase;
  Value getScaleA() const { return operand<"scale_a">(); }
  Value getScaleB() const { return operand<"scale_b">(); }
};

using MMAOpGenericAdaptorBase = OpGenericAdaptorBase<MMAOp>;
using MMAOpAdaptor = OpAdaptor<MMAOp>;
using MMAMxOpGenericAdaptorBase = OpGenericAdaptorBase<MMAMxOp>;
using MMAMxOpAdaptor = OpAdaptor<MMAMxOp>;

} // namespace omta::tazu
