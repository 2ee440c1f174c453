// SPDX-License-Identifier: Apache-2.0
// The single-value attributes: cache control, memory scope and address space
// (`<keyword>`), and the narrow-float element types (`src_etype = f16`).
#include "AttrParsing.h"
#include "tazu/TazuAttrs.h"

namespace omta::tazu {

// This storage is no template and cannot tell which enumeration the number belongs to, so the key
// brings the answer along in `isCase`. A number that is no case is still stored, but marked
// unwritable.
detail::EnumValueAttrStorage *detail::EnumValueAttrStorage::construct(StorageAllocator &allocator, const KeyTy &key) {
  auto *storage = new (allocator.allocate<EnumValueAttrStorage>()) EnumValueAttrStorage();
  storage->value = key.value;
  storage->unwritable = !key.isCase;
  return storage;
}

//===----------------------------------------------------------------------===//
// `<keyword>`
//===----------------------------------------------------------------------===//

template <typename ConcreteT, typename E> Attribute EnumValueAttr<ConcreteT, E>::parse(AsmParser &parser, Type) {
  // The parser's calls convert to true on failure, so each `if` here is an error path. A null
  // attribute tells the caller that parsing failed.
  if (parser.parseLess()) return {};
  // At a completion point, the keywords are what may come.
  std::array<vorn::StringRef, EnumTable<E>::cases.size()> keywords;
  for (size_t i = 0; i < keywords.size(); ++i) keywords[i] = EnumTable<E>::cases[i].keyword;
  // The keywords must be offered before the next token is read, while the parser still stands
  // where the value belongs.
  parser.codeCompleteExpectedTokens(keywords);

  // Taken before the token is consumed, so that the message about an unknown keyword points at the
  // keyword and not past it.
  SMLoc valueLoc = parser.getCurrentLocation();
  std::string text;
  std::optional<E> value;
  if (parser.parseOptionalKeywordOrString(&text)) {
    parser.emitError(parser.getCurrentLocation()) << "expected valid keyword or string";
  } else {
    value = symbolizeEnum<E>(vorn::StringRef(text));
    if (!value)
      parser.emitError(valueLoc) << "expected " << ConcreteT::valueTypeName
                                 << " to be one of: " << joinEnumKeywords<E>(", ");
  }
  // Both failures above leave `value` empty and meet here, so the specific message is followed by
  // the common trailer.
  if (!value) {
    detail::emitParameterError(parser, ConcreteT::defName, "value", ConcreteT::valueTypeName);
    return {};
  }

  if (parser.parseGreater()) return {};
  return get(parser.getContext(), *value);
}

// Writes the form parse reads back, such as `<workgroup>`, with the keyword unquoted even if it
// was given as a string.
template <typename ConcreteT, typename E> void EnumValueAttr<ConcreteT, E>::print(AsmPrinter &printer) const {
  printer << "<" << stringifyEnum(getValue()) << ">";
}

// The bodies of parse and print are in this file, so other files can only link against the
// instantiations listed here. A new keyword attribute needs its own line.
template class EnumValueAttr<LoadCacheControlAttr, LoadCacheControl>;
template class EnumValueAttr<StoreCacheControlAttr, StoreCacheControl>;
template class EnumValueAttr<MemScopeAttr, MemScope>;
template class EnumValueAttr<AddrSpaceAttr, AddrSpace>;

//===----------------------------------------------------------------------===//
// `src_etype = f16`
//===----------------------------------------------------------------------===//

template <typename ConcreteT, typename E> Attribute ElemTypeSubsetAttr<ConcreteT, E>::parse(AsmParser &parser, Type) {
  // There is no `<` to read: the body starts at the keyword. The `=` is tried only once the
  // keyword has matched.
  if (parser.parseKeyword(ConcreteT::bodyKeyword) || parser.parseEqual()) return {};
  std::optional<E> etype = detail::parseElemTypeField<E>(parser, ConcreteT::fieldName);
  // parseElemTypeField has already reported what was wrong with the value; this adds which
  // parameter of which attribute it was.
  if (!etype) {
    detail::emitParameterError(parser, ConcreteT::defName, "etype", ConcreteT::valueTypeName);
    return {};
  }
  return get(parser.getContext(), *etype);
}

template <typename ConcreteT, typename E> void ElemTypeSubsetAttr<ConcreteT, E>::print(AsmPrinter &printer) const {
  printer << ConcreteT::bodyKeyword << " = " << stringifyEnum(getEtype());
}

template class ElemTypeSubsetAttr<TruncfSrcElemTypeAttr, TruncfSrcElemTypes>;
template class ElemTypeSubsetAttr<TruncfDstElemTypeAttr, TruncfDstElemTypes>;
template class ElemTypeSubsetAttr<ExtfSrcElemTypeAttr, ExtfSrcElemTypes>;
template class ElemTypeSubsetAttr<ExtfDstElemTypeAttr, ExtfDstElemTypes>;

} // namespace omta::tazu
