// SPDX-License-Identifier: Apache-2.0
// The table of the 2D block operations' tile rules and the queries over it.
// The order of the rows is the order in which the verifiers check: within one
// operation, the hardware rules of the mode (those every element size shares
// first, then the element size's own), then the checks the three operations
// share, then the rules on the result element and the final widths.
#include "tazu/TileRules.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>

#include "omta/IR/Diagnostics.h"

namespace omta::tazu {
namespace {

// The rows of the table refer to these lists without copying them, so the lists must live as long
// as the table does. The order within a list shows up in the messages that appendChoices builds;
// membership tests do not depend on it.
constexpr uint32_t kOne[] = {1};
constexpr uint32_t kOneOrTwo[] = {1, 2};
constexpr uint32_t kOneTwoOrFour[] = {1, 2, 4};
constexpr uint32_t kOneTwoFourOrEight[] = {1, 2, 4, 8};
constexpr uint32_t kPowersOfTwoTo32[] = {1, 2, 4, 8, 16, 32};
constexpr uint32_t kEight[] = {8};
constexpr uint32_t kSixteen[] = {16};
constexpr uint32_t kThirtyTwo[] = {32};
constexpr uint32_t kEightOrSixteen[] = {8, 16};
constexpr uint32_t kSixteenOrThirtyTwo[] = {16, 32};
constexpr uint32_t kEightToThirtyTwo[] = {8, 16, 32};
constexpr uint32_t kEightToSixtyFour[] = {8, 16, 32, 64};
constexpr uint32_t kTransposeSizes[] = {64, 32};
constexpr uint32_t kPackSizes[] = {16, 8};
// Every mode but the combination of both flags.
constexpr uint32_t kSingleModes[] = {uint32_t(TileMode::Plain), uint32_t(TileMode::Transpose),
                                     uint32_t(TileMode::PackRegister)};

// The two forms of legal values: an interval with both ends included, or a list. An empty list is
// what marks an interval, so oneOf must not be given an empty list, which would be read as the
// interval 0 to 0.
constexpr TileValues range(uint32_t lo, uint32_t hi) { return {lo, hi}; }
constexpr TileValues oneOf(vorn::ArrayRef<uint32_t> list) { return {0, 0, list}; }

constexpr TileOp L = TileOp::Load, S = TileOp::Store, P = TileOp::Prefetch;
constexpr uint8_t kAny = kEveryTileMode;
// Modes are bits, so that one row can cover several of them, as the row with kPlain | kTranspose
// does.
constexpr uint8_t kPlain = tileModeBit(TileMode::Plain), kTranspose = tileModeBit(TileMode::Transpose),
                  kPack = tileModeBit(TileMode::PackRegister);
using F = TileField;
using W = TileWording;

// The columns are the operation, its modes, the element size (0 for every size), the field, its
// legal values, the wording and the fixed text. Every row that applies must hold, so rows narrow
// each other: a plain load's height may be 1 to 32, and the shared row leaves 1, 2, 4, 8, 16 and
// 32 of these. A 64-bit element passes the plain load's own size row but not the shared one.
constexpr TileRule kRules[] = {
    // The load: its result holds the work-item's share; at most one mode.
    {L, kAny, 0, F::ResultSize, {}, W::Fixed},
    {L, kAny, 0, F::Mode, oneOf(kSingleModes), W::Fixed, "transpose and pack_register are mutually exclusive"},
    // Plain loads.
    {L, kPlain, 0, F::TileHeight, range(1, 32), W::Expecting},
    {L, kPlain, 0, F::ElemSize, oneOf(kEightToSixtyFour), W::Expecting},
    {L, kPlain, 8, F::TileWidth, range(4, 64), W::Expecting},
    {L, kPlain, 8, F::VBlocks, oneOf(kOneTwoOrFour), W::Expecting},
    {L, kPlain, 8, F::RowWidth, range(0, 64), W::RowLimit},
    {L, kPlain, 16, F::TileWidth, range(2, 32), W::Expecting},
    {L, kPlain, 16, F::VBlocks, oneOf(kOneTwoOrFour), W::Expecting},
    {L, kPlain, 16, F::RowWidth, range(0, 32), W::RowLimit},
    {L, kPlain, 32, F::TileWidth, range(1, 16), W::Expecting},
    {L, kPlain, 32, F::VBlocks, oneOf(kOneOrTwo), W::Expecting},
    {L, kPlain, 32, F::RowWidth, range(0, 16), W::RowLimit},
    {L, kPlain, 64, F::TileWidth, range(1, 8), W::Expecting},
    {L, kPlain, 64, F::VBlocks, oneOf(kOne), W::Expecting},
    // Transposed loads.
    {L, kTranspose, 0, F::VBlocks, oneOf(kOne), W::Expecting},
    {L, kTranspose, 0, F::ElemSize, oneOf(kTransposeSizes), W::Fixed,
     "transpose is only supported for 32 and 64 bit elements"},
    {L, kTranspose, 64, F::TileHeight, oneOf(kEight), W::Fixed, "expecting tile_height to be 8 for 64 bit elements"},
    {L, kTranspose, 64, F::TileWidth, oneOf(kOneTwoOrFour), W::Expecting},
    {L, kTranspose, 32, F::TileHeight, range(1, 32), W::Expecting},
    {L, kTranspose, 32, F::TileWidth, range(1, 8), W::Expecting},
    // Loads packed into 32-bit result elements.
    {L, kPack, 0, F::VBlocks, oneOf(kOneTwoOrFour), W::Expecting},
    {L, kPack, 0, F::ElemSize, oneOf(kPackSizes), W::Fixed,
     "pack_register is only supported for 8 and 16 bit elements"},
    {L, kPack, 16, F::TileHeight, range(2, 32), W::Expecting},
    {L, kPack, 16, F::TileWidth, range(2, 16), W::Expecting},
    {L, kPack, 16, F::RowWidth, range(0, 32), W::RowLimit},
    {L, kPack, 8, F::TileHeight, range(4, 32), W::Expecting},
    {L, kPack, 8, F::TileWidth, range(4, 16), W::Expecting},
    // The checks the three share.
    {L, kAny, 0, F::Pitch, {}, W::Fixed, "4th operand (base pitch) should be >= 2nd operand (base width)"},
    {L, kAny, 0, F::ElemSize, oneOf(kEightToThirtyTwo), W::ExpectingQuoted},
    {L, kAny, 0, F::TileHeight, oneOf(kPowersOfTwoTo32), W::Expecting},
    {L, kAny, 0, F::VBlocks, oneOf(kOneTwoFourOrEight), W::Expecting},
    // The result element, and the packed width.
    {L, kPlain | kTranspose, 32, F::ResultElement, oneOf(kThirtyTwo), W::Fixed,
     "expecting result element type to be 32 bits"},
    {L, kPack, 0, F::ResultElement, oneOf(kThirtyTwo), W::Fixed, "expecting result element type to be 32 bits"},
    {L, kPack, 0, F::TileWidth, oneOf(kSixteen), W::Fixed,
     "tile_width when pack_register is true should be equal to subgroup size (16 elements)"},

    // The store.
    {S, kAny, 0, F::TileHeight, range(1, 8), W::Expecting},
    {S, kAny, 0, F::ElemSize, oneOf(kEightToSixtyFour), W::Expecting},
    {S, kAny, 8, F::TileWidth, range(4, 64), W::Expecting},
    {S, kAny, 16, F::TileWidth, range(2, 32), W::Expecting},
    {S, kAny, 32, F::TileWidth, range(1, 16), W::Expecting},
    {S, kAny, 64, F::TileWidth, range(1, 8), W::Expecting},
    {S, kAny, 0, F::Pitch, {}, W::Fixed, "4th operand (base pitch) should be >= 2nd operand (base width)"},
    {S, kAny, 0, F::ElemSize, oneOf(kEightToThirtyTwo), W::ExpectingQuoted},
    {S, kAny, 0, F::TileHeight, oneOf(kPowersOfTwoTo32), W::Expecting},
    {S, kAny, 32, F::TileWidth, oneOf(kSixteen), W::WidthFor},
    {S, kAny, 16, F::TileWidth, oneOf(kSixteen), W::WidthFor},
    {S, kAny, 8, F::TileWidth, oneOf(kSixteenOrThirtyTwo), W::WidthFor},

    // The prefetch.
    {P, kAny, 0, F::Pitch, {}, W::Fixed, "4th operand (base pitch) should be >= 2nd operand (base width)"},
    {P, kAny, 0, F::ElemSize, oneOf(kEightToThirtyTwo), W::ExpectingQuoted},
    {P, kAny, 0, F::TileHeight, oneOf(kPowersOfTwoTo32), W::Expecting},
    {P, kAny, 0, F::VBlocks, oneOf(kOneTwoFourOrEight), W::Expecting},
    {P, kAny, 32, F::TileWidth, oneOf(kEightOrSixteen), W::WidthFor},
    {P, kAny, 16, F::TileWidth, oneOf(kSixteen), W::WidthFor},
    {P, kAny, 8, F::TileWidth, oneOf(kSixteenOrThirtyTwo), W::WidthFor},
};

// Where the rows of each operation, which stand together in the table,
// begin and end; found once, at compile time, as verifying asks for them.
constexpr auto kRuleSlices = [] {
  // Indexed by the numeric value of TileOp, as are kOpNames and the array in getLegalTileConfigs;
  // the three must keep the same order.
  std::array<std::pair<size_t, size_t>, 3> slices{};
  for (size_t op = 0; op < slices.size(); ++op) {
    // Only the first unbroken run of an operation's rows is found. A row added after another
    // operation's rows would be missed by rulesOf, although largestAllowed and enumerate, which
    // scan the whole table, would still count it.
    size_t begin = 0;
    while (begin < std::size(kRules) && size_t(kRules[begin].op) != op) ++begin;
    size_t end = begin;
    while (end < std::size(kRules) && size_t(kRules[end].op) == op) ++end;
    // The end is exclusive. An operation without rows gets an empty slice at the end of the table.
    slices[op] = {begin, end};
  }
  return slices;
}();

// Indexes without a check, so the operation must be a real case; the public functions make sure of
// that through checkTileOp.
vorn::ArrayRef<TileRule> rulesOf(TileOp op) {
  const auto [begin, end] = kRuleSlices[size_t(op)];
  return vorn::ArrayRef<TileRule>(kRules + begin, end - begin);
}

// The length of this array is also the bound that checkTileOp tests against.
constexpr std::array<vorn::StringRef, 3> kOpNames = {"blockload2d", "blockstore2d", "blockprefetch2d"};

// Sizes in bits. The product of four 32-bit numbers fits in 128 bits, and so
// does a vector's size, so no size can wrap around to a matching one.
using BitCount = unsigned __int128;

// std::to_string has no overload for the 128-bit type. Digits are produced lowest first and
// reversed on return, and the do-while form makes zero come out as "0" rather than as an empty
// string.
std::string bitCountString(BitCount value) {
  std::string digits;
  do {
    digits.push_back(static_cast<char>('0' + static_cast<unsigned>(value % 10)));
    value /= 10;
  } while (value != 0);
  return {digits.rbegin(), digits.rend()};
}

// The first factor is widened, so the whole product is computed in 128 bits. For 32-bit elements,
// height 8, width 16 and one block it is 4096 bits, of which a subgroup of 16 gives each work-item
// 256. The division comes last and drops any remainder.
BitCount shareBits(const TileConfig &config) {
  return BitCount(config.elemSizeInBits) * config.tileHeight * config.tileWidth * config.vBlocks / kSubgroupSize;
}

// Only fields whose rows use the expecting wordings need a name here; the others bring their own
// text or have it built in wordRule.
vorn::StringRef fieldName(TileField field) {
  switch (field) {
  case F::ElemSize: return "elem_size_in_bits";
  case F::TileHeight: return "tile_height";
  case F::TileWidth: return "tile_width";
  case F::VBlocks: return "v_blocks";
  default: return "";
  }
}

// "1", "1 or 2", "1, 2, or 4".
void appendChoices(std::string &out, vorn::ArrayRef<uint32_t> values) {
  for (size_t i = 0; i < values.size(); ++i) {
    // A comma is used only from three values on; with two, the space and the "or " are enough.
    if (i > 0) out += values.size() > 2 ? ", " : " ";
    if (i > 0 && i + 1 == values.size()) out += "or ";
    out += std::to_string(values[i]);
  }
}

// Builds the message of a broken rule. The result's size is passed in because the result-size
// message quotes it; no other wording uses it.
std::string wordRule(const TileRule &rule, const TileConfig &config, BitCount resultBits) {
  std::string text;
  switch (rule.wording) {
  case W::Fixed:
    // The result-size rows carry no text in the table, as their message has to name the actual and
    // the expected size.
    if (rule.field != F::ResultSize) return rule.text;
    return "result size of " + bitCountString(resultBits) + " bits does not match the expected size of " +
           bitCountString(shareBits(config)) + " bits";
  case W::Expecting:
  case W::ExpectingQuoted: {
    // The quoted form differs only in the marks around the name: "expecting 'elem_size_in_bits' to
    // be 8, 16, or 32" against "expecting tile_height to be between 1 and 32".
    const bool quoted = rule.wording == W::ExpectingQuoted;
    text = "expecting ";
    text += quoted ? "'" : "";
    text += fieldName(rule.field).str();
    text += quoted ? "' to be " : " to be ";
    if (rule.legal.list.empty())
      text += "between " + std::to_string(rule.legal.lo) + " and " + std::to_string(rule.legal.hi);
    else appendChoices(text, rule.legal.list);
    return text;
  }
  case W::RowLimit:
    // Only the upper end is named: these rows start at 0, so a product can break them only by
    // being too large.
    return "tile_width * v_blocks should be less than or equal to " + std::to_string(rule.legal.hi) + " for " +
           std::to_string(config.elemSizeInBits) + " bit elements";
  case W::WidthFor:
    text = "tile_width for " + std::to_string(config.elemSizeInBits) + " bit elements should be equal to ";
    appendChoices(text, rule.legal.list);
    return text;
  }
  return text;
}

// Whether `rule` holds for `config`; `resultBits` is the result's size.
bool holds(const TileRule &rule, const TileConfig &config, BitCount resultBits) {
  // A missing result, base width or pitch counts as holding, so a tile can be checked before those
  // are known. This is what lets enumerate test bare tiles.
  switch (rule.field) {
  case F::ResultSize: return !config.result || resultBits == shareBits(config);
  case F::Pitch: return !config.baseWidth || !config.basePitch || *config.basePitch >= *config.baseWidth;
  case F::Mode: return rule.legal.contains(uint32_t(config.getMode()));
  case F::ElemSize: return rule.legal.contains(config.elemSizeInBits);
  case F::TileHeight: return rule.legal.contains(config.tileHeight);
  case F::TileWidth: return rule.legal.contains(config.tileWidth);
  case F::VBlocks: return rule.legal.contains(config.vBlocks);
  // Widened before multiplying: in 32 bits, 65536 times 65536 would wrap to 0 and pass the row
  // limit.
  case F::RowWidth: return rule.legal.contains(uint64_t(config.tileWidth) * config.vBlocks);
  case F::ResultElement: return !config.result || rule.legal.contains(config.result->elementBits);
  }
  return true;
}

// getMode gives exactly one mode, so a single bit is tested against the row's mask. Only the
// operation, the mode and the element size decide whether a row applies; getTileLegalValues relies
// on that.
bool applies(const TileRule &rule, const TileConfig &config) {
  return rule.op == config.op && (rule.modes & tileModeBit(config.getMode())) &&
         (rule.elemSize == 0 || rule.elemSize == config.elemSizeInBits);
}

// The element types a load's result may have, in the order results are offered.
std::vector<Type> resultElementTypes(OMTAContext *context) {
  // getFittingResultTypes returns its types in this order. The widths listed below must match
  // these types, or enumerate would keep or drop loads on grounds that getFittingResultTypes does
  // not share.
  return {IntegerType::get(context, 8), IntegerType::get(context, 16), IntegerType::get(context, 32),
          Float16Type::get(context),    BFloat16Type::get(context),    FloatTF32Type::get(context),
          Float32Type::get(context)};
}
// Their widths, without a context; tf32 is narrower than its storage.
constexpr uint32_t kResultElementBits[] = {8, 16, FloatTF32Type::format.getWidth(), 32};

// The largest value any rule allows a field, so that enumeration covers
// every value some rule accepts.
uint32_t largestAllowed(TileOp op, TileField field) {
  // An interval contributes its upper end, a list its largest member. A field without any row
  // gives 0, which as a loop bound would mean no candidates at all.
  uint32_t largest = 0;
  for (const TileRule &rule : kRules) {
    if (rule.op != op || rule.field != field) continue;
    if (rule.legal.list.empty()) largest = std::max(largest, rule.legal.hi);
    for (uint32_t v : rule.legal.list) largest = std::max(largest, v);
  }
  return largest;
}

// The first rule `config` breaks, or null.
const TileRule *firstBroken(const TileConfig &config, BitCount resultBits) {
  // Follows the table's order, so the row returned is the one checkTileConfig would report first.
  for (const TileRule &rule : rulesOf(config.op))
    if (applies(rule, config) && !holds(rule, config, resultBits)) return &rule;
  return nullptr;
}

// Without a result this gives 0, but that never counts as a mismatch, because holds looks for the
// result before it compares sizes.
BitCount resultBitsOf(const TileConfig &config) {
  return config.result ? BitCount(config.result->elementBits) * config.result->elementCount : 0;
}

bool isLegal(const TileConfig &config) { return !firstBroken(config, resultBitsOf(config)); }

// Takes a copy, since it tries one result after another on it. Dividing the share evenly is not
// enough: the rules on the result element, such as 32 bits for packed loads, are checked through
// isLegal.
bool loadHasFittingResult(TileConfig config) {
  const BitCount share = shareBits(config);
  for (uint32_t bits : kResultElementBits) {
    // A share of zero would divide evenly by every width and give a vector without elements.
    if (share == 0 || share % bits != 0) continue;
    config.result = TileConfig::Result{bits, static_cast<uint64_t>(share / bits)};
    if (isLegal(config)) return true;
  }
  return false;
}

// Tries every combination up to the bounds found in the table and keeps the legal ones. Bounds and
// element sizes both come from the rows, so a changed row changes the listing without an edit
// here.
std::vector<TileConfig> enumerate(TileOp op) {
  std::vector<TileConfig> legal;
  const bool hasVBlocks = op != TileOp::Store;
  // The store has no v_blocks rows, so its bound would be 0 and the loop over blocks would never
  // run; one block is fixed instead.
  const uint32_t maxWidth = largestAllowed(op, F::TileWidth), maxHeight = largestAllowed(op, F::TileHeight),
                 maxVBlocks = hasVBlocks ? largestAllowed(op, F::VBlocks) : 1;
  // The pairs are transpose and pack_register, in that order. Both at once is left out, as the
  // load's mode row refuses it anyway.
  std::vector<std::pair<bool, bool>> modes = {{false, false}};
  if (op == TileOp::Load) modes = {{false, false}, {false, true}, {true, false}};
  std::vector<uint32_t> sizes;
  // Only lists are gathered, so an element-size row has to be written with oneOf to bring in
  // candidates.
  for (const TileRule &rule : kRules)
    if (rule.op == op && rule.field == F::ElemSize)
      for (uint32_t size : rule.legal.list) sizes.push_back(size);
  std::sort(sizes.begin(), sizes.end());
  // Several rows repeat the same sizes; without this step each tile would be listed more than
  // once.
  sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());

