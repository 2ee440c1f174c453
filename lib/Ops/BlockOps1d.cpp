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

// `operands <{properties}> attr-dict : types`, the properties in the strict
// form; the load's types are a function type, the store's a type list.
template <typename OpT> ParseResult parseBlockOp1d(OpAsmParser &parser, OperationState &state) {
  UnresolvedOperands operands;
  SMLoc operandsLoc;
  if (parseOperandList(parser, operands, operandsLoc) || parseStrictProperties<OpT>(parser, state) ||
      parseAttrDict(parser, state) || parser.parseColon())
    return failure();
  if constexpr (detail::FactsTable<typename OpT::Facts>::kNumResults != 0)
    return parseFunctionalType(parser, operands, operandsLoc, state);
  else
    return parseTypeList(parser, operands, operandsLoc, state);
}

void printOperandsAndProperties(OpAsmPrinter &printer, Operation *op) {
  printer << ' ';
  printOperandList(printer, op->getOperands());
  printProperties(printer, op);
  printAttrDict(printer, op);
  printer << " : ";
}

} // namespace

//===-- BlockLoadOp ---------------------------------------------------------===//

ParseResult BlockLoadOp::parse(OpAsmParser &parser, OperationState &state) {
  return parseBlockOp1d<BlockLoadOp>(parser, state);
}

void BlockLoadOp::print(OpAsmPrinter &printer) {
  printOperandsAndProperties(printer, getOperation());
  printFunctionalType(printer, getOperation());
}

LogicalResult BlockLoadOp::verify() {
  // A missing result is the result-count check's to report.
  if (getOperation()->getNumResults() == 0) return success();
  return verifyBlockVectorLength(getOperation(), getRes().getType());
}

//===-- BlockStoreOp --------------------------------------------------------===//

ParseResult BlockStoreOp::parse(OpAsmParser &parser, OperationState &state) {
  return parseBlockOp1d<BlockStoreOp>(parser, state);
}

void BlockStoreOp::print(OpAsmPrinter &printer) {
  printOperandsAndProperties(printer, getOperation());
  printTypeList(printer, getOperation()->getOperandTypes());
}

LogicalResult BlockStoreOp::verify() {
  // A missing stored value is the operand-count check's to report.
  if (getOperation()->getNumOperands() < 2) return success();
  return verifyBlockVectorLength(getOperation(), getStoredVal().getType());
}

//===-- PrefetchOp ----------------------------------------------------------===//

// `operand [<{properties}>] attr-dict : (type)`, the properties in the
// deferred form.
ParseResult PrefetchOp::parse(OpAsmParser &parser, OperationState &state) {
  UnresolvedOperands operands;
  SMLoc operandsLoc;
  if (parseOperandList(parser, operands, operandsLoc) || parseDeferredProperties(parser, state) ||
      parseAttrDict(parser, state) || parser.parseColon())
    return failure();
  return parseTypeList(parser, operands, operandsLoc, state);
}

void PrefetchOp::print(OpAsmPrinter &printer) {
  printOperandsAndProperties(printer, getOperation());
  printTypeList(printer, getOperation()->getOperandTypes());
}

} // namespace omta::tazu
