// SPDX-License-Identifier: Apache-2.0
// The one-dimensional memory operations: the sub-group block load and store
// of an integer or a short integer vector through one pointer, and the cache
// prefetch of one address. Each carries a single optional cache-control
// property; the block load and store read their properties in the strict
// form, the prefetch in the deferred form.
#pragma once

#include "tazu/OpBase.h"
#include "tazu/TazuAttrConstraints.h"

namespace omta::tazu {

// The facts shared by operations whose only property is an optional cache
// control of the attribute class CacheAttrT.
template <typename CacheAttrT, const AttrConstraint &Constraint> struct CacheControlFacts {
  struct Properties {
    CacheAttrT cache_control;
    bool operator==(const Properties &) const = default;
  };
  using CacheControl = OptionalProp<&Properties::cache_control, Constraint>;

  template <typename Self> struct Accessors {
    // Empty when no cache control is set.
    auto getCacheControl() const { return valueOf<&Properties::cache_control>(*this); }
    CacheAttrT getCacheControlAttr() const { return attrOf<&Properties::cache_control>(*this); }
  };
};

using LoadCacheControlFacts = CacheControlFacts<LoadCacheControlAttr, kLoadCacheControl>;
using StoreCacheControlFacts = CacheControlFacts<StoreCacheControlAttr, kStoreCacheControl>;

struct BlockLoadOpFacts : LoadCacheControlFacts {
  using Arguments = List<Operand<kVORNPointerType>, CacheControl>;
  using Results = List<Result<kBlockIntOrVector>>;
  using Effects = List<ReadsOperand<0>>;
};

struct BlockStoreOpFacts : StoreCacheControlFacts {
  using Arguments = List<Operand<kVORNPointerType>, Operand<kBlockIntOrVector>, CacheControl>;
  using Results = List<>;
  using Effects = List<WritesOperand<0>>;
};

struct PrefetchOpFacts : LoadCacheControlFacts {
  // Only global and generic memory can be prefetched into the cache.
  using Arguments = List<Operand<kGlobalOrGenericPointer>, CacheControl>;
  using Results = List<>;
};

// What the three operations add to TazuOp: the pointer and the setter of the
// cache control.
template <typename Derived, typename Facts, template <typename> class... Traits> class CachedAccessOp
    : public TazuOp<Derived, Facts, Traits...> {
public:
  using TazuOp<Derived, Facts, Traits...>::TazuOp;

  Value getPtr() const { return this->getOperation()->getOperand(0); }
  // An empty value clears the property.
  void setCacheControl(typename Facts::CacheControl::ValueT value) {
    this->template setValue<&Facts::Properties::cache_control>(value);
  }
};

// Reads a block of one integer or a vector of 2 to 16 integers per work-item.
class BlockLoadOp
    : public CachedAccessOp<BlockLoadOp, BlockLoadOpFacts, OpTrait::ZeroRegions, OpTrait::OneResult,
                            OpTrait::OneTypedResult<Type>::Impl, OpTrait::ZeroSuccessors, OpTrait::OneOperand,
                            OpTrait::OpInvariants, BytecodeOpInterface::Trait, MemoryEffectOpInterface::Trait> {
public:
  using CachedAccessOp::CachedAccessOp;
  using OpTrait::OneResult<BlockLoadOp>::getType;
  static constexpr vorn::StringRef getOperationName() { return "tazu.blockload"; }

  Value getRes() const { return getOperation()->getResult(0); }

  static ParseResult parse(OpAsmParser &parser, OperationState &state);
  void print(OpAsmPrinter &printer);
  LogicalResult verify();
};

// Writes a block of one integer or a vector of 2 to 16 integers per work-item.
class BlockStoreOp : public CachedAccessOp<BlockStoreOp, BlockStoreOpFacts, OpTrait::ZeroRegions, OpTrait::ZeroResults,
                                           OpTrait::ZeroSuccessors, OpTrait::NOperands<2>::Impl, OpTrait::OpInvariants,
                                           BytecodeOpInterface::Trait, MemoryEffectOpInterface::Trait> {
public:
  using CachedAccessOp::CachedAccessOp;
  static constexpr vorn::StringRef getOperationName() { return "tazu.blockstore"; }

  Value getStoredVal() const { return getOperation()->getOperand(1); }

  static ParseResult parse(OpAsmParser &parser, OperationState &state);
  void print(OpAsmPrinter &printer);
  LogicalResult verify();
};

// Hints that the memory at one address should be brought into the cache. It
// declares no memory effects.
class PrefetchOp : public CachedAccessOp<PrefetchOp, PrefetchOpFacts, OpTrait::ZeroRegions, OpTrait::ZeroResults,
                                         OpTrait::ZeroSuccessors, OpTrait::OneOperand, OpTrait::OpInvariants,
                                         BytecodeOpInterface::Trait> {
public:
  using CachedAccessOp::CachedAccessOp;
  static constexpr vorn::StringRef getOperationName() { return "tazu.prefetch"; }

  static ParseResult parse(OpAsmParser &parser, OperationState &state);
  void print(OpAsmPrinter &printer);
};

using BlockLoadOpGenericAdaptorBase = OpGenericAdaptorBase<BlockLoadOp>;
using BlockStoreOpGenericAdaptorBase = OpGenericAdaptorBase<BlockStoreOp>;
using PrefetchOpGenericAdaptorBase = OpGenericAdaptorBase<PrefetchOp>;
using BlockLoadOpAdaptor = OpAdaptor<BlockLoadOp>;
using BlockStoreOpAdaptor = OpAdaptor<BlockStoreOp>;
using PrefetchOpAdaptor = OpAdaptor<PrefetchOp>;

} // namespace omta::tazu
