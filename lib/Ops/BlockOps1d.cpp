// SPDX-License-Identifier: Apache-2.0
// The 1D block load and store and the cache prefetch: their syntax and the
// vector-length rule of the block operations.
#include "tazu/BlockOps1d.h"

#include <algorithm>
#include <array>

#include "omta/IR/BuiltinTypes.h"
#include "tazu/TextPieces.h"

namespace omta::tazu {
namespace {

// A 1D block message moves, per work-item, a vector of 2 to 16 bytes or of 2
// to 8 wider integers; a plain integer is always allowed. A one-element vector
// is not a plain integer and is refused.
LogicalResult verifyBlockVectorLength(Operation *op, Type type) {
  auto vector = vorn::dyn_cast<VectorType>(type);
  if (!vector) return success();
  // The full 64-bit count: truncated to 32 bits, 2^32 + 2 elements would pass
  // as 2.
  const int64_t count = vector.getNumElements();
  auto allows = [count](const auto &lengths) {
    return std::find(lengths.begin(), lengths.end(), count) != lengths.end();
  };
  static constexpr std::array<int64_t, 4> kByteLengths{2, 4, 8, 16};
  static constexpr std::array<int64_t, 3> kWideLengths{2, 4, 8};
  if (vector.getElementType().getIntOrFloatBitWidth() == 8) {
    if (!allows(kByteLengths)) return op->emitOpError("vector size must be 2, 4, 8 or 16 for 8-bit element type");
  } else if (!allows(kWideLengths)) {
    return op->emitOpError("vector size must be 2, 4 or 8 for element type > 8 bits");
  }
  return success();
}

} // namespace

//===-- BlockLoadOp ---------------------------------------------------------===//

// The load and the store read their properties in the strict form.
ParseResult BlockLoadOp::parse(OpAsmParser &parser, OperationState &state) {
  return parseOperandsWithProperties(parser, state, &parseStrictProperties<BlockLoadOp>, /*hasResults=*/true);
}

void BlockLoadOp::print(OpAsmPrinter &printer) {
  printOperandsWithProperties(printer, getOperation(), /*hasResults=*/true);
}

LogicalResult BlockLoadOp::verify() {
  // A missing result is the result-count check's to report.
  if (getOperation()->getNumResults() == 0) return success();
  return verifyBlockVectorLength(getOperation(), getRes().getType());
}

//===-- BlockStoreOp --------------------------------------------------------===//

ParseResult BlockStoreOp::parse(OpAsmParser &parser, OperationState &state) {
  return parseOperandsWithProperties(parser, state, &parseStrictProperties<BlockStoreOp>, /*hasResults=*/false);
}

void BlockStoreOp::print(OpAsmPrinter &printer) {
  printOperandsWithProperties(printer, getOperation(), /*hasResults=*/false);
}

LogicalResult BlockStoreOp::verify() {
  // A missing stored value is the operand-count check's to report.
  if (getOperation()->getNumOperands() < 2) return success();
  return verifyBlockVectorLength(getOperation(), getStoredVal().getType());
}

//===-- PrefetchOp ----------------------------------------------------------===//

// The prefetch reads its properties in the deferred form.
ParseResult PrefetchOp::parse(OpAsmParser &parser, OperationState &state) {
  return parseOperandsWithProperties(parser, state, &parseDeferredProperties, /*hasResults=*/false);
}

void PrefetchOp::print(OpAsmPrinter &printer) {
  printOperandsWithProperties(printer, getOperation(), /*hasResults=*/false);
}

} // namespace omta::tazu
