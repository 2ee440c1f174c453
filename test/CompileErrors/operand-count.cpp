// SPDX-License-Identifier: Apache-2.0
// A written trait list that states three operands for a declaration of two.
// EXPECT: the written trait list disagrees with the declared operands
// EXPECT: BroadcastOp
#include "omta/IR/DeclaredOp.h"
#include "omta/IR/OpSyntax.h"

using namespace omta;

struct BroadcastOpFacts {
  static constexpr vorn::StringRef name = "probe.broadcast";
  static constexpr vorn::StringRef summary = "";
  static constexpr vorn::StringRef description = "";
  static constexpr vorn::StringRef example = "";
  using Syntax = OperandsForm;
  static constexpr Purity purity = Purity::Pure;
  struct Properties {
    bool operator==(const Properties &) const = default;
  };
  using Arguments = List<Operand<kAnyType, "value">, Operand<kAnyType, "lane">>;
  using Results = List<Result<kAnyType, "res">>;
};

class BroadcastOp : public DeclaredOp<BroadcastOp, BroadcastOpFacts, OpTrait::ZeroRegions, OpTrait::OneResult,
                                      OpTrait::OneTypedResult<Type>::Impl, OpTrait::ZeroSuccessors,
                                      OpTrait::NOperands<3>::Impl, OpTrait::OpInvariants, BytecodeOpInterface::Trait> {
public:
  using DeclaredOp::DeclaredOp;
};
