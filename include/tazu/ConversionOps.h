// SPDX-License-Identifier: Apache-2.0
// The narrow-float conversions: `tazu.truncf` truncates f16 or bf16 values to
// an 8-bit or 4-bit format, `tazu.extf` extends such values back. The narrow
// values travel as i8 or i4, so each operation names the formats on both sides
// with two required element-type properties. Both are one family,
// NarrowFloatConversionOp<>, told apart by their attribute kinds, their type
// constraints and the direction of the width rule.
#pragma once

#include "tazu/OpBase.h"
#include "tazu/TazuAttrConstraints.h"

namespace omta::tazu {

// The facts of a conversion from SrcT-typed values in the format SrcAttrT to
// DstT-typed values in the format DstAttrT.
template <typename SrcAttrT, const AttrConstraint &SrcAttrC, typename DstAttrT, const AttrConstraint &DstAttrC,
          const TypeConstraint &SrcT, const TypeConstraint &DstT>
struct NarrowFloatConversionFacts {
  struct Properties {
    DstAttrT dst_etype;
    SrcAttrT src_etype;
    bool operator==(const Properties &) const = default;
  };
  using Arguments = List<Operand<SrcT>, Prop<&Properties::src_etype, SrcAttrC>, Prop<&Properties::dst_etype, DstAttrC>>;
  using Results = List<Result<DstT>>;

  template <typename Self> struct Accessors {
    SrcAttrT getSrcEtype() const { return attrOf<&Properties::src_etype>(*this); }
    SrcAttrT getSrcEtypeAttr() const { return getSrcEtype(); }
    DstAttrT getDstEtype() const { return attrOf<&Properties::dst_etype>(*this); }
    DstAttrT getDstEtypeAttr() const { return getDstEtype(); }
  };
};

using TruncfOpFacts = NarrowFloatConversionFacts<TruncfSrcElemTypeAttr, kTruncfSrcElemType, TruncfDstElemTypeAttr,
                                                 kTruncfDstElemType, kHalfFloatOrVector, kNarrowIntOrVector>;
using ExtfOpFacts = NarrowFloatConversionFacts<ExtfSrcElemTypeAttr, kExtfSrcElemType, ExtfDstElemTypeAttr,
                                               kExtfDstElemType, kNarrowIntOrVector, kHalfFloatOrVector>;

template <typename Derived, typename Facts> using NarrowFloatConversionOpBase =
    TazuOp<Derived, Facts, OpTrait::ZeroRegions, OpTrait::OneResult, OpTrait::OneTypedResult<Type>::Impl,
           OpTrait::ZeroSuccessors, OpTrait::OneOperand, OpTrait::OpInvariants, BytecodeOpInterface::Trait>;

// What the two conversions share beyond their facts: the operand and result,
// the setters, the syntax and the verifier (ConversionOps.cpp, instantiated
// there for both). `Narrows` is the direction of the width rule.
template <typename Derived, typename Facts, bool Narrows> class NarrowFloatConversionOp
    : public NarrowFloatConversionOpBase<Derived, Facts> {
  using Base = NarrowFloatConversionOpBase<Derived, Facts>;

public:
  using Base::Base;
  using typename Base::Properties;
  using SrcEtypeAttr = decltype(Properties::src_etype);
  using DstEtypeAttr = decltype(Properties::dst_etype);
  using OpTrait::OneResult<Derived>::getType;

  // The text names both properties itself, so there is no properties
  // dictionary to read strictly.
  static LogicalResult setPropertiesFromParsedAttr(Properties &, Attribute, EmitErrorFn) = delete;

  Value getSrc() const { return this->getOperation()->getOperand(0); }
  Value getDst() const { return this->getOperation()->getResult(0); }

  void setSrcEtype(SrcEtypeAttr etype) { this->template setAttr<&Properties::src_etype>(etype); }
  void setDstEtype(DstEtypeAttr etype) { this->template setAttr<&Properties::dst_etype>(etype); }

  // `src {src_etype = k, dst_etype = k} attr-dict : (type) -> type`, each
  // element type in its stripped form (or in full).
  static ParseResult parse(OpAsmParser &parser, OperationState &state);
  void print(OpAsmPrinter &printer);
  // Source and result both vectors or both scalars; then the destination
  // element narrower (Narrows) or wider than the source element.
  LogicalResult verify();
};

// Truncates f16 or bf16 values to bf8, f8 or e2m1, carried as i8 or i4.
class TruncfOp : public NarrowFloatConversionOp<TruncfOp, TruncfOpFacts, /*Narrows=*/true> {
public:
  using NarrowFloatConversionOp::NarrowFloatConversionOp;
  static constexpr vorn::StringRef getOperationName() { return "tazu.truncf"; }
};

// Extends bf8, f8 or e2m1 values, carried as i8 or i4, to f16 or bf16.
class ExtfOp : public NarrowFloatConversionOp<ExtfOp, ExtfOpFacts, /*Narrows=*/false> {
public:
  using NarrowFloatConversionOp::NarrowFloatConversionOp;
  static constexpr vorn::StringRef getOperationName() { return "tazu.extf"; }
};

using TruncfOpGenericAdaptorBase = OpGenericAdaptorBase<TruncfOp>;
using TruncfOpAdaptor = OpAdaptor<TruncfOp>;
using ExtfOpGenericAdaptorBase = OpGenericAdaptorBase<ExtfOp>;
using ExtfOpAdaptor = OpAdaptor<ExtfOp>;

extern template class NarrowFloatConversionOp<TruncfOp, TruncfOpFacts, true>;
extern template class NarrowFloatConversionOp<ExtfOp, ExtfOpFacts, false>;

} // namespace omta::tazu
