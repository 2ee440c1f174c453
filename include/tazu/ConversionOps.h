// SPDX-License-Identifier: Apache-2.0
// The narrow-float conversions: `tazu.truncf` truncates f16 or bf16 values to
// an 8-bit or 4-bit format, `tazu.extf` extends such values back. The narrow
// values travel as i8 or i4, so each operation names the formats on both sides
// with two required element-type properties. Both are one family,
// NarrowFloatConversionOp<>, told apart by their attribute kinds, their type
// constraints and the direction of the width rule.
#pragma once

#include "tazu/OpBase.h"
#include "tazu/OpSyntax.h"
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
  using Arguments =
      List<Operand<SrcT, "src">, Prop<&Properties::src_etype, SrcAttrC>, Prop<&Properties::dst_etype, DstAttrC>>;
  using Results = List<Result<DstT, "dst">>;
  // Each element type's own text begins with its keyword (`src_etype = f16`),
  // so the braces hold the values alone.
  using Syntax = BraceForm<BraceEntries::Bare>;
  static constexpr Purity purity = Purity::Pure;

  template <typename Self> struct Accessors {
    SrcAttrT getSrcEtype() const { return attrOf<&Properties::src_etype>(*this); }
    SrcAttrT getSrcEtypeAttr() const { return getSrcEtype(); }
    DstAttrT getDstEtype() const { return attrOf<&Properties::dst_etype>(*this); }
    DstAttrT getDstEtypeAttr() const { return getDstEtype(); }
  };
};

struct TruncfOpFacts : NarrowFloatConversionFacts<TruncfSrcElemTypeAttr, kTruncfSrcElemType, TruncfDstElemTypeAttr,
                                                  kTruncfDstElemType, kHalfFloatOrVector, kNarrowIntOrVector> {
  static constexpr vorn::StringRef name = "tazu.truncf";
  static constexpr vorn::StringRef summary = "Truncates f16 or bf16 values to bf8, f8 or e2m1, carried as i8 or i4.";
  static constexpr vorn::StringRef description =
      "Converts a 16-bit float value, or a vector of them, to a narrow float format. The narrow values have no "
      "float type of their own: they travel as 8-bit or 4-bit signless integers, and the required properties "
      "`src_etype` and `dst_etype` name the formats on both sides. Source and result are both vectors or both "
      "scalars, and the destination element is narrower than the source element.";
  static constexpr vorn::StringRef example = "builtin.func @example(%x: vector<8xf16>) {\n"
                                             "  %y = tazu.truncf %x {src_etype = f16, dst_etype = bf8} "
                                             ": (vector<8xf16>) -> vector<8xi8>\n"
                                             "}\n";
};

struct ExtfOpFacts : NarrowFloatConversionFacts<ExtfSrcElemTypeAttr, kExtfSrcElemType, ExtfDstElemTypeAttr,
                                                kExtfDstElemType, kNarrowIntOrVector, kHalfFloatOrVector> {
  static constexpr vorn::StringRef name = "tazu.extf";
  static constexpr vorn::StringRef summary = "Extends bf8, f8 or e2m1 values, carried as i8 or i4, to f16 or bf16.";
  static constexpr vorn::StringRef description =
      "Converts a narrow float value, carried as an 8-bit or 4-bit signless integer, or a vector of them, to a "
      "16-bit float format. The required properties `src_etype` and `dst_etype` name the formats on both "
      "sides. Source and result are both vectors or both scalars, and the destination element is wider than "
      "the source element.";
  static constexpr vorn::StringRef example = "builtin.func @example(%x: vector<8xi8>) {\n"
                                             "  %y = tazu.extf %x {src_etype = f8, dst_etype = f16} "
                                             ": (vector<8xi8>) -> vector<8xf16>\n"
                                             "}\n";
};

template <typename Derived, typename Facts> using NarrowFloatConversionOpBase =
    TazuOp<Derived, Facts, OpTrait::ZeroRegions, OpTrait::OneResult, OpTrait::OneTypedResult<Type>::Impl,
           OpTrait::ZeroSuccessors, OpTrait::OneOperand, OpTrait::OpInvariants, BytecodeOpInterface::Trait>;

// What the two conversions share beyond their facts: the operand and result,
// the setters and the verifier (ConversionOps.cpp, instantiated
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

  Value getSrc() const { return this->template operand<"src">(); }
  Value getDst() const { return this->template result<"dst">(); }

  void setSrcEtype(SrcEtypeAttr etype) { this->template setAttr<&Properties::src_etype>(etype); }
  void setDstEtype(DstEtypeAttr etype) { this->template setAttr<&Properties::dst_etype>(etype); }

  // Source and result both vectors or both scalars; then the destination
  // element narrower (Narrows) or wider than the source element.
  LogicalResult verify();
};

class TruncfOp : public NarrowFloatConversionOp<TruncfOp, TruncfOpFacts, /*Narrows=*/true> {
public:
  using NarrowFloatConversionOp::NarrowFloatConversionOp;
};

class ExtfOp : public NarrowFloatConversionOp<ExtfOp, ExtfOpFacts, /*Narrows=*/false> {
public:
  using NarrowFloatConversionOp::NarrowFloatConversionOp;
};

using TruncfOpGenericAdaptorBase = OpGenericAdaptorBase<TruncfOp>;
using TruncfOpAdaptor = OpAdaptor<TruncfOp>;
using ExtfOpGenericAdaptorBase = OpGenericAdaptorBase<ExtfOp>;
using ExtfOpAdaptor = OpAdaptor<ExtfOp>;

extern template class NarrowFloatConversionOp<TruncfOp, TruncfOpFacts, true>;
extern template class NarrowFloatConversionOp<ExtfOp, ExtfOpFacts, false>;

} // namespace omta::tazu
