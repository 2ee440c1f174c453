// SPDX-License-Identifier: Apache-2.0
// The 2D block operations: load a tile of a 2D surface into registers, store
// one back, or prefetch one into the cache. All three address the surface by
// the same six operands (pointer, width, height, pitch, x, y) and share their
// tile fields, one textual form and the common block checks of their
// verifiers.
#pragma once

#include "tazu/OpBase.h"
#include "tazu/TazuAttrConstraints.h"
#include "tazu/TextPieces.h"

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
using Block2dSurfaceOperands = List<Operand<kVORNPointerType>, // ptr
                                    Operand<kSignlessI32>,     // base_width
                                    Operand<kSignlessI32>,     // base_height
                                    Operand<kSignlessI32>,     // base_pitch
                                    Operand<kSignlessI32>,     // x
                                    Operand<kSignlessI32>>;    // y

// The tile fields the three share, in declaration order, of the record P.
template <typename P> using Block2dTileProps =
    List<Prop<&P::elem_size_in_bits, kI32Attr>, Prop<&P::tile_width, kI32Attr>, Prop<&P::tile_height, kI32Attr>>;

struct BlockLoad2dOpFacts {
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
  using Results = List<Result<kMatrixElementVector>>;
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
  struct Properties {
    StoreCacheControlAttr cache_control;
    IntegerAttr elem_size_in_bits;
    IntegerAttr tile_height;
    IntegerAttr tile_width;
    bool operator==(const Properties &) const = default;
  };
  // The stored value comes after three of the properties in the builders'
  // parameters, yet it is the last operand.
  using Arguments = Concat<Block2dSurfaceOperands, Block2dTileProps<Properties>,
                           List<Operand<kMatrixElementVector>, // stored_val
                                OptionalProp<&Properties::cache_control, kStoreCacheControl>>>;
  using Results = List<>;
  using Effects = List<WritesOperand<0>>;

  template <typename Self> using Accessors = Block2dAccessors<Self>;
};

struct BlockPrefetch2dOpFacts {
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
  static constexpr bool kHasResult = detail::ListTraits<typename Facts::Results>::size != 0;

public:
  using Base::Base;

  Value getPtr() const { return this->getOperation()->getOperand(0); }
  Value getBaseWidth() const { return this->getOperation()->getOperand(1); }
  Value getBaseHeight() const { return this->getOperation()->getOperand(2); }
  Value getBasePitch() const { return this->getOperation()->getOperand(3); }
  Value getX() const { return this->getOperation()->getOperand(4); }
  Value getY() const { return this->getOperation()->getOperand(5); }

  void setElemSizeInBits(uint32_t value) { this->template setValue<&Props::elem_size_in_bits>(value); }
  void setTileWidth(uint32_t value) { this->template setValue<&Props::tile_width>(value); }
  void setTileHeight(uint32_t value) { this->template setValue<&Props::tile_height>(value); }
  // Stores the cache control, or clears it when given no value.
  void setCacheControl(CacheControlValue value) { this->template setValue<&Props::cache_control>(value); }

  // The properties in the deferred form.
  static ParseResult parse(OpAsmParser &parser, OperationState &state) {
    return parseOperandsWithProperties(parser, state, &parseDeferredProperties, kHasResult);
  }
  void print(OpAsmPrinter &printer) { printOperandsWithProperties(printer, this->getOperation(), kHasResult); }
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
  static constexpr vorn::StringRef getOperationName() { return "tazu.blockload2d"; }

  Value getRes() { return getOperation()->getResult(0); }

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
  static constexpr vorn::StringRef getOperationName() { return "tazu.blockstore2d"; }

  Value getStoredVal() const { return getOperation()->getOperand(6); }

  LogicalResult verify();
};

// Asks for a tile (or several side by side) to be brought into the cache.
class BlockPrefetch2dOp : public Block2dOp<BlockPrefetch2dOp, BlockPrefetch2dOpFacts, OpTrait::ZeroRegions,
                                           OpTrait::ZeroResults, OpTrait::ZeroSuccessors, OpTrait::NOperands<6>::Impl,
                                           OpTrait::OpInvariants, BytecodeOpInterface::Trait> {
public:
  using Block2dOp::Block2dOp;
  static constexpr vorn::StringRef getOperationName() { return "tazu.blockprefetch2d"; }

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
