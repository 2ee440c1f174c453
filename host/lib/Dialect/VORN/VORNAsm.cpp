// SPDX-License-Identifier: Apache-2.0
// Textual forms of the VORN dialect: `!vorn.ptr`, `!vorn.ptr<N>` and
// `#vorn.constant_range<i32, 0, 16>`.
#include "omta/Dialect/VORN/VORNDialect.h"

namespace omta::VORN {

// Reads the mnemonic at the parser; at a code-completion point offers
// `known` and yields an empty mnemonic (which then matches nothing).
static ParseResult parseMnemonic(DialectAsmParser &parser, vorn::StringRef *mnemonic,
                                 vorn::ArrayRef<vorn::StringRef> known) {
  if (parser.parseKeywordOrCompletion(mnemonic)) return failure();
  if (mnemonic->empty()) parser.codeCompleteExpectedTokens(known);
  return success();
}

// `ptr` and `ptr<0>` give the same type, because the address space starts at 0 and the type is
// uniqued on it alone. A null Type tells the caller that parsing failed.
Type VORNDialect::parseType(DialectAsmParser &parser) const {
  // Taken before the mnemonic is consumed, so that the unknown-type error points at the word
  // itself.
  SMLoc loc = parser.getCurrentLocation();
  vorn::StringRef mnemonic;
  if (parseMnemonic(parser, &mnemonic, {"ptr"})) return Type();
  if (mnemonic == "ptr") {
    unsigned addressSpace = 0;
    // Once '<' is read, the integer and '>' are mandatory: `ptr<>` fails.
    if (succeeded(parser.parseOptionalLess()))
      if (parser.parseInteger(addressSpace) || parser.parseGreater()) return Type();
    return VORNPointerType::get(getContext(), addressSpace);
  }
  (void)(parser.emitError(loc) << "unknown type `" << mnemonic << "` in dialect `" << getNamespace() << "`");
  return Type();
}

// Writes only what follows `!vorn.`, which ValueWriter::writeDialectBody has already put out; when
// nothing is written here, that caller falls back to the registered name.
void VORNDialect::printType(Type type, DialectAsmPrinter &printer) const {
  auto pointer = vorn::dyn_cast<VORNPointerType>(type);
  if (!pointer) return;
  printer << "ptr";
  // Space 0 is left out, so it prints as `ptr`, while space 3 prints as `ptr<3>`.
  if (pointer.getAddressSpace() != 0) printer << "<" << pointer.getAddressSpace() << ">";
}

Attribute VORNDialect::parseAttribute(DialectAsmParser &parser, Type type) const {
  SMLoc loc = parser.getCurrentLocation();
  vorn::StringRef mnemonic;
  if (parseMnemonic(parser, &mnemonic, {"constant_range"})) return Attribute();
  // The mnemonic is already consumed, so this parse starts at '<', just where
  // ConstantRangeAttr::print starts writing.
  if (mnemonic == "constant_range") return ConstantRangeAttr::parse(parser, type);
  (void)(parser.emitError(loc) << "unknown attribute `" << mnemonic << "` in dialect `" << getNamespace() << "`");
  return Attribute();
}

void VORNDialect::printAttribute(Attribute attr, DialectAsmPrinter &printer) const {
  auto range = vorn::dyn_cast<ConstantRangeAttr>(attr);
  if (!range) return;
  printer << "constant_range";
  range.print(printer);
}

// "<" signless-integer-type "," lower "," upper ">", the bounds in signed
// decimal within the type's width.
Attribute ConstantRangeAttr::parse(AsmParser &parser, Type) {
  if (parser.parseLess()) return Attribute();
  IntegerType type;
  SMLoc typeLoc = parser.getCurrentLocation();
  if (parser.parseType(type)) return Attribute();
  // print writes the width with a plain `i`, so signedness would be lost on the way back.
  if (!type.isSignless()) {
    (void)(parser.emitError(typeLoc) << "a constant range needs a signless integer type, but got " << type);
    return Attribute();
  }
  unsigned width = type.getWidth();
  int64_t bounds[2] = {0, 0};
  for (int64_t &bound : bounds) {
    if (parser.parseComma()) return Attribute();
    SMLoc boundLoc = parser.getCurrentLocation();
    if (parser.parseInteger(bound)) return Attribute();
    // For i8 this admits -128 to 127, so 200 is refused. ConstantRangeAttr::get ends in a fatal
    // error on such a bound, so bad text must be caught here, with a diagnostic.
    if (!vorn::APInt::isSignedIntN(width, bound)) {
      (void)(parser.emitError(boundLoc) << "constant range bound " << static_cast<long long>(bound)
                                        << " does not fit in a signed " << width << "-bit integer");
      return Attribute();
    }
  }
  if (parser.parseGreater()) return Attribute();
  return ConstantRangeAttr::get(parser.getContext(), width, bounds[0], bounds[1]);
}

// Bounds are sign-extended to match the signed check in parse: an i8 bound with all bits set
// prints as -1, since 255 would not read back.
void ConstantRangeAttr::print(AsmPrinter &printer) const {
  printer << "<i" << getBitWidth() << ", " << static_cast<long long>(getLower().getSExtValue()) << ", "
          << static_cast<long long>(getUpper().getSExtValue()) << ">";
}

} // namespace omta::VORN