  // Generated in the listing order: the keys from the outermost loop in.
  for (uint32_t e : sizes)
    for (uint32_t w = 1; w <= maxWidth; ++w)
      for (uint32_t h = 1; h <= maxHeight; ++h)
        for (uint32_t v = 1; v <= maxVBlocks; ++v)
          for (auto [transpose, pack] : modes) {
            TileConfig config = TileConfig::of(op, e, w, h, v, transpose, pack);
            if (!isLegal(config)) continue;
            // A tile can pass every rule on its shape and still have no result type. An 8-bit load
            // of width 4, height 1 and one block holds 32 bits, and with a subgroup of 16 a share
            // is 2 bits, less than any element.
            if (op == TileOp::Load && !loadHasFittingResult(config)) continue;
            legal.push_back(config);
          }
  return legal;
}

// Measures in doublings, so 8 to 32 is 2 and 32 to 16 is 1, the same in both directions. Zero is
// treated as 1, because its logarithm would be infinite.
double log2Distance(uint32_t a, uint32_t b) {
  return std::fabs(std::log2(double(std::max(a, 1u))) - std::log2(double(std::max(b, 1u))));
}

// A TileOp made from a number that is no case would index past every
// table: the public entry points check it first.
size_t checkTileOp(TileOp op, const char *caller) {
  // Ends the program rather than returning an error; the caller's name is passed in only for the
  // message.
  if (size_t(op) >= kOpNames.size())
    report_fatal_error(std::string("tazu::") + caller + ": " + std::to_string(unsigned(op)) + " is no case of TileOp");
  return size_t(op);
}

} // namespace

