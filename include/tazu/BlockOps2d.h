// SPDX-License-Identifier: Apache-2.0
// The 2D block operations: load a tile of a 2D surface into registers, store
// one back, or prefetch one into the cache. All three address the surface by
// the same six operands (pointer, width, height, pitch, x, y) and share their
// tile fields, one textual form and the common block checks of their
// verifiers.
#pragma once

#include "tazu/OpBase.h"
#include "tazu/OpSyntax.h"
#include "tazu/TazuAttrConstraints.h"

namespace omta::tazu {

// The getters of the fields the three operations share, for the operations
// and their adaptors (Self is the view, as in OpBase.h).
template <typename Self> struct Block2dAccessors {
  uint32_t getElemSizeInBits() const { return valueOf<&Self::Properties::elem_size_in_bits>(*this); }
  IntegerAttr getElemSizeInBitsAttr() const { return attrOf<&Self::Properties::elem_size_in_bits>(*this); }
  uint32_t getTileWidth() const { return valueOf<&Self::Properties::tile_width>(*this); }
  IntegerAttr getTileWidthAttr() const { return attrOf<&Self::Properties::tile_width>(*this); }
  uint32_t getTileHeight() const { return valueOf<&Self::Properties::tile_height>(*this); }
  IntegerAttr getTileHeightAttr() const { return attrOf<&Self::Properties::tile_height>(*this); }
  // The load and the prefetch take a LoadCacheControl, the store a
  // StoreCacheControl; empty when no cache control is set.
  auto getCacheControl() const { return valueOf<&Self::Properties::cache_control>(*this); }
  auto getCacheControlAttr() const { return attrOf<&Self::Properties::cache_control>(*this); }
};

// The six operands that address the surface, in operand order.
using Block2dSurfaceOperands =
    List<Operand<kVORNPointerType, "ptr">, Operand<kSignlessI32, "base_width">, Operand<kSignlessI32, "base_height">,
         Operand<kSignlessI32, "base_pitch">, Operand<kSignlessI32, "x">, Operand<kSignlessI32, "y">>;

// The tile fields the three share, in declaration order, of the record P.
template <typename P> using Block2dTileProps =
    List<Prop<&P::elem_size_in_bits, kI32Attr>, Prop<&P::tile_width, kI32Attr>, Prop<&P::tile_height, kI32Attr>>;

// What the three say of the surface and the tile, for their descriptions.
inline constexpr detail::FixedString kBlock2dSurfaceText =
    "The surface starts at `ptr` and is `base_width` bytes wide, `base_height` rows high and `base_pitch` bytes "
    "from one row to the next; the tile's top left element is at column `x` and row `y`. The tile is "
    "`tile_width` by `tile_height` elements of `elem_size_in_bits` bits.";

struct BlockLoad2dOpFacts {
  static constexpr vorn::StringRef name = "tazu.blockload2d";
  static constexpr vorn::StringRef summary = "Loads a 2D tile (or several side by side) of a surface into registers.";
  static constexpr vorn::StringRef description = detail::kJoined<
      "Loads a block of elements (a tile) from a 2D surface in memory; the block is spread over the sub-group and "
      "the result is this work-item's share of it. ",
      kBlock2dSurfaceText,
      " `v_blocks` tiles side by side are loaded at once; `transpose` transposes the tile on the way and "
      "`pack_register` packs 8- or 16-bit elements into 32-bit result elements. The optional `cache_control` "
      "sets the cache policy.">;
  static constexpr vorn::StringRef example =
      "builtin.func @example(%p: !vorn.ptr<1>, %w: i32, %h: i32, %pitch: i32, %x: i32, %y: i32) {\n"
      "  %v = tazu.blockload2d %p, %w, %h, %pitch, %x, %y <{elem_size_in_bits = 16 : i32, pack_register = false, "
      "tile_height = 8 : i32, tile_width = 16 : i32, transpose = false, v_blocks = 1 : i32}> "
      ": (!vorn.ptr<1>, i32, i32, i32, i32, i32) -> vector<8xi16>\n"
      "}\n";
  using Syntax = MemoryForm<DictionaryParsing::Deferred>;
  static constexpr Purity purity = Purity::ReadsPointer;

  struct Properties {
    LoadCacheControlAttr cache_control;
    IntegerAttr elem_size_in_bits;
    IntegerAttr pack_register;
    IntegerAttr tile_height;
    IntegerAttr tile_width;
    IntegerAttr transpose;
    IntegerAttr v_blocks;
    bool operator==(const Properties &) const = default;
  };
  using Arguments = Concat<
      Block2dSurfaceOperands, Block2dTileProps<Properties>,
      List<Prop<&Properties::v_blocks, kI32Attr>, Prop<&Properties::transpose, kI1Attr>,
           Prop<&Properties::pack_register, kI1Attr>, OptionalProp<&Properties::cache_control, kLoadCacheControl>>>;
  using Results = List<Result<kMatrixElementVector, "res">>;
  using Effects = List<ReadsOperand<0>>;

