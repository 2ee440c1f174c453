// SPDX-License-Identifier: Apache-2.0
// The syntax and the accumulator check shared by the two matrix
// multiply-accumulate operations.
#include "tazu/MatrixOps.h"

#include "tazu/TextPieces.h"

namespace omta::tazu::detail {

ParseResult parseMMA(OpAsmParser &parser, OperationState &state, unsigned numLeading) {
  SMLoc operandsLoc = parser.getCurrentLocation();
  UnresolvedOperands operands(numLeading);
  for (unsigned i = 0; i < numLeading; ++i)
    if ((i != 0 && parser.parseComma()) || parser.parseOperand(operands[i])) return failure();
  // The accumulator. A comma with no operand after it is accepted: generators
  // that always write the separator leave c out this way.
  if (succeeded(parser.parseOptionalComma())) {
    OpAsmParser::UnresolvedOperand c;
    OptionalParseResult parsed = parser.parseOptionalOperand(c);
    if (parsed.has_value()) {
      if (failed(*parsed)) return failure();
      operands.push_back(c);
    }
  }

  MMAProperties &properties = state.getOrAddProperties<MMAProperties>();
  return parseBraceForm(parser, state, operands, operandsLoc, [&]() -> ParseResult {
    if (parseKeywordAttr(parser, "shape", properties.shape) || parser.parseComma()) return failure();
    return parseKeywordAttr(parser, "types", properties.types);
  });
}

void printMMA(OpAsmPrinter &printer, Operation *op) {
  const MMAProperties &properties = *op->getPropertiesStorage().as<MMAProperties>();
  printBraceForm(printer, op, [&] {
    printKeywordAttr(printer, "shape", properties.shape);
    printer << ", ";
    printKeywordAttr(printer, "types", properties.types);
  });
}

LogicalResult verifyAccumulatorType(Operation *op, unsigned cIndex) {
  // Types are uniqued: equal types are the identical type.
  if (op->getNumOperands() > cIndex && op->getOperand(cIndex).getType() != op->getResult(0).getType())
    return op->emitOpError("type of C operand must match result type");
  return success();
}

} // namespace omta::tazu::detail
