// SPDX-License-Identifier: Apache-2.0
// An operation that declares a write through its pointer, with a written trait
// list that left out the memory-effect interface.
// EXPECT: the operation declares memory effects: its written trait list needs MemoryEffectOpInterface::Trait
// EXPECT: StoreOp
#include "omta/IR/DeclaredOp.h"
#include "omta/IR/OpSyntax.h"

using namespace omta;

struct StoreOpFacts {
  static constexpr vorn::StringRef name = "probe.store";
  static constexpr vorn::StringRef summary = "";
  static constexpr vorn::StringRef description = "";
  static constexpr vorn::StringRef example = "";
  using Syntax = OperandsForm;
  static constexpr Purity purity = Purity::WritesPointer;
  struct Properties {
    bool operator==(const Properties &) const = default;
  };
  using Arguments = List<Operand<kAnyType, "ptr">, Operand<kAnyType, "value">>;
  using Results = List<>;
  using Effects = List<WritesOperand<0>>;
};

class StoreOp
    : public DeclaredOp<StoreOp, StoreOpFacts, OpTrait::ZeroRegions, OpTrait::ZeroResults, OpTrait::ZeroSuccessors,
                        OpTrait::NOperands<2>::Impl, OpTrait::OpInvariants, BytecodeOpInterface::Trait> {
public:
  using DeclaredOp::DeclaredOp;
};
