// SPDX-License-Identifier: Apache-2.0
// The syntax shared by the fifteen queries: `[range <range>] attr-dict : type`.
#include "tazu/QueryOps.h"

#include "tazu/TextPieces.h"
#include "vorn/STLExtras.h"

namespace omta::tazu::detail {

ParseResult parseQuery(OpAsmParser &parser, OperationState &state) {
  if (succeeded(parser.parseOptionalKeyword("range"))) {
    VORN::ConstantRangeAttr range;
    if (parseFixedKindAttr(parser, range)) return failure();
    state.getOrAddProperties<QueryFamilyFacts::Properties>().range = range;
  }
  if (parseAttrDict(parser, state)) return failure();
  Type type;
  if (parser.parseColonType(type)) return failure();
  state.addTypes(type);
  return success();
}

void printQuery(OpAsmPrinter &printer, Operation *op) {
  if (VORN::ConstantRangeAttr range = op->getPropertiesStorage().as<QueryFamilyFacts::Properties>()->range) {
    printer << " range ";
    printFixedKindAttr(printer, range);
  }
  printAttrDict(printer, op);
  // All result types, so that even an operation that fails the one-result
  // check prints.
  printer << " : ";
  vorn::interleaveComma(op->getResultTypes(), printer, [&](Type type) { printer << type; });
}

} // namespace omta::tazu::detail
