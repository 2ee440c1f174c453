// SPDX-License-Identifier: Apache-2.0
// The verifiers of the 2D block operations: the hardware's tile rules of each
// operation, and the block checks the three share. The rules that depend on
// the element size are tables, one row per element size; the messages are
// composed from the rows so that a bound and its message cannot disagree.
#include <algorithm>

#include "tazu/BlockOps2d.h"

namespace omta::tazu {
namespace {

// A sub-group has 16 work-items; each holds a 16th of a loaded block.
constexpr uint32_t kSubgroupSize = 16;

// Inclusive bounds.
struct Range {
  uint32_t lo, hi;
  bool contains(uint32_t value) const { return lo <= value && value <= hi; }
};

using Choices = vorn::ArrayRef<uint32_t>;
constexpr uint32_t kOne[] = {1};
constexpr uint32_t kOneOrTwo[] = {1, 2};
constexpr uint32_t kOneTwoOrFour[] = {1, 2, 4};
constexpr uint32_t kOneTwoFourOrEight[] = {1, 2, 4, 8};
constexpr uint32_t kTileHeights[] = {1, 2, 4, 8, 16, 32};
constexpr uint32_t kBlockElemSizes[] = {8, 16, 32};
constexpr uint32_t kSixteen[] = {16};
constexpr uint32_t kEightOrSixteen[] = {8, 16};
constexpr uint32_t kSixteenOrThirtyTwo[] = {16, 32};

// No bound on tile_width * v_blocks.
constexpr uint32_t kNoLimit = 0;

// The row of `rules` for an element size, or null.
template <typename Rule> const Rule *ruleFor(vorn::ArrayRef<Rule> rules, uint32_t elemSize) {
  const Rule *rule = std::find_if(rules.begin(), rules.end(), [&](const Rule &r) { return r.elemSize == elemSize; });
  return rule == rules.end() ? nullptr : rule;
}

// Writes "1", "1 or 2", "1, 2, or 4": the values of `items` read through `value`.
template <typename T, typename Proj> void printChoices(InFlightDiagnostic &diag, vorn::ArrayRef<T> items, Proj value) {
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) diag << (items.size() > 2 ? ", " : " ");
    if (i > 0 && i + 1 == items.size()) diag << "or ";
    diag << value(items[i]);
  }
}
void printChoices(InFlightDiagnostic &diag, Choices choices) {
  printChoices(diag, choices, [](uint32_t v) { return v; });
}

LogicalResult expectBetween(Operation *op, vorn::StringRef name, uint32_t value, Range range) {
  if (range.contains(value)) return success();
  return op->emitOpError() << "expecting " << name << " to be between " << range.lo << " and " << range.hi;
}

LogicalResult expectOneOf(Operation *op, vorn::StringRef name, uint32_t value, Choices choices) {
  if (std::find(choices.begin(), choices.end(), value) != choices.end()) return success();
  InFlightDiagnostic diag = op->emitOpError();
  diag << "expecting " << name << " to be ";
  printChoices(diag, choices);
  return diag;
}

// The blocks side by side are at most `limit` elements wide.
LogicalResult expectRowWidthAtMost(Operation *op, uint32_t elemSize, uint32_t tileWidth, uint32_t vBlocks,
                                   uint32_t limit) {
  if (limit == kNoLimit || uint64_t(tileWidth) * vBlocks <= limit) return success();
  return op->emitOpError() << "tile_width * v_blocks should be less than or equal to " << limit << " for " << elemSize
                           << " bit elements";
}

// "expecting elem_size_in_bits to be 8, 16, 32, or 64": the sizes a table has rows for.
template <typename Rule> LogicalResult unsupportedElemSize(Operation *op, vorn::ArrayRef<Rule> rules) {
  InFlightDiagnostic diag = op->emitOpError();
  diag << "expecting elem_size_in_bits to be ";
  printChoices(diag, rules, [](const Rule &rule) { return rule.elemSize; });
  return diag;
}

//===-- Sizes ----------------------------------------------------------------===//

// Sizes in bits. The product of four 32-bit numbers fits in 128 bits, and so
// does a vector's size, so no size can wrap around to a matching one.
using BitCount = unsigned __int128;

void printBitCount(InFlightDiagnostic &diag, BitCount value) {
  char digits[40];
  char *end = digits + sizeof(digits), *start = end;
  do {
    *--start = static_cast<char>('0' + static_cast<unsigned>(value % 10));
    value /= 10;
  } while (value != 0);
  diag << vorn::StringRef(start, static_cast<size_t>(end - start));
}

