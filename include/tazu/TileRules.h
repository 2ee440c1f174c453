// SPDX-License-Identifier: Apache-2.0
// The tile rules of the 2D block load, store and prefetch as data, and what
// callers ask of them: check a configuration (every broken rule, not only the
// first), enumerate the legal configurations of an operation, the work-item's
// share of a tile and the result vector types that hold it, and the nearest
// legal configuration to an illegal one. The operations' verifiers read the
// same table: a rule and its message cannot disagree with what is listed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "omta/IR/BuiltinTypes.h"
#include "vorn/ArrayRef.h"
#include "vorn/raw_ostream.h"

namespace omta::tazu {

// A sub-group has 16 work-items; each holds a 16th of a tile.
inline constexpr uint32_t kSubgroupSize = 16;

enum class TileOp : uint8_t { Load, Store, Prefetch };

// The load's modes. Store and prefetch are always Plain. TransposeAndPack is
// the combination no rule accepts.
enum class TileMode : uint8_t { Plain, Transpose, PackRegister, TransposeAndPack };

// Every function below taking a TileOp, or a TileConfig whose `op` it reads,
// requires one of these three cases: a value that is none (a cast from a
// number) is a fatal error naming the function.

// The short name of an operation ("blockload2d"), and the operation for one.
vorn::StringRef getTileOpName(TileOp op);
std::optional<TileOp> symbolizeTileOp(vorn::StringRef name);

// A set of legal values: the inclusive range lo..hi, or, when `list` is not
// empty, the values of the list.
struct TileValues {
  uint32_t lo = 0, hi = 0;
  vorn::ArrayRef<uint32_t> list = {};
  bool contains(uint64_t value) const;
};

// What a rule constrains.
enum class TileField : uint8_t {
  ResultSize,    // the result's bits against the work-item's share
  Mode,          // the load's transpose and pack_register together
  ElemSize,      // elem_size_in_bits
  TileHeight,    // tile_height
  TileWidth,     // tile_width
  VBlocks,       // v_blocks
  RowWidth,      // tile_width * v_blocks
  Pitch,         // a constant base_pitch not below a constant base_width
  ResultElement, // the bit width of the result's element type
};

// How a broken rule is worded; the verifier reports exactly this text.
enum class TileWording : uint8_t {
  Expecting,       // "expecting tile_width to be between 2 and 32" / "... to be 1, 2, or 4"
  ExpectingQuoted, // the same with the field's name in quotes
  RowLimit,        // "tile_width * v_blocks should be less than or equal to 32 for 16 bit elements"
  WidthFor,        // "tile_width for 16 bit elements should be equal to 16"
  Fixed,           // `text`
};

// Masks of TileMode values.
inline constexpr uint8_t tileModeBit(TileMode mode) { return uint8_t(1u << unsigned(mode)); }
inline constexpr uint8_t kEveryTileMode = 0xf;

// One rule: for `op` in the modes of `modes` and, unless 0, one element size,
// `field` takes a value of `legal`. An operation's rules are checked in table
// order; its verifier reports the first broken one.
struct TileRule {
  TileOp op;
  uint8_t modes;
  uint32_t elemSize;
  TileField field;
  TileValues legal;
  TileWording wording;
  const char *text = nullptr;
};

// Every rule of the three operations, in checking order.
vorn::ArrayRef<TileRule> getTileRules();

// The fields of one operation. v_blocks is 1 for the store; transpose and
// pack_register are the load's.
struct TileConfig {
  TileOp op = TileOp::Load;
  uint32_t elemSizeInBits = 0, tileWidth = 0, tileHeight = 0, vBlocks = 1;
  bool transpose = false, packRegister = false;
  // The load's result; the result rules are checked only when it is given.
  struct Result {
    uint32_t elementBits = 0;
    uint64_t elementCount = 0;
    bool operator==(const Result &) const = default;
  };
  std::optional<Result> result;
  // The surface's base_width and base_pitch, when they are known constants.
  std::optional<int64_t> baseWidth, basePitch;

  // The fields alone, without result and surface constants.
  static TileConfig of(TileOp op, uint32_t elemSizeInBits, uint32_t tileWidth, uint32_t tileHeight,
                       uint32_t vBlocks = 1, bool transpose = false, bool packRegister = false);

  TileMode getMode() const;
  bool operator==(const TileConfig &) const = default;
};

// The configuration of a 2D block operation as its verifier reads it: the
// properties, the load's result (when its element type is an integer or a
// float) and the surface's constant base_width and base_pitch. Nothing for
// another operation.
std::optional<TileConfig> getTileConfig(Operation *op);

// A broken rule and the verifier's message for it.
struct TileViolation {
  const TileRule *rule;
  std::string message;
};

// The broken rules of `config` in checking order; with `firstOnly`, at most
// the first (what the verifier reports). Empty when the configuration is legal.
std::vector<TileViolation> checkTileConfig(const TileConfig &config, bool firstOnly = false);

// elem_size_in_bits * tile_height * tile_width * v_blocks / 16, the bits of a
// work-item's share of the tile (the division truncating); empty when it does
// not fit in 64 bits.
std::optional<uint64_t> getTileShareBits(const TileConfig &config);

// The load's result vector types whose size is the share of `config` and
// whose element type its rules allow (signless integers i8, i16, i32, then
// f16, bf16, tf32, f32). Empty for a store or prefetch, or when none fits.
// A null context is a fatal error.
std::vector<VectorType> getFittingResultTypes(const TileConfig &config, OMTAContext *context);

// Every legal configuration of `op`, sorted by elem_size_in_bits, tile_width,
// tile_height, v_blocks, transpose, pack_register. A load's configuration is
// legal when some result type of getFittingResultTypes makes it verify; the
// listed ones carry no result and no surface constants.
const std::vector<TileConfig> &getLegalTileConfigs(TileOp op);

// The legal configuration nearest to `config`, comparing in turn:
//  1. how far elem_size_in_bits is, as |log2(candidate / value)| (0 when
//     it is kept; a value of 0 counts as 1),
//  2. whether the mode (transpose, pack_register) differs,
//  3. when `config` has a result: whether the candidate refuses that result,
//  4. how many of tile_width, tile_height and v_blocks differ,
//  5. the sum of |log2(candidate / value)| over those three fields, so that
//     16 is as near to 8 as to 32,
//  6. the listing order.
// The surface constants are left out. `config` itself when it is legal.
TileConfig getNearestLegalTileConfig(const TileConfig &config);

// The legal values of one operation, mode and element size, drawn from the
// legal configurations: what --explain shows beside a broken rule.
struct TileLegalValues {
  std::vector<uint32_t> widths, heights, vBlocks;
  uint64_t maxRowWidth = 0;       // of tile_width * v_blocks
  uint32_t resultElementBits = 0; // 0 when any allowed element type will do
  bool empty() const { return widths.empty(); }
};
TileLegalValues getTileLegalValues(TileOp op, TileMode mode, uint32_t elemSizeInBits);

// `key=value` pairs separated by blanks, as tazu-opt --list-tile-configs
// prints a row; `shareBits` adds the load's share_bits.
std::string formatTileConfig(const TileConfig &config, bool shareBits = true);

// The legal configurations of `op`: one formatTileConfig row per line, or,
// with `json`, one JSON array of objects with the same keys in the same order.
void printTileConfigListing(TileOp op, bool json, vorn::raw_ostream &os);

} // namespace omta::tazu
