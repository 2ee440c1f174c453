// SPDX-License-Identifier: Apache-2.0
// The shared textual pieces of the operations.
#include "omta/IR/OpTextPieces.h"

#include <algorithm>

#include "omta/IR/BuiltinTypes.h"
#include "vorn/STLExtras.h"

namespace omta {

ParseResult parseOperandList(OpAsmParser &parser, UnresolvedOperands &operands, SMLoc &loc) {
  loc = parser.getCurrentLocation();
  return parser.parseOperandList(operands);
}

void printOperandList(OpAsmPrinter &printer, ValueRange operands) { printer.printOperands(operands); }

void printProperties(OpAsmPrinter &printer, Operation *op) {
  printer << ' ';
  printer.printProperties(op);
}

ParseResult parseDeferredProperties(OpAsmParser &parser, OperationState &state) {
  if (parser.parseGenericProperties(state.propertiesAttr)) return failure();
  // The conversion drops entries that name no property; a misspelt key would
  // otherwise vanish without a word.
  auto dict = vorn::dyn_cast_or_null<DictionaryAttr>(state.propertiesAttr);
  if (!dict) return success();
  vorn::ArrayRef<StringAttr> names = state.name.getAttributeNames();
  for (const NamedAttribute &entry : dict.getValue())
    if (std::find(names.begin(), names.end(), entry.getName()) == names.end())
      emitWarning(state.location) << "unknown property '" << entry.getName().getValue() << "' of '"
                                  << state.name.getStringRef() << "' is ignored";
  return success();
}

ParseResult parseAttrDict(OpAsmParser &parser, OperationState &state) {
  SMLoc loc = parser.getCurrentLocation();
  NamedAttrList attrs;
  if (parser.parseOptionalAttrDict(attrs)) return failure();
  if (const OperationModel *model = state.name.getModel()) {
    auto emitError = [&] { return parser.emitError(loc) << "'" << state.name.getStringRef() << "' op "; };
    if (failed(model->verifyInherentAttrs(state.name, attrs, emitError))) return failure();
  }
  state.addAttributes(attrs.getAttrs());
  return success();
}

void printAttrDict(OpAsmPrinter &printer, Operation *op) {
  vorn::SmallVector<vorn::StringRef, 8> inherent;
  for (StringAttr name : op->getName().getAttributeNames()) inherent.push_back(name.getValue());
  printer.printOptionalAttrDict(op->getDiscardableAttrDictionary().getValue(), inherent);
}

ParseResult parseOperandsWithProperties(OpAsmParser &parser, OperationState &state, PropertiesParser parseProperties,
                                        bool hasResults) {
  UnresolvedOperands operands;
  SMLoc operandsLoc;
  if (parseOperandList(parser, operands, operandsLoc) || (parseProperties && parseProperties(parser, state)) ||
      parseAttrDict(parser, state) || parser.parseColon())
    return failure();
  if (hasResults) return parseFunctionalType(parser, operands, operandsLoc, state);
  return parseTypeList(parser, operands, operandsLoc, state);
}

void printOperandsWithProperties(OpAsmPrinter &printer, Operation *op, bool hasResults, bool withProperties) {
  printer << ' ';
  printOperandList(printer, op->getOperands());
  if (withProperties) printProperties(printer, op);
  printAttrDict(printer, op);
  printer << " : ";
  if (hasResults) printFunctionalType(printer, op);
  else printTypeList(printer, op->getOperandTypes());
}

ParseResult parseOperandGroups(OpAsmParser &parser, UnresolvedOperands &operands, unsigned numSingle,
                               bool optionalLast) {
  operands.resize(numSingle);
  for (unsigned i = 0; i < numSingle; ++i)
    if ((i != 0 && parser.parseComma()) || parser.parseOperand(operands[i])) return failure();
  if (!optionalLast || failed(parser.parseOptionalComma())) return success();
  OpAsmParser::UnresolvedOperand last;
  OptionalParseResult parsed = parser.parseOptionalOperand(last);
  if (!parsed.has_value()) return success();
  if (failed(*parsed)) return failure();
  operands.push_back(last);
  return success();
}

ParseResult parseBraceForm(OpAsmParser &parser, OperationState &state,
                           vorn::ArrayRef<OpAsmParser::UnresolvedOperand> operands, SMLoc operandsLoc,
                           vorn::function_ref<ParseResult()> parseEntries) {
  if (parser.parseLBrace() || parseEntries() || parser.parseRBrace() || parseAttrDict(parser, state) ||
      parser.parseColon())
    return failure();
  return parseFunctionalType(parser, operands, operandsLoc, state);
}

void printBraceForm(OpAsmPrinter &printer, Operation *op, vorn::function_ref<void()> printEntries) {
  printer << ' ';
  printOperandList(printer, op->getOperands());
  printer << " {";
  printEntries();
  printer << '}';
  printAttrDict(printer, op);
  printer << " : ";
  printFunctionalType(printer, op);
}

ParseResult parseFunctionalType(OpAsmParser &parser, vorn::ArrayRef<OpAsmParser::UnresolvedOperand> operands,
                                SMLoc operandsLoc, OperationState &state) {
  FunctionType type;
  if (parser.parseType(type)) return failure();
  if (parser.resolveOperands(operands, type.getInputs(), operandsLoc, state.operands)) return failure();
  state.addTypes(type.getResults());
  return success();
}

void printFunctionalType(OpAsmPrinter &printer, Operation *op) { printer.printFunctionalType(op); }

ParseResult parseTypeList(OpAsmParser &parser, vorn::ArrayRef<OpAsmParser::UnresolvedOperand> operands,
                          SMLoc operandsLoc, OperationState &state) {
  vorn::SmallVector<Type, 4> types;
  if (parser.parseCommaSeparatedList(AsmParser::Delimiter::Paren, [&]() -> ParseResult {
        Type type;
        if (parser.parseType(type)) return failure();
        types.push_back(type);
        return success();
      }))
    return failure();
  return parser.resolveOperands(operands, types, operandsLoc, state.operands);
}

void printTypeList(OpAsmPrinter &printer, TypeRange types) {
  printer << '(';
  vorn::interleaveComma(types, printer, [&](Type type) { printer << type; });
  printer << ')';
}

} // namespace omta