// The result is this work-item's share of the blocks.
LogicalResult verifyResultSize(Operation *op, Type resultType, uint32_t elemSize, uint32_t tileHeight,
                               uint32_t tileWidth, uint32_t vBlocks) {
  auto vector = vorn::dyn_cast<VectorType>(resultType);
  BitCount elements = vector ? static_cast<BitCount>(vector.getNumElements()) : 1;
  BitCount resultBits = elements * getElementTypeOrSelf(resultType).getIntOrFloatBitWidth();
  BitCount expectedBits = BitCount(elemSize) * tileHeight * tileWidth * vBlocks / kSubgroupSize;
  if (resultBits == expectedBits) return success();
  InFlightDiagnostic diag = op->emitOpError();
  diag << "result size of ";
  printBitCount(diag, resultBits);
  diag << " bits does not match the expected size of ";
  printBitCount(diag, expectedBits);
  diag << " bits";
  return diag;
}

//===-- The load's hardware rules --------------------------------------------===//

// Neither transposed nor packed. tile_height is 1..32 for every size.
struct PlainLoadRule {
  uint32_t elemSize;
  Range width;
  Choices vBlocks;
  uint32_t maxRowWidth; // of tile_width * v_blocks
};
constexpr PlainLoadRule kPlainLoadRules[] = {
    // bits  tile_width  v_blocks    tile_width * v_blocks
    {8, {4, 64}, kOneTwoOrFour, 64},
    {16, {2, 32}, kOneTwoOrFour, 32},
    {32, {1, 16}, kOneOrTwo, 16},
    {64, {1, 8}, kOne, kNoLimit},
};

// Packed into 32-bit result elements. v_blocks is 1, 2 or 4 for every size.
struct PackedLoadRule {
  uint32_t elemSize;
  Range height;
  Range width;
  uint32_t maxRowWidth;
};
constexpr PackedLoadRule kPackedLoadRules[] = {
    // bits  tile_height  tile_width  tile_width * v_blocks
    {16, {2, 32}, {2, 16}, 32},
    {8, {4, 32}, {4, 16}, kNoLimit},
};

LogicalResult verifyPlainLoad(Operation *op, uint32_t elemSize, uint32_t height, uint32_t width, uint32_t vBlocks) {
  if (failed(expectBetween(op, "tile_height", height, {1, 32}))) return failure();
  const PlainLoadRule *rule = ruleFor<PlainLoadRule>(kPlainLoadRules, elemSize);
  if (!rule) return unsupportedElemSize<PlainLoadRule>(op, kPlainLoadRules);
  if (failed(expectBetween(op, "tile_width", width, rule->width)) ||
      failed(expectOneOf(op, "v_blocks", vBlocks, rule->vBlocks)))
    return failure();
  return expectRowWidthAtMost(op, elemSize, width, vBlocks, rule->maxRowWidth);
}

LogicalResult verifyTransposedLoad(Operation *op, uint32_t elemSize, uint32_t height, uint32_t width,
                                   uint32_t vBlocks) {
  if (failed(expectOneOf(op, "v_blocks", vBlocks, kOne))) return failure();
  switch (elemSize) {
  case 64:
    if (height != 8) return op->emitOpError("expecting tile_height to be 8 for 64 bit elements");
    return expectOneOf(op, "tile_width", width, kOneTwoOrFour);
  case 32:
    if (failed(expectBetween(op, "tile_height", height, {1, 32}))) return failure();
    return expectBetween(op, "tile_width", width, {1, 8});
  default: return op->emitOpError("transpose is only supported for 32 and 64 bit elements");
  }
}

LogicalResult verifyPackedLoad(Operation *op, uint32_t elemSize, uint32_t height, uint32_t width, uint32_t vBlocks) {
  if (failed(expectOneOf(op, "v_blocks", vBlocks, kOneTwoOrFour))) return failure();
  const PackedLoadRule *rule = ruleFor<PackedLoadRule>(kPackedLoadRules, elemSize);
  if (!rule) return op->emitOpError("pack_register is only supported for 8 and 16 bit elements");
  if (failed(expectBetween(op, "tile_height", height, rule->height)) ||
      failed(expectBetween(op, "tile_width", width, rule->width)))
    return failure();
  return expectRowWidthAtMost(op, elemSize, width, vBlocks, rule->maxRowWidth);
}

//===-- The store's and the prefetch's rules ---------------------------------===//

// The store's widths before the common checks. tile_height is 1..8.
struct StoreWidthRule {
  uint32_t elemSize;
  Range width;
};
constexpr StoreWidthRule kStoreWidthRules[] = {
    // bits  tile_width
    {8, {4, 64}},
    {16, {2, 32}},
    {32, {1, 16}},
    {64, {1, 8}},
};

