// SPDX-License-Identifier: Apache-2.0
// The AsmParser interface implemented once over the Parser, for every parser
// that hooks are given (DialectAsmParser for dialect attributes and types,
// OpAsmParser for custom operation forms).
#pragma once

#include "ParserImpl.h"

namespace omta::detail {

// Forwards the calls a dialect or operation hook makes to one shared Parser, so whatever a hook
// consumes is consumed for the enclosing parse too. Required forms report an error when their
// token is missing. Optional forms leave the token in place and return failure without a
// diagnostic, except the optional attribute dictionaries, where absence is success. Base is the
// abstract interface being implemented, and its convenience overloads are brought back by using
// declarations where an override here would hide them.
template <typename Base> class AsmParserImpl : public Base {
public:
  using Delimiter = AsmParser::Delimiter;

  AsmParserImpl(SMLoc nameLoc, Parser &parser) : nameLoc(nameLoc), parser(parser) {}

  OMTAContext *getContext() const override { return parser.getContext(); }
  SMLoc getCurrentLocation() override { return parser.getToken().getLoc(); }
  SMLoc getNameLoc() const override { return nameLoc; }
  Location getEncodedSourceLoc(SMLoc loc) override { return parser.getEncodedSourceLocation(loc); }
  InFlightDiagnostic emitError(SMLoc loc, const vorn::Twine &message = {}) override {
    return parser.emitError(loc, message);
  }

  //===-- Punctuation -------------------------------------------------------===//

#define OMTA_PUNCTUATION(Name, Kind)                                                                                   \
  ParseResult parse##Name() override { return parsePunctuation(Token::Kind); }                                         \
  ParseResult parseOptional##Name() override { return success(parser.consumeIf(Token::Kind)); }
  // Each line defines a pair: parseX reports an error when the token is not there, while
  // parseOptionalX returns failure without one, so a failure of the optional form means "absent"
  // and not "malformed".
  OMTA_PUNCTUATION(Arrow, arrow)
  OMTA_PUNCTUATION(LBrace, l_brace)
  OMTA_PUNCTUATION(RBrace, r_brace)
  OMTA_PUNCTUATION(Colon, colon)
  OMTA_PUNCTUATION(Comma, comma)
  OMTA_PUNCTUATION(Equal, equal)
  OMTA_PUNCTUATION(Less, less)
  OMTA_PUNCTUATION(Greater, greater)
  OMTA_PUNCTUATION(LParen, l_paren)
  OMTA_PUNCTUATION(RParen, r_paren)
  OMTA_PUNCTUATION(LSquare, l_square)
  OMTA_PUNCTUATION(RSquare, r_square)
#undef OMTA_PUNCTUATION
  ParseResult parseOptionalQuestion() override { return success(parser.consumeIf(Token::question)); }
  ParseResult parseOptionalStar() override { return success(parser.consumeIf(Token::star)); }

  ParseResult parseCommaSeparatedList(Delimiter delimiter, vorn::function_ref<ParseResult()> parseElement,
                                      vorn::StringRef contextMessage = {}) override {
    return parser.parseCommaSeparatedList(delimiter, parseElement, contextMessage);
  }
  using Base::parseCommaSeparatedList;

  //===-- Keywords and strings ----------------------------------------------===//

  ParseResult parseKeyword(vorn::StringRef keyword, const vorn::Twine &message = {}) override {
    // The message is joined directly to the closing quote, so it has to bring its own leading
    // space: " after type" gives "expected 'to' after type".
    if (parser.consumeIfKeyword(keyword)) return success();
    return parser.emitError(vorn::Twine("expected '") + keyword + "'" + message);
  }
  ParseResult parseOptionalKeyword(vorn::StringRef keyword) override {
    return success(parser.consumeIfKeyword(keyword));
  }
  ParseResult parseKeyword(vorn::StringRef *keyword) override {
    if (succeeded(parseOptionalKeyword(keyword))) return success();
    return parser.emitError("expected valid keyword");
  }
  // Accepts whatever bare identifier comes next. On failure the output is left as it was and
  // nothing is consumed.
  ParseResult parseOptionalKeyword(vorn::StringRef *keyword) override {
    const Token &tok = parser.getToken();
    if (tok.isNot(Token::bare_identifier)) return failure();
    *keyword = tok.getSpelling();
    // Consumed only after the spelling is stored, because tok refers to the parser's current
    // token.
    parser.consumeToken();
    return success();
  }
  ParseResult parseOptionalKeyword(vorn::StringRef *keyword, vorn::ArrayRef<vorn::StringRef> allowedValues) override {
    // At the completion point there is no identifier to compare, so the whole list is offered and
    // the call fails as if no keyword were present.
    if (parser.atCodeCompletion()) {
      codeCompleteExpectedTokens(allowedValues);
      return failure();
    }
    const Token &tok = parser.getToken();
    if (tok.isNot(Token::bare_identifier)) return failure();
    // The result is set to the matching entry of allowedValues, not to the source text, so it is
    // valid only as long as the caller's strings are.
    for (vorn::StringRef allowed : allowedValues)
      if (tok.getSpelling() == allowed) {
        *keyword = allowed;
        parser.consumeToken();
        return success();
      }
    // An identifier outside the list is not consumed, so the caller can still try another reading
    // of it.
    return failure();
  }
  ParseResult parseKeywordOrCompletion(vorn::StringRef *keyword) override {
    // Success with an empty keyword marks the completion point. Callers have to test for the empty
    // keyword before they treat it as a mnemonic.
    if (parser.atCodeCompletion()) {
      *keyword = vorn::StringRef();
      return success();
    }
    return parseKeyword(keyword);
  }
  void codeCompleteExpectedTokens(vorn::ArrayRef<vorn::StringRef> tokens) override {
    // Does nothing in an ordinary parse: completions are recorded only when the current token is
    // the completion point and a completion context is set.
    if (parser.atCodeCompletion() && parser.getState().codeComplete)
      parser.getState().codeComplete->addCompletions(tokens);
  }
  // Both spellings give the same result, so the caller cannot tell foo from "foo". A string goes
  // through getStringValue, which yields its value and not its quoted spelling.
  ParseResult parseOptionalKeywordOrString(std::string *result) override {
    const Token &tok = parser.getToken();
    if (tok.is(Token::bare_identifier)) *result = tok.getSpelling().str();
    else if (tok.is(Token::string)) *result = tok.getStringValue();
    else return failure();
    parser.consumeToken();
    return success();
  }
  ParseResult parseString(std::string *string) override {
    if (succeeded(parseOptionalString(string))) return success();
    return parser.emitError("expected string");
  }
  ParseResult parseOptionalString(std::string *string) override {
    if (parser.getToken().isNot(Token::string)) return failure();
    *string = parser.getToken().getStringValue();
    parser.consumeToken();
    return success();
  }

  // The sign and the magnitude come back apart, so the caller has to check the range of its own
  // type before joining them.
  OptionalParseResult parseOptionalIntegerLiteral(bool &isNegative, uint64_t &magnitude) override {
    return parser.parseOptionalIntegerLiteral(isNegative, magnitude);
  }

  //===-- Types and attributes ----------------------------------------------===//

  ParseResult parseType(Type &result) override {
    result = parser.parseType();
    // A null type is the only sign of failure here; no further diagnostic is added.
    return success(static_cast<bool>(result));
  }
  OptionalParseResult parseOptionalType(Type &result) override { return parser.parseOptionalType(result); }
  using Base::parseType;
  // Empty when the list is closed at once (as in "()" or "<>").
  ParseResult parseTypeList(vorn::SmallVector<Type, 4> &result) override {
    // The closing token is only looked at, and stays for the caller to consume. Types are
    // appended, so entries already in the result are kept, and so are those read before a later
    // element fails.
    if (parser.getToken().isAny(Token::r_paren, Token::r_square, Token::greater, Token::r_brace)) return success();
    return parser.parseCommaSeparatedList(Delimiter::None, [&]() -> ParseResult {
      Type type = parser.parseType();
      if (!type) return failure();
      result.push_back(type);
      return success();
    });
  }

  ParseResult parseAttribute(Attribute &result, Type type = Type()) override {
    result = parser.parseAttribute(type);
    return success(static_cast<bool>(result));
  }
  using Base::parseAttribute;
  // Has three outcomes: no value when nothing here starts an attribute, failure when one starts
  // but is malformed, and success with the result set.
  OptionalParseResult parseOptionalAttribute(Attribute &result, Type type = Type()) override {
    return parser.parseOptionalAttribute(result, type);
  }
  ParseResult parseCustomAttributeWithFallback(Attribute &result, Type type,
                                               vorn::function_ref<Attribute(AsmParser &, Type)> parseBody) override {
    // The generic syntax wins: a body that begins with one of these tokens, such as an integer or
    // "[", never reaches parseBody. Keywords and types are not among them, so a custom body may
    // start with either.
    if (parser.startsFullAttribute()) return parseAttribute(result, type);
    SMLoc loc = parser.getToken().getLoc();
    // The count shows whether parseBody reported its own failure. A null result with no new error
    // gets the general message at the start of the body, so a failure never goes unreported and is
    // not reported twice.
    unsigned errorsBefore = parser.getState().errorCount();
    result = parseBody(*this, type);
    if (result) return success();
    if (parser.getState().errorCount() == errorsBefore) return parser.emitError(loc, "failed to parse attribute");
    return failure();
  }
  using Base::parseCustomAttributeWithFallback;
  ParseResult parseOptionalAttrDict(NamedAttrList &result) override {
    // A missing dictionary is success with the list unchanged; once "{" is seen, errors inside it
    // are failures.
    if (parser.getToken().isNot(Token::l_brace)) return success();
    return parser.parseAttributeDict(result);
  }
  ParseResult parseOptionalAttrDictWithKeyword(NamedAttrList &result) override {
    // Only the keyword is optional: after "attributes" the dictionary has to follow.
    if (!parser.consumeIfKeyword("attributes")) return success();
    return parser.parseAttributeDict(result);
  }

protected:
  ParseResult parsePunctuation(Token::Kind kind) {
    if (parser.consumeIf(kind)) return success();
    return parser.emitWrongTokenError(vorn::Twine("expected ") + Token::getTokenSpelling(kind));
  }

  // Fixed at construction, unlike getCurrentLocation, which moves with the tokens.
  SMLoc nameLoc;
  // Borrowed, not owned: the Parser has to outlive this object, which holds no token position of
  // its own.
  Parser &parser;
};

// The parser handed to Dialect::parseAttribute / parseType, standing at the
// mnemonic after "#dialect." or "!dialect.".
class DialectAsmParserImpl final : public AsmParserImpl<DialectAsmParser> {
public:
  // The location has to be that of the sigil, because getFullSymbolSpec scans the source text from
  // there.
  DialectAsmParserImpl(SMLoc symbolLoc, Parser &parser) : AsmParserImpl(symbolLoc, parser) {}
  vorn::StringRef getFullSymbolSpec() const override;
};

} // namespace omta::detail
