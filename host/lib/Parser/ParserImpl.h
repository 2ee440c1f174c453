// SPDX-License-Identifier: Apache-2.0
// The recursive-descent reader of the textual IR: the state one parse
// shares, and the parser of tokens, types, attributes and locations that the
// operation parser and the AsmParser implementations build on.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "omta/IR/Block.h"
#include "omta/Parser/Lexer.h"
#include "omta/Parser/Parser.h"

namespace omta::detail {

// For parsers returning a handle: reports the diagnostic and converts to the
// null handle, as in `return nullAfter(emitError("..."));`.
struct NullHandle {
  template <typename T> operator T() const { return T(); }
};
inline NullHandle nullAfter(InFlightDiagnostic &&diag) {
  diag.report();
  return {};
}

// What one parse of one buffer shares between the parsers it runs.
struct ParserState {
  ParserState(vorn::StringRef buffer, vorn::StringRef bufferName, OMTAContext *context, const ParserConfig &config,
              const SourceMgr *mgr = nullptr, unsigned bufferId = 0);
  // The state of a worker that reads one top-level operation of `parent`'s
  // buffer, from `start` on, while the diagnostics of its thread are captured
  // into `captured`. It reads the parent's aliases and changes nothing else
  // the parse or the context shares (see needsSequential).
  ParserState(const ParserState &parent, const char *start, const std::vector<Diagnostic> &captured);
  ParserState(const ParserState &) = delete;
  ParserState &operator=(const ParserState &) = delete;

  OMTAContext *context;
  Lexer lex;
  Token curToken;
  const char *prevTokenEnd;

  // Where positions are: through the manager when there is one, else by
  // counting lines in the buffer.
  const SourceMgr *mgr;
  unsigned bufferId;
  StringAttr bufferName;
  // The buffer's line table when the parse makes operations: their
  // locations are then offsets from the start of the whole buffer (where a
  // worker's lexer does not start), lines and columns found on demand.
  const LocationBuffer *locationBuffer = nullptr;
  const char *locationBase = nullptr;

  CodeCompleteContext *codeComplete;
  bool suggestOperationNames;
  SourceIndex *index;

  // Aliases defined at the top level (`#name = ...`, `!name = ...`); the keys
  // are slices of the buffer. A worker reads its parent's (aliases()).
  vorn::DenseMap<std::string_view, Attribute> attributeAliases;
  vorn::DenseMap<std::string_view, Type> typeAliases;
  const ParserState &aliases() const { return parent ? *parent : *this; }

  // Set for a worker's state (the constructor from a parent).
  const ParserState *const parent = nullptr;
  // A worker met something only one thread may do (loading a dialect,
  // naming a new operation): its result is dropped and the buffer is read
  // again on one thread, which does it in the order it always has.
  bool needsSequential = false;

  unsigned nestingDepth = 0;

  // The last position a line and column were asked for. Operations are
  // located in text order, so lines are counted forward from here and
  // locating every operation costs one pass over the text.
  struct LineCursor {
    const char *pos = nullptr; // null until first used
    unsigned line = 0;
    const char *lineStart = nullptr;
  } lineCursor;

  // Types and attributes already read, by their exact text (a slice of the
  // buffer). Generated IR repeats the same property dictionaries and types
  // on line after line; a repeat is then one lookup instead of a parse. An
  // entry keeps the nesting depth it was read at: deeper down it is read
  // again, as the nesting limit might then be reached.
  struct SpanEntry {
    const void *value;
    unsigned depth;
  };
  using SpanCache = vorn::DenseMap<std::string_view, SpanEntry>;
  SpanCache typeSpans, attributeSpans;

  // Errors reported while parsing, whoever reported them: a hook that fails
  // without a message is then given one. A worker may not install a handler;
  // it counts what its thread captured instead (any diagnostic drops its
  // result anyway).
  unsigned errorCount() const { return captured ? static_cast<unsigned>(captured->size()) : numErrors; }
  unsigned numErrors = 0;
  const std::vector<Diagnostic> *const captured = nullptr;
  std::optional<ScopedDiagnosticHandler> errorCounter;

