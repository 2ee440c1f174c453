// SPDX-License-Identifier: Apache-2.0
// The one-dimensional memory operations: the sub-group block load and store
// of an integer or a short integer vector through one pointer, and the cache
// prefetch of one address. Each carries a single optional cache-control
// property; the block load and store read their properties in the strict
// form, the prefetch in the deferred form.
#pragma once

#include "tazu/OpBase.h"
#include "tazu/OpSyntax.h"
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
  static constexpr vorn::StringRef name = "tazu.blockload";
  static constexpr vorn::StringRef summary = "Sub-group block load of an integer or a short integer vector.";
  static constexpr vorn::StringRef description =
      "Reads a one-dimensional block of memory through one pointer; each work-item of the sub-group receives a "
      "single integer or a vector of 2, 4, 8 or 16 bytes, or of 2, 4 or 8 wider integers. The optional "
      "`cache_control` sets the cache policy of the load.";
  static constexpr vorn::StringRef example =
      "builtin.func @example(%p: !vorn.ptr<1>) {\n"
      "  %v = tazu.blockload %p <{cache_control = #tazu.load_cache_control<L1c_L2uc_L3uc>}> "
      ": (!vorn.ptr<1>) -> vector<8xi16>\n"
      "}\n";
  using Arguments = List<Operand<kVORNPointerType, "ptr">, CacheControl>;
  using Results = List<Result<kBlockIntOrVector, "res">>;
  using Effects = List<ReadsOperand<0>>;
  using Syntax = MemoryForm<DictionaryParsing::Strict>;
  static constexpr Purity purity = Purity::ReadsPointer;
};

struct BlockStoreOpFacts : StoreCacheControlFacts {
  static constexpr vorn::StringRef name = "tazu.blockstore";
  static constexpr vorn::StringRef summary = "Sub-group block store of an integer or a short integer vector.";
  static constexpr vorn::StringRef description =
      "Writes a one-dimensional block of memory through one pointer; each work-item of the sub-group supplies a "
      "single integer or a vector of 2, 4, 8 or 16 bytes, or of 2, 4 or 8 wider integers. The optional "
      "`cache_control` sets the cache policy of the store.";
  static constexpr vorn::StringRef example = "builtin.func @example(%p: !vorn.ptr<1>, %v: vector<4xi8>) {\n"
                                             "  tazu.blockstore %p, %v : (!vorn.ptr<1>, vector<4xi8>)\n"
                                             "}\n";
  using Arguments = List<Operand<kVORNPointerType, "ptr">, Operand<kBlockIntOrVector, "stored_val">, CacheControl>;
  using Results = List<>;
  using Effects = List<WritesOperand<0>>;
  using Syntax = MemoryForm<DictionaryParsing::Strict>;
  static constexpr Purity purity = Purity::WritesPointer;
};

struct PrefetchOpFacts : LoadCacheControlFacts {
  static constexpr vorn::StringRef name = "tazu.prefetch";
  static constexpr vorn::StringRef summary = "Hints that the memory at one address should be brought into the cache.";
  static constexpr vorn::StringRef description =
      "Asks for the memory at the address to be brought into the cache, with the optional cache policy "
      "`cache_control`. Only global and generic memory can be prefetched. It declares no memory effect, yet "
      "passes keep it where it stands.";
  static constexpr vorn::StringRef example = "builtin.func @example(%p: !vorn.ptr<1>) {\n"
                                             "  tazu.prefetch %p : (!vorn.ptr<1>)\n"
                                             "}\n";
  // Only global and generic memory can be prefetched into the cache.
  using Arguments = List<Operand<kGlobalOrGenericPointer, "ptr">, CacheControl>;
  using Results = List<>;
  using Syntax = MemoryForm<DictionaryParsing::Deferred>;
  static constexpr Purity purity = Purity::Pinned;
};

// What the three operations add to TazuOp: the pointer and the setter of the
// cache control.
template <typename Derived, typename Facts, template <typename> class... Traits> class CachedAccessOp
    : public TazuOp<Derived, Facts, Traits...> {
public:
  using TazuOp<Derived, Facts, Traits...>::TazuOp;

  Value getPtr() const { return this->template operand<"ptr">(); }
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

  Value getRes() const { return result<"res">(); }

  LogicalResult verify();
};

// Writes a block of one integer or a vector of 2 to 16 integers per work-item.
class BlockStoreOp : public CachedAccessOp<BlockStoreOp, BlockStoreOpFacts, OpTrait::ZeroRegions, OpTrait::ZeroResults,
                                           OpTrait::ZeroSuccessors, OpTrait::NOperands<2>::Impl, OpTrait::OpInvariants,
                                           BytecodeOpInterface::Trait, MemoryEffectOpInterface::Trait> {
public:
  using CachedAccessOp::CachedAccessOp;

  Value getStoredVal() const { return operand<"stored_val">(); }

  LogicalResult verify();
};

// Hints that the memory at one address should be brought into the cache. It
// declares no memory effects.
class PrefetchOp : public CachedAccessOp<PrefetchOp, PrefetchOpFacts, OpTrait::ZeroRegions, OpTrait::ZeroResults,
                                         OpTrait::ZeroSuccessors, OpTrait::OneOperand, OpTrait::OpInvariants,
                                         BytecodeOpInterface::Trait> {
public:
  using CachedAccessOp::CachedAccessOp;
};

using BlockLoadOpGenericAdaptorBase = OpGenericAdaptorBase<BlockLoadOp>;
using BlockStoreOpGenericAdaptorBase = OpGenericAdaptorBase<BlockStoreOp>;
using PrefetchOpGenericAdaptorBase = OpGenericAdaptorBase<PrefetchOp>;
using BlockLoadOpAdaptor = OpAdaptor<BlockLoadOp>;
using BlockStoreOpAdaptor = OpAdaptor<BlockStoreOp>;
using PrefetchOpAdaptor = OpAdaptor<PrefetchOp>;

} // namespace omta::tazu