  template <typename Self> struct Accessors : Block2dAccessors<Self> {
    uint32_t getVBlocks() const { return valueOf<&Properties::v_blocks>(*this); }
    IntegerAttr getVBlocksAttr() const { return attrOf<&Properties::v_blocks>(*this); }
    bool getTranspose() const { return valueOf<&Properties::transpose>(*this); }
    IntegerAttr getTransposeAttr() const { return attrOf<&Properties::transpose>(*this); }
    bool getPackRegister() const { return valueOf<&Properties::pack_register>(*this); }
    IntegerAttr getPackRegisterAttr() const { return attrOf<&Properties::pack_register>(*this); }
  };
};

struct BlockStore2dOpFacts {
  static constexpr vorn::StringRef name = "tazu.blockstore2d";
  static constexpr vorn::StringRef summary = "Stores this work-item's share of a 2D tile into a surface.";
  static constexpr vorn::StringRef description = detail::kJoined<
      "Stores a block of elements (a tile) into a 2D surface in memory; each work-item of the sub-group supplies "
      "its share, `stored_val`. ",
      kBlock2dSurfaceText, " The optional `cache_control` sets the cache policy.">;
  static constexpr vorn::StringRef example =
      "builtin.func @example(%p: !vorn.ptr<1>, %w: i32, %h: i32, %pitch: i32, %x: i32, %y: i32, "
      "%v: vector<8xi16>) {\n"
      "  tazu.blockstore2d %p, %w, %h, %pitch, %x, %y, %v <{elem_size_in_bits = 16 : i32, tile_height = 8 : i32, "
      "tile_width = 16 : i32}> : (!vorn.ptr<1>, i32, i32, i32, i32, i32, vector<8xi16>)\n"
      "}\n";
  using Syntax = MemoryForm<DictionaryParsing::Deferred>;
  static constexpr Purity purity = Purity::WritesPointer;

  struct Properties {
    StoreCacheControlAttr cache_control;
    IntegerAttr elem_size_in_bits;
    IntegerAttr tile_height;
    IntegerAttr tile_width;
    bool operator==(const Properties &) const = default;
  };
  // The stored value comes after three of the properties in the builders'
  // parameters, yet it is the last operand.
  using Arguments = Concat<
      Block2dSurfaceOperands, Block2dTileProps<Properties>,
      List<Operand<kMatrixElementVector, "stored_val">, OptionalProp<&Properties::cache_control, kStoreCacheControl>>>;
  using Results = List<>;
  using Effects = List<WritesOperand<0>>;

  template <typename Self> using Accessors = Block2dAccessors<Self>;
};

struct BlockPrefetch2dOpFacts {
  static constexpr vorn::StringRef name = "tazu.blockprefetch2d";
  static constexpr vorn::StringRef summary =
      "Asks for a 2D tile (or several side by side) to be brought into the cache.";
  static constexpr vorn::StringRef description = detail::kJoined<
      "Prefetches a block of elements (a tile) of a 2D surface in memory into the cache. ", kBlock2dSurfaceText,
      " `v_blocks` tiles side by side are prefetched at once. The optional `cache_control` sets the cache "
      "policy. It declares no memory effect, yet passes keep it where it stands.">;
  static constexpr vorn::StringRef example =
      "builtin.func @example(%p: !vorn.ptr<1>, %w: i32, %h: i32, %pitch: i32, %x: i32, %y: i32) {\n"
      "  tazu.blockprefetch2d %p, %w, %h, %pitch, %x, %y <{elem_size_in_bits = 16 : i32, tile_height = 8 : i32, "
      "tile_width = 16 : i32, v_blocks = 1 : i32}> : (!vorn.ptr<1>, i32, i32, i32, i32, i32)\n"
      "}\n";
  using Syntax = MemoryForm<DictionaryParsing::Deferred>;
  static constexpr Purity purity = Purity::Pinned;

  struct Properties {
    LoadCacheControlAttr cache_control;
    IntegerAttr elem_size_in_bits;
    IntegerAttr tile_height;
    IntegerAttr tile_width;
    IntegerAttr v_blocks;
    bool operator==(const Properties &) const = default;
  };
  using Arguments =
      Concat<Block2dSurfaceOperands, Block2dTileProps<Properties>,
             List<Prop<&Properties::v_blocks, kI32Attr>, OptionalProp<&Properties::cache_control, kLoadCacheControl>>>;
  using Results = List<>;

