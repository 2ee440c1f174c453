// SPDX-License-Identifier: Apache-2.0
// Types: the builtin ones by keyword, function types, vectors, aliases, and
// dialect types through their dialect.
#include <charconv>

#include "ParserImpl.h"

namespace omta::detail {

// i<N>, si<N>, ui<N>: the signedness and the digits of the width.
static std::optional<std::pair<IntegerType::SignednessSemantics, vorn::StringRef>>
splitIntegerTypeSpelling(vorn::StringRef spelling) {
  // The index doubles as the enum value, so the prefix table must keep the enum's order. "si32"
  // fails on the prefix "i", then matches "si" and leaves "32". A prefix with nothing after it,
  // such as a bare "i", is no integer type.
  for (uint8_t signedness = 0; signedness < std::size(IntegerType::kSignednessPrefixes); ++signedness) {
    vorn::StringRef digits = spelling;
    if (!digits.consume_front(IntegerType::kSignednessPrefixes[signedness]) || digits.empty()) continue;
    // "index" also starts with "i", but its rest "ndex" stops here and the spelling is left to the
    // keyword lookup.
    for (char c : digits)
      if (c < '0' || c > '9') return std::nullopt;
    return std::make_pair(static_cast<IntegerType::SignednessSemantics>(signedness), digits);
  }
  return std::nullopt;
}

} // namespace omta::detail

// Judges the spelling only, not the width: "i0" counts as a type keyword, so that
// parseBuiltinTypeKeyword gets to report the bad width.
bool omta::isBuiltinTypeKeyword(vorn::StringRef spelling) {
  return spelling == "vector" || lookupKeywordType(spelling) || detail::splitIntegerTypeSpelling(spelling).has_value();
}

