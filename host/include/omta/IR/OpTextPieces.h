// SPDX-License-Identifier: Apache-2.0
// The pieces declared operations compose their textual syntax from, each
// written once: operand list, the deferred and strict properties dictionary,
// the attribute dictionary, the memory operations' whole form built of those,
// the brace form of the matrix and conversion operations, the functional type
// and the type list (both resolving the operands), and attributes of a fixed
// kind. Each piece is a
// parse step that fills the OperationState and a print step that reads the
// operation; the operations name the pieces in the order of their syntax.
#pragma once

#include "omta/IR/OpImplementation.h"
#include "omta/IR/Operation.h"

namespace omta {

using UnresolvedOperands = vorn::SmallVector<OpAsmParser::UnresolvedOperand, 4>;

//===-- Operand list --------------------------------------------------------===//

// Operand references separated by ","; `loc` is where the list starts, where
// a count mismatch at resolution is reported.
ParseResult parseOperandList(OpAsmParser &parser, UnresolvedOperands &operands, SMLoc &loc);
// The operands separated by ", ".
void printOperandList(OpAsmPrinter &printer, ValueRange operands);
// `numSingle` operands separated by ","; then, when `optionalLast`, an
// optional "," and an optional operand. A "," with no operand after it is
// accepted: generators that always write the separator leave the operand out
// this way.
ParseResult parseOperandGroups(OpAsmParser &parser, UnresolvedOperands &operands, unsigned numSingle,
                               bool optionalLast);

//===-- Properties dictionary -----------------------------------------------===//

// Both forms print a blank, then "<" dictionary ">" when any property is set.
void printProperties(OpAsmPrinter &printer, Operation *op);

// Deferred form: an optional "<" attribute ">" kept as the state's properties
// attribute; the host converts it leniently when it creates the operation.
ParseResult parseDeferredProperties(OpAsmParser &parser, OperationState &state);

// Strict form: converted at once with OpT::setPropertiesFromParsedAttr (an
// absent dictionary counts as an empty one); its messages are prefixed, at the
// operation's location, with "invalid properties <dict> for op <name>: ".
template <typename OpT> ParseResult parseStrictProperties(OpAsmParser &parser, OperationState &state) {
  Attribute dict;
  if (parser.parseGenericProperties(dict)) return failure();
  if (!dict) dict = DictionaryAttr::get(parser.getContext());
  auto emitError = [&] {
    return omta::emitError(state.location)
           << "invalid properties " << dict << " for op " << OpT::getOperationName() << ": ";
  };
  return OpT::setPropertiesFromParsedAttr(state.getOrAddProperties<typename OpT::Properties>(), dict, emitError);
}

//===-- Attribute dictionary ------------------------------------------------===//

// The optional attribute dictionary. Entries named like an inherent attribute
// are checked at once against that property's constraint, the message started
// with "'<op>' op " at the dictionary's position.
ParseResult parseAttrDict(OpAsmParser &parser, OperationState &state);
// The operation's discardable attributes, inherent names elided.
void printAttrDict(OpAsmPrinter &printer, Operation *op);

//===-- Operands with properties --------------------------------------------===//

// Reads a properties dictionary into the state: parseDeferredProperties or
// parseStrictProperties<OpT>.
using PropertiesParser = ParseResult (*)(OpAsmParser &parser, OperationState &state);

// `operands [<{properties}>] attr-dict : types`, the form of the memory
// operations: the types are the function type of an operation with results,
// else the operand types in parentheses. Without a properties parser (and
// printed without properties) it is `operands attr-dict : types`.
ParseResult parseOperandsWithProperties(OpAsmParser &parser, OperationState &state, PropertiesParser parseProperties,
                                        bool hasResults);
void printOperandsWithProperties(OpAsmPrinter &printer, Operation *op, bool hasResults, bool withProperties = true);

//===-- Brace form ----------------------------------------------------------===//

// `operands {entries} attr-dict : functional-type`, the form of the matrix and
// conversion operations, from the "{" on: `parseEntries` reads what stands
// between the braces, then the function type resolves `operands` (listed
// from `operandsLoc`).
ParseResult parseBraceForm(OpAsmParser &parser, OperationState &state,
                           vorn::ArrayRef<OpAsmParser::UnresolvedOperand> operands, SMLoc operandsLoc,
                           vorn::function_ref<ParseResult()> parseEntries);
// The whole form: the operands, then `printEntries` between the braces.
void printBraceForm(OpAsmPrinter &printer, Operation *op, vorn::function_ref<void()> printEntries);

//===-- Types ---------------------------------------------------------------===//

// A function type whose inputs resolve `operands` (listed from `operandsLoc`)
// and whose results become the result types; another type gives "invalid kind
// of type specified: expected builtin.function, but found <type>".
ParseResult parseFunctionalType(OpAsmParser &parser, vorn::ArrayRef<OpAsmParser::UnresolvedOperand> operands,
                                SMLoc operandsLoc, OperationState &state);
// "(" operand types ")" " -> " result types.
void printFunctionalType(OpAsmPrinter &printer, Operation *op);

// "(" types ")" resolving `operands`, for operations without results.
ParseResult parseTypeList(OpAsmParser &parser, vorn::ArrayRef<OpAsmParser::UnresolvedOperand> operands,
                          SMLoc operandsLoc, OperationState &state);
void printTypeList(OpAsmPrinter &printer, TypeRange types);

//===-- Attributes of a fixed kind ------------------------------------------===//

// The kind's body (its own parser) or any full attribute; an attribute of
// another kind gives "invalid kind of attribute specified" at its start.
template <typename AttrT> ParseResult parseFixedKindAttr(AsmParser &parser, AttrT &result) {
  return parser.parseCustomAttributeWithFallback(result);
}
// The printer's alias, else the kind's body, else the full attribute.
template <typename AttrT> void printFixedKindAttr(AsmPrinter &printer, AttrT attr) {
  printer.printStrippedAttrOrType(attr);
}

// `keyword = <fixed-kind attribute>`, the entry of a brace group.
template <typename AttrT> ParseResult parseKeywordAttr(AsmParser &parser, vorn::StringRef keyword, AttrT &result) {
  if (parser.parseKeyword(keyword) || parser.parseEqual()) return failure();
  return parseFixedKindAttr(parser, result);
}
template <typename AttrT> void printKeywordAttr(AsmPrinter &printer, vorn::StringRef keyword, AttrT attr) {
  printer << keyword << " = ";
  printFixedKindAttr(printer, attr);
}

} // namespace omta