  // Stand-ins for values used before their definition: arguments of a block
  // that belongs to no region, replaced when the definition is read. They
  // outlive every operation the parse creates, so that tearing down a failed
  // parse never sees a use of a freed value.
  Block forwardRefPlaceholders;
};

class Parser {
public:
  using Delimiter = AsmParser::Delimiter;

  explicit Parser(ParserState &state) : state(state) {}

  OMTAContext *getContext() const { return state.context; }
  ParserState &getState() const { return state; }

  //===-- Tokens ------------------------------------------------------------===//

  // Reads the first token of the buffer.
  void start();
  const Token &getToken() const { return state.curToken; }
  void consumeToken();
  bool consumeIf(Token::Kind kind) {
    if (state.curToken.isNot(kind)) return false;
    consumeToken();
    return true;
  }
  bool consumeIfKeyword(vorn::StringRef keyword) {
    if (!state.curToken.isKeyword(keyword)) return false;
    consumeToken();
    return true;
  }
  // Re-lexes from `ptr`, dropping the current token (used to split a token,
  // as in "8xf16" or "#dialect.mnemonic").
  void resetToken(const char *ptr);
  // Consumes a token of `kind` or reports `message`.
  ParseResult parseToken(Token::Kind kind, const vorn::Twine &message);
  bool atCodeCompletion() const { return state.curToken.is(Token::code_complete); }

  //===-- Diagnostics and locations -----------------------------------------===//

  InFlightDiagnostic emitError(const vorn::Twine &message = {}) { return emitError(getToken().getLoc(), message); }
  InFlightDiagnostic emitError(SMLoc loc, const vorn::Twine &message = {});
  // "expected X" errors: when the unexpected token starts a new line, at the
  // end of the previous token, where the missing text belongs.
  InFlightDiagnostic emitWrongTokenError(const vorn::Twine &message);
  Location getEncodedSourceLocation(SMLoc loc);
  SourceMgr::LineColumn getLineAndColumn(SMLoc loc) const;

  //===-- What the parse asks of the context --------------------------------===//

  // The dialect of namespace `name`, loaded when it is not yet; null when
  // there is none, or when a worker would have to load it.
  Dialect *getOrLoadDialect(vorn::StringRef name);
  // The operation name `name`, interned when it is new (none from a worker).
  std::optional<OperationName> getOperationName(vorn::StringRef name);

  //===-- Shared pieces -----------------------------------------------------===//

  ParseResult parseCommaSeparatedList(Delimiter delimiter, vorn::function_ref<ParseResult()> parseElement,
                                      vorn::StringRef contextMessage = {});
  // An optional '-' and an integer literal; no value when neither is there.
  OptionalParseResult parseOptionalIntegerLiteral(bool &isNegative, uint64_t &magnitude);
  // `loc(...)`, at the keyword.
  ParseResult parseLocation(std::optional<Location> &result);
  // A trailing `loc(...)` when present.
  ParseResult parseOptionalLocation(std::optional<Location> &result) {
    if (!getToken().isKeyword("loc")) return success();
    return parseLocation(result);
  }
  // `!name = type` or `#name = attribute`, at the top level: the value read
  // by `parseValue` goes into `aliases`; `kind` names the definition in the
  // messages.
  template <typename T, typename ParseFn> ParseResult parseAliasDefinition(vorn::DenseMap<std::string_view, T> &aliases,
                                                                           vorn::StringRef kind, ParseFn parseValue) {
    const Token name = getToken();
    vorn::StringRef alias = name.getSpelling().drop_front();
    if (alias.find('.') != vorn::StringRef::npos)
      return emitError(kind.str() + " alias names may not contain '.': '" + name.getSpelling().str() + "'");
    if (aliases.contains(std::string_view(alias)))
      return emitError("redefinition of " + kind.str() + " alias id '" + alias.str() + "'");
    consumeToken();
    if (parseToken(Token::equal, "expected '=' in " + kind.str() + " alias definition")) return failure();
    T value = parseValue();
    if (!value) return failure();
    aliases.emplace(std::string_view(alias), value);
    return success();
  }