// Takes 64 bits because the row width is a product of two 32-bit fields.
bool TileValues::contains(uint64_t value) const {
  if (list.empty()) return lo <= value && value <= hi;
  return std::find(list.begin(), list.end(), value) != list.end();
}

vorn::StringRef getTileOpName(TileOp op) { return kOpNames[checkTileOp(op, "getTileOpName")]; }

// The match is exact, and the position found becomes the enum value, so the names must stay in the
// order of TileOp.
std::optional<TileOp> symbolizeTileOp(vorn::StringRef name) {
  for (size_t i = 0; i < kOpNames.size(); ++i)
    if (kOpNames[i] == name) return TileOp(i);
  return std::nullopt;
}

// Width comes before height in the arguments. The result and the base sizes are not set here;
// callers add them afterwards where they need them.
TileConfig TileConfig::of(TileOp op, uint32_t elemSizeInBits, uint32_t tileWidth, uint32_t tileHeight, uint32_t vBlocks,
                          bool transpose, bool packRegister) {
  TileConfig config;
  config.op = op;
  config.elemSizeInBits = elemSizeInBits;
  config.tileWidth = tileWidth;
  config.tileHeight = tileHeight;
  config.vBlocks = vBlocks;
  config.transpose = transpose;
  config.packRegister = packRegister;
  return config;
}

