// SPDX-License-Identifier: Apache-2.0
// The memory fence's syntax: the deferred properties dictionary and the
// attribute dictionary, nothing else.
#include "tazu/FenceOp.h"

#include "tazu/TextPieces.h"

namespace omta::tazu {

ParseResult MemfenceOp::parse(OpAsmParser &parser, OperationState &state) {
  if (parseDeferredProperties(parser, state)) return failure();
  return parseAttrDict(parser, state);
}

// The filled-in default address space prints like any other value.
void MemfenceOp::print(OpAsmPrinter &printer) {
  printProperties(printer, getOperation());
  printAttrDict(printer, getOperation());
}

} // namespace omta::tazu