  template <typename Self> struct Accessors : Block2dAccessors<Self> {
    uint32_t getVBlocks() const { return valueOf<&Properties::v_blocks>(*this); }
    IntegerAttr getVBlocksAttr() const { return attrOf<&Properties::v_blocks>(*this); }
  };
};

// What the three operation classes share: the surface operands and the
// setters of the shared fields.
template <typename Derived, typename Facts, template <typename> class... Traits> class Block2dOp
    : public TazuOp<Derived, Facts, Traits...> {
  using Base = TazuOp<Derived, Facts, Traits...>;
  using Props = typename Facts::Properties;
  using CacheControlValue = typename detail::FactsTable<Facts>::template PropOf<&Props::cache_control>::ValueT;

public:
  using Base::Base;

  Value getPtr() const { return this->template operand<"ptr">(); }
  Value getBaseWidth() const { return this->template operand<"base_width">(); }
  Value getBaseHeight() const { return this->template operand<"base_height">(); }
  Value getBasePitch() const { return this->template operand<"base_pitch">(); }
  Value getX() const { return this->template operand<"x">(); }
  Value getY() const { return this->template operand<"y">(); }

  void setElemSizeInBits(uint32_t value) { this->template setValue<&Props::elem_size_in_bits>(value); }
  void setTileWidth(uint32_t value) { this->template setValue<&Props::tile_width>(value); }
  void setTileHeight(uint32_t value) { this->template setValue<&Props::tile_height>(value); }
  // Stores the cache control, or clears it when given no value.
  void setCacheControl(CacheControlValue value) { this->template setValue<&Props::cache_control>(value); }
};

// Loads a tile (or several side by side) into registers; the result is this
// work-item's share of it.
class BlockLoad2dOp
    : public Block2dOp<BlockLoad2dOp, BlockLoad2dOpFacts, OpTrait::ZeroRegions, OpTrait::OneResult,
                       OpTrait::OneTypedResult<VectorType>::Impl, OpTrait::ZeroSuccessors, OpTrait::NOperands<6>::Impl,
                       OpTrait::OpInvariants, BytecodeOpInterface::Trait, MemoryEffectOpInterface::Trait> {
public:
  using Block2dOp::Block2dOp;
  using OpTrait::OneTypedResult<VectorType>::Impl<BlockLoad2dOp>::getType;

  Value getRes() { return result<"res">(); }

  void setVBlocks(uint32_t value) { setValue<&Properties::v_blocks>(value); }
  void setTranspose(bool value) { setValue<&Properties::transpose>(value); }
  void setPackRegister(bool value) { setValue<&Properties::pack_register>(value); }

  LogicalResult verify();
};

// Stores this work-item's share of a tile.
class BlockStore2dOp : public Block2dOp<BlockStore2dOp, BlockStore2dOpFacts, OpTrait::ZeroRegions, OpTrait::ZeroResults,
                                        OpTrait::ZeroSuccessors, OpTrait::NOperands<7>::Impl, OpTrait::OpInvariants,
                                        BytecodeOpInterface::Trait, MemoryEffectOpInterface::Trait> {
public:
  using Block2dOp::Block2dOp;

  Value getStoredVal() const { return operand<"stored_val">(); }

  LogicalResult verify();
};

// Asks for a tile (or several side by side) to be brought into the cache.
class BlockPrefetch2dOp : public Block2dOp<BlockPrefetch2dOp, BlockPrefetch2dOpFacts, OpTrait::ZeroRegions,
                                           OpTrait::ZeroResults, OpTrait::ZeroSuccessors, OpTrait::NOperands<6>::Impl,
                                           OpTrait::OpInvariants, BytecodeOpInterface::Trait> {
public:
  using Block2dOp::Block2dOp;

  void setVBlocks(uint32_t value) { setValue<&Properties::v_blocks>(value); }

  LogicalResult verify();
};

using BlockLoad2dOpGenericAdaptorBase = OpGenericAdaptorBase<BlockLoad2dOp>;
using BlockStore2dOpGenericAdaptorBase = OpGenericAdaptorBase<BlockStore2dOp>;
using BlockPrefetch2dOpGenericAdaptorBase = OpGenericAdaptorBase<BlockPrefetch2dOp>;
using BlockLoad2dOpAdaptor = OpAdaptor<BlockLoad2dOp>;
using BlockStore2dOpAdaptor = OpAdaptor<BlockStore2dOp>;
using BlockPrefetch2dOpAdaptor = OpAdaptor<BlockPrefetch2dOp>;

} // namespace omta::tazu
