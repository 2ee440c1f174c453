// SPDX-License-Identifier: Apache-2.0
// The vector-length rule of the 1D block load and store.
#include "tazu/BlockOps1d.h"

#include <algorithm>
#include <array>

#include "omta/IR/BuiltinTypes.h"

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

LogicalResult BlockLoadOp::verify() {
  // A missing result is the result-count check's to report.
  if (getOperation()->getNumResults() == 0) return success();
  return verifyBlockVectorLength(getOperation(), getRes().getType());
}

//===-- BlockStoreOp --------------------------------------------------------===//

LogicalResult BlockStoreOp::verify() {
  // A missing stored value is the operand-count check's to report.
  if (getOperation()->getNumOperands() < 2) return success();
  return verifyBlockVectorLength(getOperation(), getStoredVal().getType());
}

} // namespace omta::tazu