TileMode TileConfig::getMode() const {
  // The combination is tested first. Otherwise it would pass for a plain transpose, and the rule
  // against using both flags could never fail.
  if (transpose && packRegister) return TileMode::TransposeAndPack;
  if (transpose) return TileMode::Transpose;
  return packRegister ? TileMode::PackRegister : TileMode::Plain;
}

vorn::ArrayRef<TileRule> getTileRules() { return kRules; }

// Returns the broken rules in table order, each with a pointer to its row and the finished
// message; an empty list means the tile is legal. With firstOnly the list has at most one entry,
// and no further message is built.
std::vector<TileViolation> checkTileConfig(const TileConfig &config, bool firstOnly) {
  checkTileOp(config.op, "checkTileConfig");
  std::vector<TileViolation> broken;
  const BitCount resultBits = resultBitsOf(config);
  for (const TileRule &rule : rulesOf(config.op)) {
    if (!applies(rule, config) || holds(rule, config, resultBits)) continue;
    broken.push_back({&rule, wordRule(rule, config, resultBits)});
    if (firstOnly) break;
  }
  return broken;
}

std::optional<uint64_t> getTileShareBits(const TileConfig &config) {
  BitCount share = shareBits(config);
  // Narrowing without this test would drop the high bits and return a size that looks plausible
  // but is wrong.
  if (share > UINT64_MAX) return std::nullopt;
  return static_cast<uint64_t>(share);
}

