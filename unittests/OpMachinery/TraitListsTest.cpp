// SPDX-License-Identifier: Apache-2.0
// The trait list of each of the dialect's operations, in order: written here
// independently of the declarations (the order decides which trait check
// reports first), and compared with the list each class is built on.
#include <gtest/gtest.h>

#include <type_traits>

#include "tazu/TazuOps.h"

namespace {

using namespace omta;
using namespace omta::tazu;
using omta::detail::TraitList;

// Checks the trait list behind each operation class against one spelled out by hand. The
// comparison is type identity on a whole TraitList, so a missing, extra or reordered trait is a
// mismatch, and `name` serves only to label the failure. expectQueryTraits fixes the list that the
// query operations share, so their lines in the test differ only in class and label. Changing an
// operation's traits therefore means changing its list here as well.
template <typename OpT, template <typename> class... Expected> void expectTraits(const char *name) {
  EXPECT_TRUE((std::is_same_v<omta::detail::TraitListOf<OpT>, TraitList<Expected...>>)) << name;
}

using Bytecode = BytecodeOpInterface;
using Effects = MemoryEffectOpInterface;

// Forwards to expectTraits with everything but the class fixed. Effects::Trait is not in this
// list, so a query that gained the memory effect interface would fail.
template <typename QueryOpT> void expectQueryTraits(const char *name) {
  expectTraits<QueryOpT, OpTrait::ZeroRegions, OpTrait::OneResult, OpTrait::OneTypedResult<Type>::Impl,
               OpTrait::ZeroSuccessors, OpTrait::ZeroOperands, OpTrait::OpInvariants, Bytecode::Trait>(name);
}

// The expectations are not fatal, so one mismatch does not hide those after it.
TEST(TraitListsTest, EveryOperationHasItsFixedList) {
  // The block loads and stores end with Effects::Trait; the two prefetches below do not have it.
  expectTraits<BlockLoad2dOp, OpTrait::ZeroRegions, OpTrait::OneResult, OpTrait::OneTypedResult<VectorType>::Impl,
               OpTrait::ZeroSuccessors, OpTrait::NOperands<6>::Impl, OpTrait::OpInvariants, Bytecode::Trait,
               Effects::Trait>("tazu.blockload2d");
  // Without a result, ZeroResults takes the place of OneResult and no OneTypedResult entry
  // follows. The seventh operand is one more than the 2D load has.
  expectTraits<BlockStore2dOp, OpTrait::ZeroRegions, OpTrait::ZeroResults, OpTrait::ZeroSuccessors,
               OpTrait::NOperands<7>::Impl, OpTrait::OpInvariants, Bytecode::Trait, Effects::Trait>(
      "tazu.blockstore2d");
  expectTraits<BlockPrefetch2dOp, OpTrait::ZeroRegions, OpTrait::ZeroResults, OpTrait::ZeroSuccessors,
               OpTrait::NOperands<6>::Impl, OpTrait::OpInvariants, Bytecode::Trait>("tazu.blockprefetch2d");
  // The typed result is plain Type here, against VectorType for the 2D load.
  expectTraits<BlockLoadOp, OpTrait::ZeroRegions, OpTrait::OneResult, OpTrait::OneTypedResult<Type>::Impl,
               OpTrait::ZeroSuccessors, OpTrait::OneOperand, OpTrait::OpInvariants, Bytecode::Trait, Effects::Trait>(
      "tazu.blockload");
  expectTraits<BlockStoreOp, OpTrait::ZeroRegions, OpTrait::ZeroResults, OpTrait::ZeroSuccessors,
               OpTrait::NOperands<2>::Impl, OpTrait::OpInvariants, Bytecode::Trait, Effects::Trait>("tazu.blockstore");
  expectTraits<PrefetchOp, OpTrait::ZeroRegions, OpTrait::ZeroResults, OpTrait::ZeroSuccessors, OpTrait::OneOperand,
               OpTrait::OpInvariants, Bytecode::Trait>("tazu.prefetch");
  // A lower bound, not an exact count: at least two operands here and at least four for
  // tazu.mma_mx.
  expectTraits<MMAOp, OpTrait::ZeroRegions, OpTrait::OneResult, OpTrait::OneTypedResult<VectorType>::Impl,
               OpTrait::ZeroSuccessors, OpTrait::AtLeastNOperands<2>::Impl, OpTrait::OpInvariants, Bytecode::Trait>(
      "tazu.mma");
  expectTraits<MMAMxOp, OpTrait::ZeroRegions, OpTrait::OneResult, OpTrait::OneTypedResult<VectorType>::Impl,
               OpTrait::ZeroSuccessors, OpTrait::AtLeastNOperands<4>::Impl, OpTrait::OpInvariants, Bytecode::Trait>(
      "tazu.mma_mx");
  expectTraits<TruncfOp, OpTrait::ZeroRegions, OpTrait::OneResult, OpTrait::OneTypedResult<Type>::Impl,
               OpTrait::ZeroSuccessors, OpTrait::OneOperand, OpTrait::OpInvariants, Bytecode::Trait>("tazu.truncf");
  expectTraits<ExtfOp, OpTrait::ZeroRegions, OpTrait::OneResult, OpTrait::OneTypedResult<Type>::Impl,
               OpTrait::ZeroSuccessors, OpTrait::OneOperand, OpTrait::OpInvariants, Bytecode::Trait>("tazu.extf");
  // Neither operands nor results, so both Zero traits appear, with ZeroSuccessors between them.
  expectTraits<MemfenceOp, OpTrait::ZeroRegions, OpTrait::ZeroResults, OpTrait::ZeroSuccessors, OpTrait::ZeroOperands,
               OpTrait::OpInvariants, Bytecode::Trait>("tazu.memfence");
  expectQueryTraits<LaneIdOp>("tazu.lane_id");
  expectQueryTraits<SubgroupIdOp>("tazu.subgroup_id");
  expectQueryTraits<SubgroupSizeOp>("tazu.subgroup_size");
  expectQueryTraits<WorkitemIdXOp>("tazu.local_id.x");
  expectQueryTraits<WorkitemIdYOp>("tazu.local_id.y");
  expectQueryTraits<WorkitemIdZOp>("tazu.local_id.z");
  expectQueryTraits<WorkgroupDimXOp>("tazu.local_size.x");
  expectQueryTraits<WorkgroupDimYOp>("tazu.local_size.y");
  expectQueryTraits<WorkgroupDimZOp>("tazu.local_size.z");
  expectQueryTraits<WorkgroupIdXOp>("tazu.group_id.x");
  expectQueryTraits<WorkgroupIdYOp>("tazu.group_id.y");
  expectQueryTraits<WorkgroupIdZOp>("tazu.group_id.z");
  expectQueryTraits<GridDimXOp>("tazu.group_count.x");
  expectQueryTraits<GridDimYOp>("tazu.group_count.y");
  expectQueryTraits<GridDimZOp>("tazu.group_count.z");
}

} // namespace
