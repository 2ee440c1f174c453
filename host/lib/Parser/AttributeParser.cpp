// SPDX-License-Identifier: Apache-2.0
// Attributes: the builtin ones, aliases, and dialect attributes and types
// handed to their dialect.
#include <algorithm>
#include <bit>
#include <cmath>

#include "AsmParserImpl.h"

namespace omta::detail {

// Reads attributes from the token stream, with a null Attribute standing for failure.
// parseAttribute guards the nesting depth and passes on to parseAttributeBody, which picks a
// reader by the current token; arrays and dictionaries return to parseAttribute for each value. A
// symbol with a dot goes to its dialect through a DialectAsmParserImpl over this same Parser, and
// one without is looked up among the aliases. The parser state holds the aliases, the cache of
// spans already read and the error count that shows whether a dialect has reported its own
// failure.
bool Parser::startsFullAttribute() const {
  return getToken().isAny(Token::hash_identifier, Token::string, Token::integer, Token::floatliteral, Token::minus,
                          Token::l_square, Token::l_brace);
}

bool Parser::startsAttribute() const {
  const Token &tok = getToken();
  // Adds the keywords and types that startsFullAttribute leaves out, because a custom attribute
  // body may begin with those.
  return startsFullAttribute() || tok.isKeyword("true") || tok.isKeyword("false") || tok.isKeyword("unit") ||
         startsType();
}

OptionalParseResult Parser::parseOptionalAttribute(Attribute &result, Type type) {
  // No value means that nothing was consumed, so the caller may go on with another reading; once
  // an attribute starts, a problem in it is a failure.
  if (!startsAttribute()) return std::nullopt;
  result = parseAttribute(type);
  return ParseResult(success(static_cast<bool>(result)));
}

Attribute Parser::parseAttribute(Type type) {
  // Lives until the attribute is read, so each array element or dictionary value that re-enters
  // here counts one level deeper, and recursion stops with an error before it can use up the
  // stack.
  NestingScope nesting(*this);
  if (nesting.tooDeep()) return nullAfter(emitNestingError());
  // Taken before the body consumes tokens, so that checkNesting gets the beginning of the
  // attribute.
  SMLoc start = getToken().getLoc();
  return checkNesting(parseAttributeBody(type), start);
}

Attribute Parser::parseAttributeBody(Type type) {
  const Token &tok = getToken();
  if (tok.is(Token::code_complete) && state.codeComplete) {
    state.codeComplete->setExpected(CodeCompleteContext::Expected::Attribute);
    // Only dialects already loaded are offered. The parse still fails afterwards, since the
    // completion point holds no value.
    for (Dialect *dialect : getContext()->getLoadedDialects())
      for (vorn::StringRef mnemonic : dialect->getAttributeMnemonics())
        state.codeComplete->addCompletion("#" + dialect->getNamespace().str() + "." + mnemonic.str());
    return nullAfter(emitError("expected attribute value"));
  }
  // The expected type reaches only the symbol and number readers; the other kinds are read the
  // same way with or without it.
  switch (tok.getKind()) {
  case Token::hash_identifier:
    // A typed read may give the same text another meaning.
    if (type) return Attribute::getFromOpaquePointer(parseExtendedSymbol(false, type));
    return parseThroughSpanCache<Attribute>(
        state.attributeSpans, [&] { return Attribute::getFromOpaquePointer(parseExtendedSymbol(false, type)); });
  case Token::string: {
    // The decoded string may lie in this buffer, so it has to live until StringAttr::get returns.
    std::string storage;
    Attribute attr = StringAttr::get(getContext(), tok.getStringValue(storage));
    consumeToken();
    return attr;
  }
  case Token::integer:
  case Token::floatliteral:
  case Token::minus: return parseNumberAttr(type);
  case Token::l_square: return parseArrayAttr();
  case Token::l_brace:
    // A dictionary ignores the expected type, so its text can go through the cache even in a typed
    // read.
    return parseThroughSpanCache<Attribute>(state.attributeSpans, [&]() -> Attribute {
      NamedAttrList entries;
      if (parseAttributeDict(entries)) return Attribute();
      return entries.getDictionary(getContext());
    });
  default: break;
  }
  if (tok.isKeyword("true") || tok.isKeyword("false")) {
    // Built before the token is consumed, because tok follows the parser's current token.
    Attribute attr = BoolAttr::get(getContext(), tok.isKeyword("true"));
    consumeToken();
    return attr;
  }
  if (tok.isKeyword("unit")) {
    consumeToken();
    return UnitAttr::get(getContext());
  }
  // A location held as an attribute value prints as loc(...): read it back.
  if (tok.isKeyword("loc")) {
    std::optional<Location> loc;
    if (parseLocation(loc)) return Attribute();
    return LocationAttr(*loc);
  }
  if (startsType()) {
    Type value = parseType();
    return value ? TypeAttr::get(value) : Attribute();
  }
  return nullAfter(emitError("expected attribute value"));
}

//===-- Numbers ---------------------------------------------------------------===//

// Whether `magnitude` (negated when `negative`) is a value of the integer type.
static bool fitsIntegerType(Type type, bool negative, uint64_t magnitude) {
  // A type that is not an IntegerType, which here means index, is checked as a signless 64-bit
  // integer.
  unsigned width = 64;
  IntegerType::SignednessSemantics signedness = IntegerType::Signless;
  if (auto integer = vorn::dyn_cast<IntegerType>(type)) {
    width = integer.getWidth();
    signedness = integer.getSignedness();
  }
  uint64_t unsignedMax = vorn::APInt::mask(width);
  uint64_t signedMax = unsignedMax >> 1;
  // A signless type takes both the signed and the unsigned range. For i8 the maxima are 255 and
  // 127, so -128 to 255 fit; si8 takes -128 to 127, and ui8 takes 0 to 255 with "-0" as its only
  // negated literal.
  if (negative) return signedness == IntegerType::Unsigned ? magnitude == 0 : magnitude <= signedMax + 1;
  return magnitude <= (signedness == IntegerType::Signed ? signedMax : unsignedMax);
}

// The value of a float written as its bit pattern ("0x7C00 : f16").
static std::optional<double> decodeFloatBits(FloatType type, uint64_t bits) {
  // Has to come before the width test: shifting a 64-bit value by 64 is undefined.
  if (vorn::isa<Float64Type>(type)) return std::bit_cast<double>(bits);
  const FloatFormat &format = type.getFormat();
  const unsigned mantissaBits = format.mantissaBits;
  // Bits beyond the format's width are refused, not dropped: 0x17C00 leaves 1 after the shift by
  // 16 for f16.
  if (bits >> format.getWidth()) return std::nullopt;
  bool negative = (bits >> (format.getWidth() - 1)) & 1;
  uint64_t exponent = (bits >> mantissaBits) & vorn::APInt::mask(format.exponentBits);
  uint64_t mantissa = bits & vorn::APInt::mask(mantissaBits);
  int bias = format.getExponentBias();
  double value;
  // With f16 (10 mantissa bits, bias 15), 0x7C00 has all exponent bits set and no mantissa, so it
  // is infinity. 0x0001 has exponent 0 and no implicit leading bit: 1 * 2^(1-15-10) = 2^-24.
  // 0x3C00 has exponent 15, and the implicit bit makes its mantissa 1024: 1024 * 2^(15-15-10) = 1.
  if (exponent == vorn::APInt::mask(format.exponentBits)) value = mantissa ? std::nan("") : INFINITY;
  else if (exponent == 0) value = std::ldexp(static_cast<double>(mantissa), 1 - bias - static_cast<int>(mantissaBits));
  else
    value = std::ldexp(static_cast<double>(mantissa | (uint64_t(1) << mantissaBits)),
                       static_cast<int>(exponent) - bias - static_cast<int>(mantissaBits));
  // The sign comes last so that it also applies to zero: 0x8000 as f16 gives -0.0.
  return negative ? -value : value;
}

// ["-"] (integer | float) [":" type]
Attribute Parser::parseNumberAttr(Type type) {
  // Taken before the sign, so most range and type errors below point at the "-" of a negated
  // literal.
  SMLoc loc = getToken().getLoc();
  bool negative = consumeIf(Token::minus);
  // A copy, since the literal is still needed after the type behind it has been parsed.
  const Token literal = getToken();
  if (literal.isNot(Token::integer) && literal.isNot(Token::floatliteral))
    return nullAfter(emitError("expected an integer or float after '-'"));
  consumeToken();
  // A type written after the literal replaces the one the caller expected.
  if (consumeIf(Token::colon)) {
    type = parseType();
    if (!type) return Attribute();
  }

  // The type decides as well as the spelling: "1 : f32" is a float attribute, while "1.5 : i32" is
  // refused below.
  if (literal.is(Token::floatliteral) || (type && vorn::isa<FloatType>(type))) {
    if (!type) type = Float64Type::get(getContext());
    auto floatType = vorn::dyn_cast<FloatType>(type);
    if (!floatType) return nullAfter(emitError(loc) << "float literal is not valid for type " << type);
    std::optional<double> value;
    // A hexadecimal integer with a float type is the value's bit pattern, not a number to convert.
    // This is also the way to write infinity and NaN, which the decimal branch refuses.
    if (literal.isHexInteger()) {
      std::optional<uint64_t> bits = literal.getUInt64IntegerValue();
      if (bits) value = decodeFloatBits(floatType, *bits);
      if (!value) return nullAfter(emitError(loc) << "hexadecimal float constant out of range for type " << type);
      // The pattern already has its own sign bit, so a "-" in front is refused.
      if (negative) return nullAfter(emitError(loc, "a hexadecimal float constant cannot be negated"));
    } else {
      value = literal.getFloatingPointValue();
      if (!value) return nullAfter(emitError(loc, "invalid float literal"));
      // Checked against the format of the type and not that of double: 70000.0 is refused for f16,
      // whose largest finite value is 65504.
      if (!std::isfinite(*value) || std::fabs(*value) > floatType.getFormat().getLargestFinite())
        return nullAfter(emitError(loc) << "float constant out of range for type " << type);
      if (negative) value = -*value;
    }
    return FloatAttr::get(type, *value);
  }

  if (!type) type = IntegerType::get(getContext(), 64);
  if (!type.isIntOrIndex()) return nullAfter(emitError(loc) << "integer literal is not valid for type " << type);
  // The magnitude is read without its sign, so that the whole unsigned 64-bit range and -2^63 can
  // both be written.
  std::optional<uint64_t> magnitude = literal.getUInt64IntegerValue();
  if (!magnitude) return nullAfter(emitError(literal.getLoc(), "integer value too large"));
  if (!fitsIntegerType(type, negative, *magnitude))
    return nullAfter(emitError(loc) << "integer constant out of range for type " << type);
  unsigned width = type.isIndex() ? 64 : type.getIntOrFloatBitWidth();
  // Negating as unsigned gives the two's complement without signed overflow: 5 becomes 2^64 - 5,
  // whose low 8 bits are 0xFB, which is -5 in i8.
  return IntegerAttr::get(type, vorn::APInt(width, negative ? uint64_t(0) - *magnitude : *magnitude));
}

//===-- Arrays and dictionaries -----------------------------------------------===//

Attribute Parser::parseArrayAttr() {
  vorn::SmallVector<Attribute, 8> elements;
  if (parseCommaSeparatedList(
          Delimiter::Square,
          [&]() -> ParseResult {
            // No type is passed down, so an element has the type written after it or the default
            // of its own kind.
            Attribute element = parseAttribute();
            if (!element) return failure();
            elements.push_back(element);
            return success();
          },
          " in the array"))
    return Attribute();
  return ArrayAttr::get(getContext(), elements);
}

// "{" (name ("=" attribute)?) ("," ...)* "}"; a name alone is a unit attribute.
ParseResult Parser::parseAttributeDict(NamedAttrList &result) {
  // The list may already hold the caller's entries. Those before this index are neither offered as
  // present keys nor compared in the duplicate check.
  size_t first = result.size();
  // Runs parallel to the new entries: nameLocs[i] is the location of the name at attrs[first + i].
  vorn::SmallVector<SMLoc, 8> nameLocs;
  if (parseCommaSeparatedList(
          Delimiter::Braces,
          [&]() -> ParseResult {
            const Token &tok = getToken();
            if (tok.is(Token::code_complete) && state.codeComplete) {
              std::vector<std::string> present;
              for (const NamedAttribute &entry : result.getAttrs().drop_front(first))
                present.push_back(entry.getNameStr().str());
              state.codeComplete->setExpected(CodeCompleteContext::Expected::DictionaryKey);
              state.codeComplete->setPresentKeys(std::move(present));
              return emitError("expected attribute name");
            }
            StringAttr name;
            std::string storage;
            if (tok.is(Token::bare_identifier)) name = StringAttr::get(getContext(), tok.getSpelling());
            else if (tok.is(Token::string)) name = StringAttr::get(getContext(), tok.getStringValue(storage));
            else return emitError("expected attribute name");
            nameLocs.push_back(tok.getLoc());
            consumeToken();
            if (!consumeIf(Token::equal)) {
              result.append(name, UnitAttr::get(getContext()));
              return success();
            }
            Attribute value = parseAttribute();
            if (!value) return failure();
            result.append(name, value);
            return success();
          },
          " in the attribute dictionary"))
    return failure();

  // A repeated name would silently replace the earlier entry.
  vorn::SmallVector<size_t, 8> order(nameLocs.size());
  // Indices are sorted instead of entries, so the result keeps its source order and each name can
  // still be matched to its location.
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  auto attrs = result.getAttrs();
  auto nameOf = [&](size_t i) { return attrs[first + i].getNameStr(); };
  // Stable, so equal names stay in source order and the error points at the later one: {a, b, a}
  // sorts to 0, 2, 1, and the comparison of 2 with 0 reports the third name.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return nameOf(a) < nameOf(b); });
  for (size_t i = 1; i < order.size(); ++i)
    if (nameOf(order[i]) == nameOf(order[i - 1]))
      return emitError(nameLocs[order[i]], "duplicate key '" + nameOf(order[i]).str() + "' in dictionary attribute");
  return success();
}

//===-- Aliases and dialect symbols -------------------------------------------===//

const void *Parser::parseExtendedSymbol(bool isType, Type attrType) {
  // A copy, because the token is reset below while its spelling and location are still needed.
  const Token tok = getToken();
  vorn::StringRef body = tok.getSpelling().drop_front();
  size_t dot = body.find('.');
  // No dot means an alias. Types and attributes have separate tables, so one name can stand for
  // both. The pointer returned has to be turned back into the kind that isType asked for.
  if (dot == vorn::StringRef::npos) {
    const void *found = nullptr;
    if (isType) {
      auto it = state.aliases().typeAliases.find(std::string_view(body));
      if (it != state.aliases().typeAliases.end()) found = it->second.getAsOpaquePointer();
    } else {
      auto it = state.aliases().attributeAliases.find(std::string_view(body));
      if (it != state.aliases().attributeAliases.end()) found = it->second.getAsOpaquePointer();
    }
    if (!found) return nullAfter(emitError(vorn::Twine("undefined symbol alias id '") + body + "'"));
    consumeToken();
    return found;
  }

  // For "#foo.bar" the dot is at 3 in the body, so the token is reset to offset 1 + 3 + 1 = 5 of
  // the spelling, where "bar" begins.
  vorn::StringRef ns = body.take_front(dot);
  Dialect *dialect = getOrLoadDialect(ns);
  if (!dialect)
    return nullAfter(emitError(vorn::Twine("unknown dialect '") + ns + "' in " + (isType ? "type" : "attribute") +
                               " '" + tok.getSpelling() + "'"));
  // The dialect reads from its mnemonic on, with the parser's own interface.
  resetToken(tok.getSpelling().data() + 1 + dot + 1);
  // Given the symbol's location and not the current one, which is now at the mnemonic.
  DialectAsmParserImpl dialectParser(tok.getLoc(), *this);
  unsigned errorsBefore = state.errorCount();
  const void *result = isType ? dialect->parseType(dialectParser).getAsOpaquePointer()
                              : dialect->parseAttribute(dialectParser, attrType).getAsOpaquePointer();
  // Adds the general message only when the dialect failed without an error of its own.
  if (!result && state.errorCount() == errorsBefore)
    (void)emitError(tok.getLoc(), vorn::Twine("failed to parse dialect ") + (isType ? "type '" : "attribute '") +
                                      tok.getSpelling() + "'");
  return result;
}

// From the sigil to the end of the body: the mnemonic, then a balanced
// "<...>" when one follows. Worked out only when a dialect asks.
vorn::StringRef DialectAsmParserImpl::getFullSymbolSpec() const {
  // Scans the source characters and consumes no token, so a dialect can ask for the text at any
  // point of its parse.
  vorn::StringRef buffer = parser.getState().lex.getBuffer();
  const char *start = nameLoc.ptr;
  const char *end = buffer.end();
  const char *p = start + 1;
  while (p < end && Lexer::isIdentifierChar(*p)) ++p;
  // Without a "<" right after the name, the symbol is the name alone.
  if (p == end || *p != '<') return vorn::StringRef(start, static_cast<size_t>(p - start));
  unsigned depth = 0;
  for (; p < end; ++p) {
    char c = *p;
    // Brackets inside a string do not count. A backslash also skips the character after it, so an
    // escaped quote does not end the string.
    if (c == '"') {
      for (++p; p < end && *p != '"'; ++p)
        if (*p == '\\' && p + 1 < end) ++p;
      // An unterminated string stops the scan here; going on would step p past the end of the
      // buffer.
      if (p == end) break;
    } else if (c == '-' && p + 1 < end && p[1] == '>') {
      ++p; // an arrow, not a closing bracket
    } else if (c == '<' || c == '(' || c == '[' || c == '{') {
      ++depth;
    } else if (c == '>' || c == ')' || c == ']' || c == '}') {
      // Only the depth is counted, not which bracket closes which. The scan starts at "<", so the
      // depth is at least 1 before a closing bracket is met: "<a, [b]>" goes 1, 2, 1, 0.
      if (--depth == 0) {
        ++p;
        break;
      }
    }
  }
  // If the brackets never balance, the text runs to the end of the buffer.
  return vorn::StringRef(start, static_cast<size_t>(p - start));
}

} // namespace omta::detail