// Any result already in the tile is replaced by each candidate in turn. The whole tile is checked
// with it, base sizes included, so a tile that is illegal for another reason gets an empty list.
// With a subgroup of 16, a plain 32-bit load of height 8, width 16 and one block has a share of
// 256 bits, and only i32 and f32 vectors of 8 elements fit.
std::vector<VectorType> getFittingResultTypes(const TileConfig &config, OMTAContext *context) {
  checkTileOp(config.op, "getFittingResultTypes");
  if (!context) report_fatal_error("tazu::getFittingResultTypes: the context is null");
  std::vector<VectorType> fitting;
  if (config.op != TileOp::Load) return fitting;
  const BitCount share = shareBits(config);
  for (Type element : resultElementTypes(context)) {
    const unsigned bits = element.getIntOrFloatBitWidth();
    // All three tests must precede the narrowing below: they rule out an empty vector, a
    // fractional element count and a count above the limit for vectors.
    if (share == 0 || share % bits != 0 || share / bits > BitCount(VectorType::kMaxElements)) continue;
    TileConfig withResult = config;
    withResult.result = TileConfig::Result{bits, static_cast<uint64_t>(share / bits)};
    if (isLegal(withResult)) fitting.push_back(VectorType::get({static_cast<int64_t>(share / bits)}, element));
  }
  return fitting;
}