// The widths after the common checks, which leave 8, 16 and 32 bits.
struct WidthRule {
  uint32_t elemSize;
  Choices widths;
};
constexpr WidthRule kStoreWidths[] = {
    // bits  tile_width
    {32, kSixteen},
    {16, kSixteen},
    {8, kSixteenOrThirtyTwo},
};
constexpr WidthRule kPrefetchWidths[] = {
    {32, kEightOrSixteen},
    {16, kSixteen},
    {8, kSixteenOrThirtyTwo},
};

LogicalResult expectWidthFor(Operation *op, vorn::ArrayRef<WidthRule> rules, uint32_t elemSize, uint32_t width) {
  const WidthRule *rule = ruleFor(rules, elemSize);
  // Every size the common checks let through has a row.
  if (!rule || std::find(rule->widths.begin(), rule->widths.end(), width) != rule->widths.end()) return success();
  InFlightDiagnostic diag = op->emitOpError();
  diag << "tile_width for " << elemSize << " bit elements should be equal to ";
  printChoices(diag, rule->widths);
  return diag;
}

// The value of an operand defined by an integer constant (operands that are
// absent, on unverified IR, are not constants).
std::optional<int64_t> constantOperand(Operation *op, unsigned index) {
  if (index >= op->getNumOperands() || !op->getOperand(index)) return std::nullopt;
  return getConstantIntValue(op->getOperand(index));
}

} // namespace

LogicalResult detail::verifyBlock2dCommon(Operation *op, uint32_t elemSizeInBits, uint32_t tileHeight,
                                          std::optional<uint32_t> vBlocks) {
  std::optional<int64_t> width = constantOperand(op, 1), pitch = constantOperand(op, 3);
  if (width && pitch && *pitch < *width)
    return op->emitOpError("4th operand (base pitch) should be >= 2nd operand (base width)");
  if (failed(expectOneOf(op, "'elem_size_in_bits'", elemSizeInBits, kBlockElemSizes)) ||
      failed(expectOneOf(op, "tile_height", tileHeight, kTileHeights)))
    return failure();
  if (vBlocks) return expectOneOf(op, "v_blocks", *vBlocks, kOneTwoFourOrEight);
  return success();
}

LogicalResult BlockLoad2dOp::verify() {
  Operation *op = getOperation();
  const uint32_t elemSize = getElemSizeInBits(), height = getTileHeight(), width = getTileWidth(),
                 vBlocks = getVBlocks();
  const bool transpose = getTranspose(), packRegister = getPackRegister();

  Type resultType = op->getNumResults() == 1 ? op->getResult(0).getType() : Type();
  Type resultElemType = resultType ? getElementTypeOrSelf(resultType) : Type();
  if (!resultElemType || !resultElemType.isIntOrFloat())
    return emitOpError("expecting result element type to be int or float");
  if (failed(verifyResultSize(op, resultType, elemSize, height, width, vBlocks))) return failure();
  if (transpose && packRegister) return emitOpError("transpose and pack_register are mutually exclusive");
  LogicalResult hardware = transpose      ? verifyTransposedLoad(op, elemSize, height, width, vBlocks)
                           : packRegister ? verifyPackedLoad(op, elemSize, height, width, vBlocks)
                                          : verifyPlainLoad(op, elemSize, height, width, vBlocks);
  if (failed(hardware) || failed(detail::verifyBlock2dCommon(op, elemSize, height, vBlocks))) return failure();

  if ((elemSize == 32 || packRegister) && resultElemType.getIntOrFloatBitWidth() != 32)
    return emitOpError("expecting result element type to be 32 bits");
  if (packRegister && width != kSubgroupSize)
    return emitOpError("tile_width when pack_register is true should be equal to subgroup size (16 elements)");
  return success();
}

LogicalResult BlockStore2dOp::verify() {
  Operation *op = getOperation();
  const uint32_t elemSize = getElemSizeInBits(), height = getTileHeight(), width = getTileWidth();

  if (failed(expectBetween(op, "tile_height", height, {1, 8}))) return failure();
  const StoreWidthRule *rule = ruleFor<StoreWidthRule>(kStoreWidthRules, elemSize);
  if (!rule) return unsupportedElemSize<StoreWidthRule>(op, kStoreWidthRules);
  if (failed(expectBetween(op, "tile_width", width, rule->width)) ||
      failed(detail::verifyBlock2dCommon(op, elemSize, height, std::nullopt)))
    return failure();
  return expectWidthFor(op, kStoreWidths, elemSize, width);
}

LogicalResult BlockPrefetch2dOp::verify() {
  Operation *op = getOperation();
  if (failed(detail::verifyBlock2dCommon(op, getElemSizeInBits(), getTileHeight(), getVBlocks()))) return failure();
  return expectWidthFor(op, kPrefetchWidths, getElemSizeInBits(), getTileWidth());
}

} // namespace omta::tazu
