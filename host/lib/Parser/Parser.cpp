// SPDX-License-Identifier: Apache-2.0
// The parser's token handling, diagnostics, shared pieces, and the entry
// points of omta/Parser/Parser.h.
#include "omta/Parser/Parser.h"

#include <algorithm>
#include <cstring>

#include "OperationParser.h"
#include "vorn/ThreadPool.h"

namespace omta {
namespace detail {

ParserState::ParserState(vorn::StringRef buffer, vorn::StringRef bufferName, OMTAContext *context,
                         const ParserConfig &config, const SourceMgr *mgr, unsigned bufferId)
    : context(context), lex(buffer, config.codeComplete ? config.codeComplete->getCodeCompleteLoc().ptr : nullptr),
      prevTokenEnd(buffer.begin()), mgr(mgr), bufferId(bufferId), bufferName(StringAttr::get(context, bufferName)),
      codeComplete(config.codeComplete), suggestOperationNames(config.suggestOperationNames), index(config.index) {
  errorCounter.emplace(context, [this](Diagnostic &diag) {
    if (diag.getSeverity() == DiagnosticSeverity::Error) ++numErrors;
    return failure(); // counted only: the next handler reports it
  });
}

ParserState::ParserState(const ParserState &parent, const char *start, const std::vector<Diagnostic> &captured)
    : context(parent.context), lex(vorn::StringRef(start, static_cast<size_t>(parent.lex.getBuffer().end() - start))),
      prevTokenEnd(start), mgr(parent.mgr), bufferId(parent.bufferId), bufferName(parent.bufferName),
      locationBuffer(parent.locationBuffer), locationBase(parent.locationBase), codeComplete(nullptr),
      suggestOperationNames(parent.suggestOperationNames), index(nullptr), parent(&parent),
      nestingDepth(parent.nestingDepth), captured(&captured) {
  // Without a line table of its own (which makes positions offsets), lines
  // are counted on from the line the operation starts on, which the manager
  // knows (its table is built before the workers start).
  if (mgr && !locationBuffer) {
    SourceMgr::LineColumn lc = mgr->getLineAndColumn(bufferId, SMLoc{start});
    lineCursor = {start, lc.line, start - (lc.column - 1)};
  }
}

//===-- Tokens ----------------------------------------------------------------===//

static void reportLexerError(Parser &parser, ParserState &state) {
  // Goes to `omta::emitError` directly, because `Parser::emitError` drops what is reported while
  // the current token is an error.
  if (state.curToken.is(Token::error))
    (void)omta::emitError(parser.getEncodedSourceLocation(state.curToken.getLoc()), state.lex.getErrorMessage());
}

void Parser::start() {
  state.curToken = state.lex.lexToken();
  reportLexerError(*this, state);
}

// The end of the buffer stays current too, so a loop that keeps consuming cannot lex past it.
void Parser::consumeToken() {
  // An error token stays: the parse stops at it, and the lexer said why.
  if (state.curToken.isAny(Token::eof, Token::error)) return;
  // Saved before the next token overwrites this one. `emitWrongTokenError` places its message by
  // it, and the span cache checks by it where a parse ended.
  state.prevTokenEnd = state.curToken.getEnd();
  state.curToken = state.lex.lexToken();
  reportLexerError(*this, state);
}

// `prevTokenEnd` is left as it was; a caller that skips over text, as the span cache does, must
// set it itself.
void Parser::resetToken(const char *ptr) {
  state.lex.resetPointer(ptr);
  state.curToken = state.lex.lexToken();
  reportLexerError(*this, state);
}

// On a mismatch the token is not consumed, so the caller still sees what was there instead.
ParseResult Parser::parseToken(Token::Kind kind, const vorn::Twine &message) {
  if (consumeIf(kind)) return success();
  return emitWrongTokenError(message);
}

//===-- Diagnostics and locations ---------------------------------------------===//

InFlightDiagnostic Parser::emitError(SMLoc loc, const vorn::Twine &message) {
  Diagnostic diag(getEncodedSourceLocation(loc), DiagnosticSeverity::Error);
  if (!message.isTriviallyEmpty()) diag << message;
  // At a lexer error the lexer has explained the problem; what the parser
  // would add is a consequence. The diagnostic is built but never reported.
  if (getToken().is(Token::error)) return InFlightDiagnostic(nullptr, std::move(diag));
  return InFlightDiagnostic(&getContext()->getDiagEngine(), std::move(diag));
}

InFlightDiagnostic Parser::emitWrongTokenError(const vorn::Twine &message) {
  const char *tokStart = getToken().getLoc().ptr;
  const char *prevEnd = state.prevTokenEnd;
  if (prevEnd && prevEnd < tokStart && std::memchr(prevEnd, '\n', static_cast<size_t>(tokStart - prevEnd)))
    return emitError(SMLoc{prevEnd}, message);
  return emitError(message);
}

InFlightDiagnostic Parser::emitNestingError(SMLoc loc) {
  return emitError(loc, "nesting too deep: more than " + std::to_string(kMaxParserNestingDepth) +
                            " levels of regions, attributes and types");
}

// Moves the shared cursor although it is const, as the state is held by reference. In "a\nbc",
// asking for the 'c' at offset 3 finds the newline at offset 1, so the line becomes 2, its start
// is offset 2 and the column is 3 - 2 + 1 = 2.
SourceMgr::LineColumn Parser::getLineAndColumn(SMLoc loc) const {
  vorn::StringRef text = state.lex.getBuffer();
  ParserState::LineCursor &cursor = state.lineCursor;
  if (!cursor.pos) {
    cursor.line = state.mgr ? state.mgr->getLineAndColumn(state.bufferId, SMLoc{text.begin()}).line : 1;
    cursor.pos = cursor.lineStart = text.begin();
  }
  // Only positions at or after the cursor can be counted forward. An earlier one, such as an error
  // at the start of a construct already read, falls through to the slower lookups and leaves the
  // cursor alone.
  if (loc.ptr >= cursor.pos && loc.ptr <= text.end()) {
    for (const char *p = cursor.pos; p < loc.ptr;) {
      // The search stops short of `loc`, so a position on a newline belongs to the line that
      // newline ends.
      const void *newline = std::memchr(p, '\n', static_cast<size_t>(loc.ptr - p));
      if (!newline) break;
      ++cursor.line;
      p = cursor.lineStart = static_cast<const char *>(newline) + 1;
    }
    cursor.pos = loc.ptr;
    return {cursor.line, static_cast<unsigned>(loc.ptr - cursor.lineStart + 1)};
  }
  if (state.mgr) return state.mgr->getLineAndColumn(state.bufferId, loc);
  // A string parsed on its own: count the lines before the position.
  vorn::StringRef buffer = state.lex.getBuffer();
  unsigned line = 1;
  const char *lineStart = buffer.begin();
  for (const char *p = buffer.begin(); p < loc.ptr && p < buffer.end(); ++p)
    if (*p == '\n') {
      ++line;
      lineStart = p + 1;
    }
  return {line, static_cast<unsigned>(loc.ptr - lineStart + 1)};
}

Location Parser::getEncodedSourceLocation(SMLoc loc) {
  if (state.locationBuffer && loc.ptr >= state.locationBase && loc.ptr <= state.lex.getBuffer().end())
    return Location::inBuffer(state.locationBuffer, static_cast<uint64_t>(loc.ptr - state.locationBase));
  SourceMgr::LineColumn lc = getLineAndColumn(loc);
  return FileLineColLoc::get(state.bufferName, lc.line, lc.column);
}

//===-- Text already read -----------------------------------------------------===//

// From the opening bracket at `p` to just past its closing one. Strings are
// skipped and arrows are not closers; a line break or a comment ends the
// guess.
static const char *skipBalanced(const char *p, const char *end) {
  // Deeper text only goes uncached: null makes the caller parse normally, so this limit rejects no
  // input.
  constexpr unsigned kMaxDepth = 32;
  char closers[kMaxDepth];
  unsigned depth = 0;
  for (; p < end; ++p) {
    switch (char c = *p) {
    case '(':
    case '[':
    case '{':
    case '<':
      if (depth == kMaxDepth) return nullptr;
      // The stack holds the closer each open bracket expects, so crossed brackets such as `<(>)`
      // give no span. For `<[2]>` it grows to '>' and ']', then empties at the last '>', and the
      // span ends just past it.
      closers[depth++] = c == '(' ? ')' : c == '[' ? ']' : c == '{' ? '}' : '>';
      break;
    case ')':
    case ']':
    case '}':
    case '>':
      if (depth == 0 || closers[depth - 1] != c) return nullptr;
      if (--depth == 0) return p + 1;
      break;
    case '-':
      // Steps over the '>' of "->", so that `<() -> i32>` closes at its last character and not at
      // the arrow.
      if (p + 1 < end && p[1] == '>') ++p;
      break;
    case '"':
      for (++p; p < end && *p != '"'; ++p) {
        // A backslash takes the next character with it, so an escaped quote does not end the
        // string. The bound is tested again because the backslash may be the last character.
        if (*p == '\\') ++p;
        if (p < end && (*p == '\n' || *p == '\r')) return nullptr;
      }
      if (p >= end) return nullptr;
      break;
    case '\n':
    case '\r':
    // Any slash outside a string gives up, without checking that a comment really follows.
    case '/': return nullptr;
    default: break;
    }
  }
  return nullptr;
}

// A word (as `vector`, `i32` or `vorn.ptr` after its '!'), with the
// bracketed body that follows it at once.
static const char *skipWord(const char *p, const char *end, bool bareWordToo) {
  const char *wordStart = p;
  while (p < end && Lexer::isIdentifierChar(*p)) ++p;
  if (p == wordStart) return nullptr;
  // The '<' must touch the word: `vector<4xf32>` is taken whole, while in `vector <4xf32>` the
  // word stands alone.
  if (p < end && *p == '<') return skipBalanced(p, end);
  return bareWordToo ? p : nullptr;
}

const char *findSpanEnd(const char *start, const char *end) {
  if (start >= end) return nullptr;
  switch (*start) {
  case '{':
  case '[': return skipBalanced(start, end);
  case '!':
  case '#': return skipWord(start + 1, end, /*bareWordToo=*/true);
  case '(': {
    // A function type: its inputs, the arrow and its results.
    const char *p = skipBalanced(start, end);
    if (!p) return nullptr;
    while (p < end && *p == ' ') ++p;
    // Parentheses without an arrow after them are not a function type, so there is no span to
    // offer.
    if (end - p < 2 || p[0] != '-' || p[1] != '>') return nullptr;
    for (p += 2; p < end && *p == ' ';) ++p;
    if (p < end && *p == '(') return skipBalanced(p, end);
    if (p < end && *p == '!') return skipWord(p + 1, end, /*bareWordToo=*/true);
    return skipWord(p, end, /*bareWordToo=*/true);
  }
  default:
    // A lone keyword type is as quick to read as to look up.
    return Lexer::isIdentifierStart(*start) ? skipWord(start, end, /*bareWordToo=*/false) : nullptr;
  }
}

//===-- What the parse asks of the context ------------------------------------===//

Dialect *Parser::getOrLoadDialect(vorn::StringRef name) {
  if (!state.parent) return getContext()->getOrLoadDialect(name);
  Dialect *dialect = getContext()->getLoadedDialect(name);
  if (!dialect) state.needsSequential = true;
  return dialect;
}

std::optional<OperationName> Parser::getOperationName(vorn::StringRef name) {
  if (!state.parent) return OperationName(name, getContext());
  if (detail::OperationNameImpl *impl = getContext()->lookupOperationName(name)) return OperationName(impl);
  state.needsSequential = true;
  return std::nullopt;
}

//===-- Shared pieces ---------------------------------------------------------===//

ParseResult Parser::parseCommaSeparatedList(Delimiter delimiter, vorn::function_ref<ParseResult()> parseElement,
                                            vorn::StringRef contextMessage) {
  // `eof` stands for "no brackets" here, as it is never a real delimiter.
  Token::Kind open = Token::eof, close = Token::eof;
  bool optional = false;
  switch (delimiter) {
  case Delimiter::None: break;
  case Delimiter::OptionalParen: optional = true; [[fallthrough]];
  case Delimiter::Paren: open = Token::l_paren, close = Token::r_paren; break;
  case Delimiter::OptionalSquare: optional = true; [[fallthrough]];
  case Delimiter::Square: open = Token::l_square, close = Token::r_square; break;
  case Delimiter::OptionalLessGreater: optional = true; [[fallthrough]];
  case Delimiter::LessGreater: open = Token::less, close = Token::greater; break;
  case Delimiter::OptionalBraces: optional = true; [[fallthrough]];
  case Delimiter::Braces: open = Token::l_brace, close = Token::r_brace; break;
  }
  if (open != Token::eof) {
    if (!consumeIf(open)) {
      // An absent optional list succeeds without consuming anything or calling `parseElement`.
      if (optional) return success();
      return emitWrongTokenError(vorn::Twine("expected ") + Token::getTokenSpelling(open) + contextMessage);
    }
    if (consumeIf(close)) return success();
  }
  // The empty list was handled above, and only for bracketed forms, so `Delimiter::None` needs at
  // least one element. After a comma another element is required: in `(a, )` `parseElement` is
  // called at the ')'.
  do {
    if (parseElement()) return failure();
  } while (consumeIf(Token::comma));
  if (open == Token::eof) return success();
  return parseToken(close, vorn::Twine("expected ") + Token::getTokenSpelling(close) + contextMessage);
}

// Sign and magnitude stay apart so that the full unsigned 64-bit range can be read; whether a
// value fits its type is for the caller to check. No value means nothing was consumed, but once a
// '-' is taken, a missing integer is a failure.
OptionalParseResult Parser::parseOptionalIntegerLiteral(bool &isNegative, uint64_t &magnitude) {
  if (getToken().isNot(Token::integer) && getToken().isNot(Token::minus)) return std::nullopt;
  isNegative = consumeIf(Token::minus);
  Token tok = getToken();
  if (tok.isNot(Token::integer)) return ParseResult(emitError("expected integer value"));
  std::optional<uint64_t> value = tok.getUInt64IntegerValue();
  if (!value) return ParseResult(emitError("integer value too large"));
  magnitude = *value;
  consumeToken();
  return ParseResult(success());
}

// loc(unknown) | loc("file":line:column)
ParseResult Parser::parseLocation(std::optional<Location> &result) {
  consumeToken(); // 'loc'
  if (parseToken(Token::l_paren, "expected '(' after 'loc'")) return failure();
  if (consumeIfKeyword("unknown")) {
    result = UnknownLoc::get(getContext());
  } else if (getToken().is(Token::string)) {
    // Taken before `consumeToken` replaces the current token.
    std::string file = getToken().getStringValue();
    consumeToken();
    unsigned numbers[2] = {0, 0};
    for (unsigned &number : numbers) {
      if (parseToken(Token::colon, "expected ':' in location")) return failure();
      bool negative = false;
      uint64_t magnitude = 0;
      // Kept from before the number is read, so that a range error points at the number and not at
      // the token after it.
      SMLoc loc = getToken().getLoc();
      OptionalParseResult parsed = parseOptionalIntegerLiteral(negative, magnitude);
      if (!parsed.has_value()) return emitError("expected integer value");
      if (failed(*parsed)) return failure();
      // 4294967295 is accepted and 4294967296 is not. A '-' is refused even before 0, as only its
      // presence is tested.
      if (negative || magnitude > UINT32_MAX) return emitError(loc, "line and column numbers must fit in 32 bits");
      number = static_cast<unsigned>(magnitude);
    }
    result = FileLineColLoc::get(getContext(), file, numbers[0], numbers[1]);
  } else {
    return emitError("expected 'unknown' or a \"file\":line:column location");
  }
  return parseToken(Token::r_paren, "expected ')' to end the location");
}

} // namespace detail

//===-- Entry points ----------------------------------------------------------===//

// The first byte no textual IR holds: NUL and the other control characters
// but the blanks the lexer skips (tab, line feed, carriage return), and DEL.
static const char *findNonTextByte(vorn::StringRef text) {
  constexpr uint32_t kTextControls = 1u << '\t' | 1u << '\n' | 1u << '\r';
  // Iterates by reference, so the returned pointer lies in the text itself and can be turned into
  // a location.
  for (const char &c : text) {
    auto u = static_cast<unsigned char>(c);
    // The `u < 0x20` test comes first and keeps the shift below 32 bits. Bytes from 0x80 up pass,
    // so UTF-8 text is not taken for binary.
    if ((u < 0x20 && !(kTextControls >> u & 1)) || u == 0x7f) return &c;
  }
  return nullptr;
}

// The same, on the pool's threads when the input is large: the first slice
// that holds such a byte holds the first one.
static const char *findNonTextByte(vorn::StringRef text, vorn::ThreadPool &pool) {
  constexpr size_t kSliceBytes = size_t(1) << 20;
  const size_t count = std::min<size_t>(text.size() / kSliceBytes, size_t(pool.getConcurrency()) * 4);
  if (count < 2) return findNonTextByte(text);
  std::vector<const char *> found(count, nullptr);
  pool.parallelFor(count, [&](size_t k) {
    size_t from = text.size() / count * k, to = k + 1 == count ? text.size() : text.size() / count * (k + 1);
    found[k] = findNonTextByte(vorn::StringRef(text.data() + from, to - from));
  });
  for (const char *first : found)
    if (first) return first;
  return nullptr;
}

// Everything the parser makes belongs to the context: without one there is
// nothing to parse into.
static void requireContext(OMTAContext *context, const char *entryPoint) {
  if (!context) report_fatal_error(vorn::Twine(entryPoint) + ": the context is null");
}

OwningOpRef<ModuleOp> parseSourceBuffer(SourceMgr &mgr, unsigned bufferId, OMTAContext *context,
                                        const ParserConfig &config) {
  requireContext(context, "parseSourceBuffer");
  if (bufferId >= mgr.getNumBuffers()) {
    (void)emitError(UnknownLoc::get(context), "no buffer " + std::to_string(bufferId) + " in the source manager");
    return {};
  }
  const SourceMgr::Buffer &buffer = mgr.getBuffer(bufferId);
  // Binary data that is not bytecode (an object file, a damaged or foreign
  // file) gets one error saying so, not whatever the lexer makes of it.
  if (const char *binary = findNonTextByte(buffer.contents, context->getThreadPool())) {
    static constexpr char hex[] = "0123456789ABCDEF";
    auto u = static_cast<unsigned char>(*binary);
    (void)emitError(mgr.getLocation(context, SMLoc{binary}),
                    std::string("the input is neither textual IR nor bytecode: byte 0x") + hex[u >> 4] + hex[u & 15] +
                        " is not text");
    return {};
  }
  detail::ParserState state(buffer.contents, buffer.name, context, config, &mgr, bufferId);
  state.locationBuffer = context->addLocationBuffer(state.bufferName, buffer.contents, buffer.lineOffset);
  state.locationBase = buffer.contents.data();
  // Declared after the state, so destroyed before the placeholders it holds.
  Block topLevel;
  detail::OperationParser parser(state);
  parser.start();
  if (failed(parser.parseTopLevel(topLevel))) {
    // The operations it points at are gone with the failed parse.
    if (config.index) {
      // The operation added last may be the one that failed (after its
      // name was read): then the one before it, which ends before its name.
      const char *lastEnd = nullptr, *limit = nullptr;
      const auto &entries = config.index->getOperations();
      if (!entries.empty() && !entries.back().end) limit = entries.back().name.begin;
      for (auto entry = entries.rbegin(); entry != entries.rend() && !lastEnd; ++entry)
        if (entry->end && (!limit || entry->end <= limit)) lastEnd = entry->end;
      *config.index = SourceIndex();
      config.index->setLastCompleteEnd(lastEnd);
    }
    return {};
  }
  if (config.index) config.index->finish();

  if (topLevel.getNumOperations() == 1 && vorn::isa<ModuleOp>(topLevel.front())) {
    Operation *module = topLevel.front();
    topLevel.remove(module);
    return ModuleOp(module);
  }
  // The module made around the operations is at the buffer's start.
  ModuleOp module = ModuleOp::create(Location::inBuffer(state.locationBuffer, 0));
  Block *body = module.getBody();
  while (Operation *op = topLevel.front()) {
    topLevel.remove(op);
    body->push_back(op);
  }
  return module;
}

OwningOpRef<ModuleOp> parseSourceString(vorn::StringRef source, OMTAContext *context, vorn::StringRef bufferName) {
  requireContext(context, "parseSourceString");
  // The manager lives only for the parse, within the caller's hold on the text.
  SourceMgr mgr;
  unsigned id = mgr.addBorrowedBuffer(source, bufferName.str());
  return parseSourceBuffer(mgr, id, context);
}

// One attribute or type from a string, which must hold nothing else.
template <typename T, typename ParseFn>
static T parseWholeString(vorn::StringRef text, OMTAContext *context, const ParserConfig &config, ParseFn parse) {
  requireContext(context, "parseAttribute/parseType");
  detail::ParserState state(text, "<string>", context, config);
  detail::Parser parser(state);
  parser.start();
  T result = parse(parser);
  if (!result) return T();
  if (parser.getToken().isNot(Token::eof)) {
    (void)parser.emitError("expected end of input");
    return T();
  }
  return result;
}

// The lambda passes no type, so a number without ": type" is read with no expected type.
Attribute parseAttribute(vorn::StringRef text, OMTAContext *context, const ParserConfig &config) {
  return parseWholeString<Attribute>(text, context, config, [](detail::Parser &p) { return p.parseAttribute(); });
}

Type parseType(vorn::StringRef text, OMTAContext *context, const ParserConfig &config) {
  return parseWholeString<Type>(text, context, config, [](detail::Parser &p) { return p.parseType(); });
}

void SourceIndex::addDefinition(Value value, Range range) {
  valueIndex[value.getImpl()] = values.size();
  values.push_back({value, range, {}});
}

void SourceIndex::finish() {
  for (auto &[value, range] : pendingUses) {
    // A placeholder may stand for another placeholder, of an enclosing region.
    for (auto it = placeholders.find(value.getImpl()); it != placeholders.end();
         it = placeholders.find(value.getImpl()))
      value = it->second;
    if (auto def = valueIndex.find(value.getImpl()); def != valueIndex.end()) values[def->second].uses.push_back(range);
  }
  pendingUses.clear();
  placeholders.clear();
}

} // namespace omta