// The first call, for whichever operation, computes all three lists. The reference stays valid for
// the rest of the program.
const std::vector<TileConfig> &getLegalTileConfigs(TileOp op) {
  // Computed once per operation from the table, which is constant.
  static const std::array<std::vector<TileConfig>, 3> legal = {enumerate(TileOp::Load), enumerate(TileOp::Store),
                                                               enumerate(TileOp::Prefetch)};
  return legal[checkTileOp(op, "getLegalTileConfigs")];
}

// Returns the tile unchanged if it is already legal, and otherwise the listed tile with the
// smallest key.
TileConfig getNearestLegalTileConfig(const TileConfig &config) {
  checkTileOp(config.op, "getNearestLegalTileConfig");
  TileConfig probe = config;
  // The base sizes are cleared for this test only: no change to the tile could mend a pitch
  // smaller than the width, so that alone must not trigger a search.
  probe.baseWidth = probe.basePitch = std::nullopt;
  if (isLegal(probe)) return config;
  using Key = std::tuple<double, bool, bool, int, double>;
  // Tuples compare from left to right, so a closer element size outweighs everything after it,
  // followed by keeping the mode, accepting the given result, changing fewer fields, and the
  // distance in doublings. For a store of 8-bit elements with width 20, height 8 and one block,
  // widths 16 and 32 each change one field; 16 wins with a distance of about 0.32 against 0.68.
  std::optional<Key> best;
  TileConfig nearest = config;
  for (const TileConfig &candidate : getLegalTileConfigs(config.op)) {
    bool refusesResult = false;
    // The listed tiles carry no result, so the caller's is put on a copy to see whether this
    // candidate would accept it. Refusal only ranks a candidate lower and does not exclude it.
    if (config.result) {
      TileConfig withResult = candidate;
      withResult.result = config.result;
      refusesResult = !isLegal(withResult);
    }
    const bool widthDiffers = candidate.tileWidth != config.tileWidth,
               heightDiffers = candidate.tileHeight != config.tileHeight,
               vBlocksDiffer = candidate.vBlocks != config.vBlocks;
    Key key{log2Distance(candidate.elemSizeInBits, config.elemSizeInBits), candidate.getMode() != config.getMode(),
            refusesResult, int(widthDiffers) + int(heightDiffers) + int(vBlocksDiffer),
            log2Distance(candidate.tileWidth, config.tileWidth) +
                log2Distance(candidate.tileHeight, config.tileHeight) +
                log2Distance(candidate.vBlocks, config.vBlocks)};
    // The strict comparison means that on a tie the earlier tile in the listing order stays.
    if (!best || key < *best) {
      best = key;
      nearest = candidate;
    }
  }
  if (!best) return config;
  // What the caller said about the result and the base is carried over as it was; only the tile
  // itself is replaced.
  nearest.result = config.result;
  nearest.baseWidth = config.baseWidth;
  nearest.basePitch = config.basePitch;
  return nearest;
}