  //===-- Types -------------------------------------------------------------===//

  bool startsType() const;
  Type parseType();
  OptionalParseResult parseOptionalType(Type &result);
  // "(" types ")" (possibly empty).
  ParseResult parseTypeListParens(vorn::SmallVector<Type, 4> &result);

  //===-- Attributes --------------------------------------------------------===//

  bool startsAttribute() const;
  // True when the token can only begin a complete attribute (and not the
  // body of one in its stripped form).
  bool startsFullAttribute() const;
  // `type`, when given, is the type of an integer or float without ": type".
  Attribute parseAttribute(Type type = Type());
  OptionalParseResult parseOptionalAttribute(Attribute &result, Type type = Type());
  // "{" entries "}", appended to `result`.
  ParseResult parseAttributeDict(NamedAttrList &result);

protected:
  // Tracks how deeply attributes, types and regions nest.
  // Reads a type or attribute with `parse`, or takes it from `cache` when
  // the same text was read before (see ParserState::SpanCache).
  template <typename T, typename ParseFn> T parseThroughSpanCache(ParserState::SpanCache &cache, ParseFn parse);

  class NestingScope {
  public:
    explicit NestingScope(Parser &parser) : state(parser.state) { ++state.nestingDepth; }
    ~NestingScope() { --state.nestingDepth; }
    NestingScope(const NestingScope &) = delete;
    NestingScope &operator=(const NestingScope &) = delete;
    bool tooDeep() const { return state.nestingDepth > kMaxParserNestingDepth; }

  private:
    ParserState &state;
  };
  InFlightDiagnostic emitNestingError(SMLoc loc);
  InFlightDiagnostic emitNestingError() { return emitNestingError(getToken().getLoc()); }
  // `value`, or null after the nesting error when it takes more levels than
  // remain: an alias brings in all the levels of its value, which the
  // brackets around its name do not show.
  template <typename T> T checkNesting(T value, SMLoc start) {
    if (value && state.nestingDepth - 1 + value.getNestingDepth() > kMaxParserNestingDepth)
      return nullAfter(emitNestingError(start));
    return value;
  }

  ParserState &state;

private:
  Type parseTypeBody();
  Attribute parseAttributeBody(Type type);
  Type parseBuiltinTypeKeyword();
  Type parseFunctionType();
  Type parseVectorType();
  Attribute parseNumberAttr(Type type);
  Attribute parseArrayAttr();
  // `#...` and `!...`: an alias, or a dialect attribute or type handed to its
  // dialect. The dialect's result is passed through as an opaque pointer so
  // one routine serves both.
  const void *parseExtendedSymbol(bool isType, Type attrType);
};

// The end of the text a type or attribute starting at `start` would take,
// found by balancing brackets, or null when the text is not worth caching
// (a bare word, a comment or a line break inside, or no clear end). It is a
// guess: an entry is made only when the parse ended exactly there.
const char *findSpanEnd(const char *start, const char *end);

template <typename T, typename ParseFn> T Parser::parseThroughSpanCache(ParserState::SpanCache &cache, ParseFn parse) {
  const char *start = getToken().getLoc().ptr;
  const char *spanEnd = state.codeComplete ? nullptr : findSpanEnd(start, state.lex.getBuffer().end());
  if (!spanEnd) return parse();
  std::string_view text(start, static_cast<size_t>(spanEnd - start));
  if (auto it = cache.find(text); it != cache.end() && state.nestingDepth <= it->second.depth) {
    resetToken(spanEnd);
    state.prevTokenEnd = spanEnd;
    return T::getFromOpaquePointer(it->second.value);
  }
  unsigned errorsBefore = state.errorCount();
  T result = parse();
  if (result && state.prevTokenEnd == spanEnd && state.errorCount() == errorsBefore)
    cache.insert_or_assign(text, ParserState::SpanEntry{result.getAsOpaquePointer(), state.nestingDepth});
  return result;
}

} // namespace omta::detail
