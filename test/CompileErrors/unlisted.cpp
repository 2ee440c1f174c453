// SPDX-License-Identifier: Apache-2.0
// An operation of the dialect that is not in TazuOperations.
// EXPECT: an operation of the dialect is listed in TazuOperations
// EXPECT: SubgroupShuffleXorOp
#include "tazu/OpBase.h"
#include "tazu/OpSyntax.h"

namespace omta::tazu {

struct SubgroupShuffleXorOpFacts {
  static constexpr vorn::StringRef name = "tazu.subgroup_shuffle_xor";
  static constexpr vorn::StringRef summary = "";
  static constexpr vorn::StringRef description = "";
  static constexpr vorn::StringRef example = "";
  using Syntax = OperandsForm;
  static constexpr Purity purity = Purity::Pure;
  struct Properties {
    bool operator==(const Properties &) const = default;
  };
  using Arguments = List<Operand<kMatrixElementVector, "value">, Operand<kSignlessI32, "mask">>;
  using Results = List<SameTypeResult<"value", "res">>;
};

class SubgroupShuffleXorOp : public TazuOp<SubgroupShuffleXorOp, SubgroupShuffleXorOpFacts> {
public:
  using TazuOp::TazuOp;
};

} // namespace omta::tazu
