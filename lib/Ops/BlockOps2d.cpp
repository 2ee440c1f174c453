// The textual form shared by the 2D block operations.
#include "tazu/BlockOps2d.h"

#include "tazu/TextPieces.h"

namespace omta::tazu::detail {

// Parsing and printing follow the same sequence of operands, properties, attribute dictionary and
// colon, and hasResult picks a functional type or a bare list of operand types on both sides, so
// the two calls for an operation must pass the same flag.
ParseResult parseBlock2d(OpAsmParser &parser, OperationState &state, bool hasResult) {
  UnresolvedOperands operands;
  SMLoc operandsLoc;
  if (parseOperandList(parser, operands, operandsLoc) || parseDeferredProperties(parser, state) ||
      parseAttrDict(parser, state) || parser.parseColon())
    return failure();
  // Types come last in the text, so the helper also takes the still unresolved operands and their
  // location.
  if (hasResult) return parseFunctionalType(parser, operands, operandsLoc, state);
  return parseTypeList(parser, operands, operandsLoc, state);
}

void printBlock2d(OpAsmPrinter &printer, Operation *op, bool hasResult) {
  printer << ' ';
  printOperandList(printer, op->getOperands());
  printProperties(printer, op);
  printAttrDict(printer, op);
  printer << " : ";
  if (hasResult) printFunctionalType(printer, op);
  else printTypeList(printer, op->getOperandTypes());
}

} // namespace omta::tazu::detail