// Each list is gathered on its own, so not every combination of its values is legal: plain 8-bit
// loads allow width 64 and 4 blocks, but not together, as the row limit is 64. The largest row
// width is returned for that reason. All lists stay empty when no legal tile has this mode and
// element size.
TileLegalValues getTileLegalValues(TileOp op, TileMode mode, uint32_t elemSizeInBits) {
  checkTileOp(op, "getTileLegalValues");
  TileLegalValues values;
  for (const TileConfig &config : getLegalTileConfigs(op)) {
    if (config.getMode() != mode || config.elemSizeInBits != elemSizeInBits) continue;
    values.widths.push_back(config.tileWidth);
    values.heights.push_back(config.tileHeight);
    values.vBlocks.push_back(config.vBlocks);
    values.maxRowWidth = std::max(values.maxRowWidth, uint64_t(config.tileWidth) * config.vBlocks);
  }
  for (std::vector<uint32_t> *list : {&values.widths, &values.heights, &values.vBlocks}) {
    // Each value turns up in many tiles, and std::unique removes only neighbouring duplicates, so
    // the list is sorted first.
    std::sort(list->begin(), list->end());
    list->erase(std::unique(list->begin(), list->end()), list->end());
  }
  // The probe only selects rows through applies, which ignores width and height, so zeros do no
  // harm here.
  TileConfig probe =
      TileConfig::of(op, elemSizeInBits, 0, 0, 1, mode == TileMode::Transpose, mode == TileMode::PackRegister);
  // These rows list a single width, so the first entry is the whole answer. When none applies, as
  // for plain 8-bit loads, the member keeps its initial value.
  for (const TileRule &rule : rulesOf(op))
    if (rule.field == F::ResultElement && applies(rule, probe)) values.resultElementBits = rule.legal.list.front();
  return values;
}

