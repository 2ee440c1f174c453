// SPDX-License-Identifier: Apache-2.0
// Textual forms of the builtin operations.
#include "omta/IR/BuiltinDialect.h"

#include <algorithm>

namespace omta {

// Entry-block arguments are normally implied by the op's own syntax; a body
// that has them anyway (unverified IR) prints them so nothing is lost.
static bool hasEntryArguments(Region &region) { return !region.empty() && region.front().getNumArguments() != 0; }

//===-- builtin.module --------------------------------------------------------===//

// ("attributes" attr-dict)? region
ParseResult ModuleOp::parse(OpAsmParser &parser, OperationState &state) {
  // The keyword keeps the dictionary apart from the region, which opens with a brace as well.
  if (parser.parseOptionalAttrDictWithKeyword(state.attributes)) return failure();
  Region *body = state.addRegion();
  if (parser.parseRegion(*body)) return failure();
  // A region may come back without a block, but verify wants exactly one.
  if (body->empty()) body->emplaceBlock();
  return success();
}

void ModuleOp::print(OpAsmPrinter &printer) {
  Operation *op = getOperation();
  // Without attributes the keyword is left out too, which parse accepts as the optional part.
  if (!op->getAttrDictionary().empty()) {
    printer << " attributes";
    printer.printOptionalAttrDict(op->getAttrDictionary().getValue());
  }
  printer << " ";
  Region &body = op->getRegion(0);
  printer.printRegion(body, hasEntryArguments(body));
}

//===-- builtin.func ----------------------------------------------------------===//

static constexpr vorn::StringRef kFuncSignatureAttrs[] = {"function_type", "sym_name"};

// "@" name "(" (%arg ":" type),* ")" ("->" results)? ("attributes" attr-dict)? region
ParseResult FuncOp::parse(OpAsmParser &parser, OperationState &state) {
  StringAttr name;
  if (parser.parseSymbolName(name)) return failure();
  vorn::SmallVector<OpAsmParser::Argument, 4> arguments;
  if (parser.parseArgumentList(arguments, AsmParser::Delimiter::Paren, /*allowType=*/true)) return failure();
  vorn::SmallVector<Type, 4> inputs, results;
  // The types in the parameter list become the function type's inputs, and the same list is handed
  // to parseRegion below, so signature and body start from one source.
  for (const OpAsmParser::Argument &argument : arguments) inputs.push_back(argument.type);
  // No arrow means no results. After an arrow, an opening parenthesis starts a list, and anything
  // else is read as one bare type.
  if (succeeded(parser.parseOptionalArrow())) {
    if (succeeded(parser.parseOptionalLParen())) {
      if (parser.parseTypeList(results) || parser.parseRParen()) return failure();
    } else {
      Type result;
      if (parser.parseType(result)) return failure();
      results.push_back(result);
    }
  }
  // Taken before the dictionary is read, so that the error below points at its start.
  SMLoc attrLoc = parser.getCurrentLocation();
  if (parser.parseOptionalAttrDictWithKeyword(state.attributes)) return failure();
  // Has to run before the two attributes are added below, since afterwards both names would be
  // found every time. With it, @f with attributes {sym_name = "g"} is an error instead of a
  // function with two competing names.
  for (vorn::StringRef reserved : kFuncSignatureAttrs)
    if (state.attributes.get(reserved))
      return parser.emitError(attrLoc) << "'" << reserved << "' is given by the function's signature, not by "
                                       << "its attribute dictionary";
  state.addAttribute("sym_name", name);
  state.addAttribute("function_type", TypeAttr::get(FunctionType::get(parser.getContext(), inputs, results)));
  Region *body = state.addRegion();
  if (parser.parseRegion(*body, arguments)) return failure();
  if (body->empty()) body->emplaceBlock();
  return success();
}

void FuncOp::print(OpAsmPrinter &printer) {
  Operation *op = getOperation();
  Region &body = op->getRegion(0);
  printer << " ";
  printer.printSymbolName(getSymName());
  printer << "(";
  // An unverified function may have no block; it then prints an empty parameter list.
  if (!body.empty()) {
    Block &entry = body.front();
    for (unsigned i = 0; i < entry.getNumArguments(); ++i) {
      if (i) printer << ", ";
      // Parameters are printed from the block, not from the function type, so they appear as the
      // arguments the body refers to.
      printer.printRegionArgument(entry.getArgument(i));
    }
  }
  printer << ")";
  if (FunctionType type = getFunctionType(); type && type.getNumResults() != 0) {
    printer << " -> ";
    // A single function type needs the parentheses as well. Written bare, (i32) -> f32 would have
    // its own parenthesis taken by parse as the start of the result list, giving the result i32
    // and a stray arrow. It is printed as ((i32) -> f32).
    bool parenthesize = type.getNumResults() != 1 || vorn::isa<FunctionType>(type.getResults()[0]);
    if (parenthesize) printer << "(";
    for (unsigned i = 0; i < type.getNumResults(); ++i) {
      if (i) printer << ", ";
      printer.printType(type.getResults()[i]);
    }
    if (parenthesize) printer << ")";
  }
  bool hasOtherAttrs = false;
  // A function normally holds its two signature attributes, so a non-empty dictionary alone does
  // not justify the keyword; another name must be present.
  for (const NamedAttribute &attr : op->getAttrDictionary())
    if (attr.getNameStr() != "sym_name" && attr.getNameStr() != "function_type") hasOtherAttrs = true;
  if (hasOtherAttrs) {
    printer << " attributes";
    // The signature names are left out because parse rejects them in the dictionary.
    printer.printOptionalAttrDict(op->getAttrDictionary().getValue(), kFuncSignatureAttrs);
  }
  printer << " ";
  // The arguments already stand in the signature.
  printer.printRegion(body, /*printEntryBlockArgs=*/false);
}

//===-- builtin.constant ------------------------------------------------------===//

// attr-dict? value (":" type)?
// A typed value (integer or float) gives the result type; any other value is
// followed by ": type". A result type other than the value's own is written
// after it as well.
ParseResult ConstantOp::parse(OpAsmParser &parser, OperationState &state) {
  SMLoc attrLoc = parser.getCurrentLocation();
  if (parser.parseOptionalAttrDict(state.attributes)) return failure();
  // Checked before the parsed value is added under the same name below.
  if (state.attributes.get("value"))
    return parser.emitError(attrLoc) << "'value' is written after the attribute dictionary, not in it";
  Attribute value;
  if (parser.parseAttribute(value)) return failure();
  Type type = getTypeOfValue(value);
  if (!type) {
    // The value has no type of its own, so here the colon and the type are mandatory.
    if (parser.parseColonType(type)) return failure();
  } else if (succeeded(parser.parseOptionalColon())) {
    // The written type replaces the value's own as result type. The parser lets a mismatch
    // through, and verify reports it.
    if (parser.parseType(type)) return failure();
  }
  state.addAttribute("value", value);
  state.addTypes(type);
  return success();
}

void ConstantOp::print(OpAsmPrinter &printer) {
  Operation *op = getOperation();
  vorn::ArrayRef<NamedAttribute> attrs = op->getAttrDictionary().getValue();
  // The value is left out here because it is printed after the dictionary, where parse expects it.
  printer.printOptionalAttrDict(attrs, {"value"});
  Attribute value = getValue();
  // A dictionary value would read back as the attribute dictionary: when
  // that one is not printed, an empty one stands before the value.
  if (vorn::isa_and_present<DictionaryAttr>(value) &&
      std::all_of(attrs.begin(), attrs.end(), [](const NamedAttribute &attr) { return attr.getNameStr() == "value"; }))
    printer << " {}";
  Type resultType = op->getResult(0).getType();
  if (value) {
    printer << " ";
    printer.printAttribute(value);
  }
  // The null test comes first, so getTypeOfValue is asked only about a present value. An i32 value
  // with an i32 result needs no suffix; a string value, whose type is null, gets one.
  if (!value || getTypeOfValue(value) != resultType) {
    printer << " : ";
    printer.printType(resultType);
  }
}

//===-- builtin.unrealized_cast -----------------------------------------------===//

// input attr-dict ":" type "to" type
ParseResult UnrealizedCastOp::parse(OpAsmParser &parser, OperationState &state) {
  OpAsmParser::UnresolvedOperand input;
  Type inputType, resultType;
  // The chain follows the written order and stops at the first failure. The operand is resolved
  // last because its type is known only after the colon, as in %x : i32 to f32.
  if (parser.parseOperand(input) || parser.parseOptionalAttrDict(state.attributes) ||
      parser.parseColonType(inputType) || parser.parseKeyword("to") || parser.parseType(resultType) ||
      parser.resolveOperand(input, inputType, state.operands))
    return failure();
  state.addTypes(resultType);
  return success();
}

void UnrealizedCastOp::print(OpAsmPrinter &printer) {
  Operation *op = getOperation();
  printer << " ";
  printer.printOperands(op->getOperands());
  printer.printOptionalAttrDict(op->getAttrDictionary().getValue());
  // Both types are written out, since parse can derive neither from the operand's name.
  printer << " : " << op->getOperand(0).getType() << " to " << op->getResult(0).getType();
}

} // namespace omta