namespace omta::detail {

bool Parser::startsType() const {
  const Token &tok = getToken();
  if (tok.isAny(Token::l_paren, Token::exclamation_identifier)) return true;
  return tok.is(Token::bare_identifier) && isBuiltinTypeKeyword(tok.getSpelling());
}

// No value means that no type starts here and no token was consumed. Once one starts, a bad type
// is a failure, not an absence.
OptionalParseResult Parser::parseOptionalType(Type &result) {
  if (!startsType()) return std::nullopt;
  result = parseType();
  return ParseResult(success(static_cast<bool>(result)));
}

Type Parser::parseType() {
  // Lives until the type is complete, so element, input and result types parsed inside it count as
  // deeper. The depth is tested before recursing.
  NestingScope nesting(*this);
  if (nesting.tooDeep()) return nullAfter(emitNestingError());
  SMLoc start = getToken().getLoc();
  return checkNesting(parseTypeBody(), start);
}

Type Parser::parseTypeBody() {
  // The first token picks the parser but is not consumed here: the keyword and vector parsers
  // consume it themselves.
  return parseThroughSpanCache<Type>(state.typeSpans, [&]() -> Type {
    switch (getToken().getKind()) {
    case Token::l_paren: return parseFunctionType();
    case Token::exclamation_identifier: return Type::getFromOpaquePointer(parseExtendedSymbol(true, Type()));
    case Token::bare_identifier: return parseBuiltinTypeKeyword();
    default: return nullAfter(emitError("expected type"));
    }
  });
}

Type Parser::parseBuiltinTypeKeyword() {
  vorn::StringRef spelling = getToken().getSpelling();
  OMTAContext *ctx = getContext();
  if (auto integer = splitIntegerTypeSpelling(spelling)) {
    unsigned width = 0;
    vorn::StringRef digits = integer->second;
    auto [end, ec] = std::from_chars(digits.begin(), digits.end(), width);
    // A number too large for `unsigned` shows up in `ec`, not in `width`. Leading zeros pass, so
    // "i007" is i7.
    if (ec != std::errc() || end != digits.end() || width == 0 || width > IntegerType::kMaxWidth)
      return nullAfter(emitError("integer type width must be between 1 and " + std::to_string(IntegerType::kMaxWidth) +
                                 ", but got '" + spelling.str() + "'"));
    consumeToken();
    return IntegerType::get(ctx, width, integer->first);
  }
  if (spelling == "vector") return parseVectorType();
  const KeywordType *keywordType = lookupKeywordType(spelling);
  if (!keywordType) return nullAfter(emitError("expected type, but found '" + spelling.str() + "'"));
  consumeToken();
  return keywordType->get(ctx);
}

ParseResult Parser::parseTypeListParens(vorn::SmallVector<Type, 4> &result) {
  return parseCommaSeparatedList(Delimiter::Paren, [&]() -> ParseResult {
    Type type = parseType();
    if (!type) return failure();
    result.push_back(type);
    return success();
  });
}

// "(" inputs ")" "->" (type | "(" results ")")
Type Parser::parseFunctionType() {
  vorn::SmallVector<Type, 4> inputs, results;
  if (parseTypeListParens(inputs)) return Type();
  if (parseToken(Token::arrow, "expected '->' in function type")) return Type();
  // A "(" here opens the result list, so a function type as result needs its own parentheses: "()
  // -> (() -> i32)".
  if (getToken().is(Token::l_paren)) {
    if (parseTypeListParens(results)) return Type();
  } else {
    Type result = parseType();
    if (!result) return Type();
    results.push_back(result);
  }
  return FunctionType::get(getContext(), inputs, results);
}

// "vector" "<" (dimension "x")* element-type ">", where a dimension is an
// integer, or an integer in brackets when it is scalable.
Type Parser::parseVectorType() {
  consumeToken(); // 'vector'
  if (parseToken(Token::less, "expected '<' in vector type")) return Type();
  vorn::SmallVector<int64_t, 4> shape;
  vorn::SmallVector<bool, 4> scalable;
  // The product of the sizes so far, which never exceeds kMaxElements.
  uint64_t numElements = 1;
  while (true) {
    SMLoc dimLoc = getToken().getLoc();
    bool isScalable = consumeIf(Token::l_square);
    if (getToken().is(Token::minus)) return nullAfter(emitError("vector dimensions must be positive"));
    // Anything but an integer ends the dimensions and must start the element type. This may happen
    // at once: "vector<f32>" has an empty shape.
    if (getToken().isNot(Token::integer)) {
      if (isScalable) return nullAfter(emitError("expected the size of a scalable dimension"));
      break;
    }
    const Token dim = getToken();
    // "0x4" is lexed as hexadecimal; as a dimension it starts with a 0.
    std::optional<uint64_t> size = dim.isHexInteger() ? std::optional<uint64_t>(0) : dim.getUInt64IntegerValue();
    if (!size) return nullAfter(emitError(dimLoc, "integer value too large"));
    // Must come before the next test, which divides by the size.
    if (*size == 0) return nullAfter(emitError(dimLoc, "vector dimensions must be positive"));
    // Dividing the limit keeps the product from overflowing. With a limit of 100 and 30 elements
    // so far, a size of 4 is refused (30 > 25) and 3 is accepted (30 <= 33).
    if (*size > static_cast<uint64_t>(VectorType::kMaxElements) ||
        numElements > static_cast<uint64_t>(VectorType::kMaxElements) / *size)
      return nullAfter(
          emitError(dimLoc, "vector type has more than " + std::to_string(VectorType::kMaxElements) + " elements"));
    numElements *= *size;
    shape.push_back(static_cast<int64_t>(*size));
    scalable.push_back(isScalable);
    consumeToken();
    if (isScalable && parseToken(Token::r_square, "expected ']' after a scalable dimension")) return Type();
    // The 'x' after a dimension is lexed as the start of an identifier
    // ("xf16", "x"): split it off.
    const Token &next = getToken();
    if (next.isNot(Token::bare_identifier) || next.getSpelling().front() != 'x')
      return nullAfter(emitWrongTokenError("expected 'x' in vector dimension list"));
    // In "4x8xf32" the token after 4 is "x8xf32"; lexing again one character on yields 8, then
    // "xf32". A lone "x", as before "[", is simply consumed.
    if (next.getSpelling().size() == 1) consumeToken();
    else resetToken(next.getLoc().ptr + 1);
  }
  // Taken before parsing, since the current token has moved past the element type by the time it
  // can be refused.
  SMLoc elementLoc = getToken().getLoc();
  Type elementType = parseType();
  if (!elementType) return Type();
  if (!elementType.isIntOrIndexOrFloat())
    return nullAfter(emitError(elementLoc, "vector elements must be integers, indices or floats"));
  if (parseToken(Token::greater, "expected '>' to end the vector type")) return Type();
  // The flags are passed only if some dimension is scalable: "[4]x8" gives {true, false}, while
  // "4x8" gives an empty list.
  bool anyScalable = false;
  for (bool b : scalable) anyScalable |= b;
  return VectorType::get(shape, elementType, anyScalable ? vorn::ArrayRef<bool>(scalable) : vorn::ArrayRef<bool>());
}

} // namespace omta::detail