namespace {
// The keys and values of a listed row, in listing order.
std::vector<std::pair<vorn::StringRef, std::string>> rowEntries(const TileConfig &config, bool withShareBits) {
  // The text and the JSON listing both take their entries from here, which keeps their keys and
  // order the same.
  std::vector<std::pair<vorn::StringRef, std::string>> entries = {
      {"elem_size_in_bits", std::to_string(config.elemSizeInBits)},
      {"tile_width", std::to_string(config.tileWidth)},
      {"tile_height", std::to_string(config.tileHeight)}};
  // Only keys that mean something for the operation are listed: no block count for stores, and the
  // two flags for loads alone.
  if (config.op != TileOp::Store) entries.emplace_back("v_blocks", std::to_string(config.vBlocks));
  if (config.op == TileOp::Load) {
    entries.emplace_back("transpose", config.transpose ? "true" : "false");
    entries.emplace_back("pack_register", config.packRegister ? "true" : "false");
    if (withShareBits) entries.emplace_back("share_bits", bitCountString(shareBits(config)));
  }
  return entries;
}
} // namespace

// Gives one line without a line break, such as "elem_size_in_bits=8 tile_width=16 tile_height=8"
// for a store.
std::string formatTileConfig(const TileConfig &config, bool withShareBits) {
  std::string row;
  for (const auto &[key, value] : rowEntries(config, withShareBits)) {
    if (!row.empty()) row += ' ';
    row += key.str() + "=" + value;
  }
  return row;
}

void printTileConfigListing(TileOp op, bool json, vorn::raw_ostream &os) {
  checkTileOp(op, "printTileConfigListing");
  const std::vector<TileConfig> &configs = getLegalTileConfigs(op);
  if (!json) {
    // The text form leaves the share to the default of formatTileConfig, while the JSON form below
    // asks for it explicitly.
    for (const TileConfig &config : configs) os << formatTileConfig(config) << '\n';
    return;
  }
  // Every value is a number or a boolean, written as JSON writes them.
  os << "[";
  for (size_t i = 0; i < configs.size(); ++i) {
    // The separator is written before every object but the first, so no comma trails the last one,
    // which JSON would not allow.
    os << (i ? ",\n  {" : "\n  {");
    bool first = true;
    for (const auto &[key, value] : rowEntries(configs[i], /*withShareBits=*/true)) {
      os << (first ? "\"" : ", \"") << key << "\": " << value;
      first = false;
    }
    os << "}";
  }
  // An empty listing closes on the same line and gives "[]", still a valid array.
  os << (configs.empty() ? "]\n" : "\n]\n");
}

} // namespace omta::tazu
