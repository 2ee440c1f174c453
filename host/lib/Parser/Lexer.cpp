// SPDX-License-Identifier: Apache-2.0
#include "omta/Parser/Lexer.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace omta {

// ASCII classes on bytes: <cctype> is undefined for negative chars and
// depends on the locale, neither of which a lexer of hostile input wants.
static bool isDigit(char c) { return c >= '0' && c <= '9'; }
static bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
static bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// c must be a hex digit: any other character falls through to the last return and gives a
// meaningless number. For 'b' the middle case yields 98 - 97 + 10 = 11.
static unsigned hexValue(char c) {
  if (isDigit(c)) return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  return static_cast<unsigned>(c - 'A' + 10);
}

bool Lexer::isIdentifierStart(char c) { return isLetter(c) || c == '_'; }
// '.' counts as an identifier character, so a dialect-qualified name such as `builtin.module` is
// one token.
bool Lexer::isIdentifierChar(char c) { return isLetter(c) || isDigit(c) || c == '_' || c == '$' || c == '.'; }
// Value names and block labels also admit '-' (as in %arg-1).
static bool isSuffixChar(char c) { return Lexer::isIdentifierChar(c) || c == '-'; }

//===-- Token -----------------------------------------------------------------===//

std::optional<uint64_t> Token::getUInt64IntegerValue() const {
  // Works on the digits in place, without a copy. `0x1F` loses its first two characters and is
  // read in base 16 as 31; `42` is read in base 10 unchanged.
  vorn::StringRef text = spelling;
  unsigned base = 10;
  if (isHexInteger()) {
    // from_chars does not accept a "0x" prefix; it would stop after the 0.
    text = text.drop_front(2);
    base = 16;
  }
  uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.begin(), text.end(), value, static_cast<int>(base));
  // Both tests matter: a number beyond 64 bits sets ec, while a foreign character ends the
  // conversion early with ec clear.
  if (ec != std::errc() || end != text.end()) return std::nullopt;
  return value;
}

std::optional<double> Token::getFloatingPointValue() const {
  // strtod saturates overflow to infinity and underflow to zero, which the
  // attribute parser then range-checks against the type; it needs a NUL.
  std::string text = spelling.str();
  char *end = nullptr;
  double value = std::strtod(text.c_str(), &end);
  // strtod stops quietly at the first character it cannot use, so a result counts only if the
  // whole spelling was consumed.
  if (end != text.c_str() + text.size()) return std::nullopt;
  return value;
}

// Decodes the body of a string literal whose escapes the lexer validated.
static std::string decodeString(vorn::StringRef body) {
  std::string result;
  result.reserve(body.size());
  for (size_t i = 0; i < body.size(); ++i) {
    char c = body[i];
    // A backslash with nothing after it is copied as it stands, which keeps the read of the next
    // character in bounds.
    if (c != '\\' || i + 1 >= body.size()) {
      result.push_back(c);
      continue;
    }
    char e = body[++i];
    switch (e) {
    case '"': result.push_back('"'); break;
    case '\\': result.push_back('\\'); break;
    case 'n': result.push_back('\n'); break;
    case 't': result.push_back('\t'); break;
    default:
      // What remains is a two-digit hex escape: e is the first digit and the next character the
      // second. `\4A` becomes 4 * 16 + 10 = 74, the letter J. The extra ++i skips the second
      // digit. The named escapes cannot clash with this form, as none of their characters is a hex
      // digit.
      if (i + 1 < body.size()) {
        result.push_back(static_cast<char>(hexValue(e) * 16 + hexValue(body[i + 1])));
        ++i;
      }
    }
  }
  return result;
}

// Strips the '@' first, so `@"a b"` and `"a b"` both give `a b`. Text without quotes, as in
// `@foo`, is returned without decoding, since escapes exist only inside quotes.
std::string Token::getStringValue() const {
  vorn::StringRef text = spelling;
  if (kind == at_identifier) text = text.drop_front();
  if (text.size() >= 2 && text.front() == '"') return decodeString(text.drop_front().drop_back());
  return text.str();
}

// Avoids a copy when it can: the result points into the spelling unless the body holds an escape,
// and then into storage. The caller must therefore keep storage alive and unchanged for as long as
// it uses the result.
vorn::StringRef Token::getStringValue(std::string &storage) const {
  vorn::StringRef text = spelling;
  if (kind == at_identifier) text = text.drop_front();
  if (text.size() < 2 || text.front() != '"') return text;
  vorn::StringRef body = text.drop_front().drop_back();
  if (body.find('\\') == vorn::StringRef::npos) return body;
  storage = decodeString(body);
  return storage;
}

std::string Token::getSymbolName() const { return getStringValue(); }

// Drops the leading sigil and any result number: `%x#1` gives `x`. The result is a view into the
// spelling, not a copy.
vorn::StringRef Token::getValueName() const {
  vorn::StringRef name = spelling.drop_front();
  size_t hash = name.find('#');
  return hash == vorn::StringRef::npos ? name : name.take_front(hash);
}

bool Token::hasResultNumber() const { return spelling.find('#') != vorn::StringRef::npos; }

// A missing number means result 0, so `%x` and `%x#0` refer to the same value; hasResultNumber()
// tells the two spellings apart. nullopt means only that the number is unusable, for instance too
// large for unsigned, and callers have to report that themselves.
std::optional<unsigned> Token::getResultNumber() const {
  size_t hash = spelling.find('#');
  if (hash == vorn::StringRef::npos) return 0u;
  vorn::StringRef digits = spelling.drop_front(hash + 1);
  unsigned value = 0;
  auto [end, ec] = std::from_chars(digits.begin(), digits.end(), value);
  if (ec != std::errc() || end != digits.end()) return std::nullopt;
  return value;
}

// Gives a phrase for use in messages. Kinds with a fixed spelling are quoted, the others are
// described. The switch has no default, so a compiler can warn when a new kind is not handled.
vorn::StringRef Token::getTokenSpelling(Kind kind) {
  switch (kind) {
  case eof: return "end of input";
  case error: return "error";
  case code_complete: return "code completion";
  case bare_identifier: return "identifier";
  case at_identifier: return "'@'-identifier";
  case hash_identifier: return "'#'-identifier";
  case exclamation_identifier: return "'!'-identifier";
  case caret_identifier: return "block label";
  case percent_identifier: return "SSA value";
  case integer: return "integer";
  case floatliteral: return "float";
  case string: return "string";
  case arrow: return "'->'";
  case colon: return "':'";
  case comma: return "','";
  case equal: return "'='";
  case l_paren: return "'('";
  case r_paren: return "')'";
  case l_square: return "'['";
  case r_square: return "']'";
  case l_brace: return "'{'";
  case r_brace: return "'}'";
  case less: return "'<'";
  case greater: return "'>'";
  case question: return "'?'";
  case star: return "'*'";
  case plus: return "'+'";
  case minus: return "'-'";
  }
  return "token";
}

//===-- Lexer -----------------------------------------------------------------===//

Lexer::Lexer(vorn::StringRef buffer, const char *codeCompleteLoc)
    : buffer(buffer), curPtr(buffer.begin()), codeCompleteLoc(codeCompleteLoc) {}

// Keeps the message in errorMessage and returns an error token one character long, or empty at the
// end of the buffer. curPtr may move backwards here: for an unterminated string it returns to just
// after the opening quote.
Token Lexer::emitError(const char *loc, std::string message) {
  errorMessage = std::move(message);
  // The token spans from the faulty position; nothing after it is read.
  curPtr = loc == buffer.end() ? loc : loc + 1;
  return Token(Token::error, vorn::StringRef(loc, static_cast<size_t>(curPtr - loc)));
}

void Lexer::skipComment() {
  // At "//": up to the end of the line.
  const void *newline = std::memchr(curPtr, '\n', static_cast<size_t>(buffer.end() - curPtr));
  // Without a final newline the comment runs to the end of the buffer, and the next turn of
  // lexToken's loop returns eof.
  curPtr = newline ? static_cast<const char *>(newline) + 1 : buffer.end();
}

// Blanks and comments go round the loop again; everything else returns a token. The first
// character is consumed before the dispatch, so the lex helpers receive its position as start and
// find curPtr just behind it.
Token Lexer::lexToken() {
  while (true) {
    const char *start = curPtr;
    // Tested before the end of the buffer, so that a completion point at the very end gives
    // code_complete and not eof. Only token starts are compared, so a point in the middle of a
    // token is passed over. curPtr does not move, so lexing again returns the same token.
    if (codeCompleteLoc && start == codeCompleteLoc) return Token(Token::code_complete, vorn::StringRef(start, 0));
    if (atEnd()) return Token(Token::eof, vorn::StringRef(start, 0));
    char c = *curPtr++;
    switch (c) {
    case ' ':
    case '\t':
    case '\n':
    case '\r': continue;
    case ':': return formToken(Token::colon, start);
    case ',': return formToken(Token::comma, start);
    case '=': return formToken(Token::equal, start);
    case '(': return formToken(Token::l_paren, start);
    case ')': return formToken(Token::r_paren, start);
    case '[': return formToken(Token::l_square, start);
    case ']': return formToken(Token::r_square, start);
    case '{': return formToken(Token::l_brace, start);
    case '}': return formToken(Token::r_brace, start);
    case '<': return formToken(Token::less, start);
    case '>': return formToken(Token::greater, start);
    case '?': return formToken(Token::question, start);
    case '*': return formToken(Token::star, start);
    case '+': return formToken(Token::plus, start);
    // A sign is never part of a number here: `-5` is a minus followed by an integer, while `->` is
    // a single token.
    case '-':
      if (peek() == '>') {
        ++curPtr;
        return formToken(Token::arrow, start);
      }
      return formToken(Token::minus, start);
    case '/':
      if (peek() == '/') {
        skipComment();
        continue;
      }
      return emitError(start, "unexpected character '/'");
    case '"': return lexString(start);
    case '@': return lexAtIdentifier(start);
    case '#': return lexPrefixedIdentifier(start, Token::hash_identifier);
    case '!': return lexPrefixedIdentifier(start, Token::exclamation_identifier);
    case '^': return lexSuffixIdentifier(start, Token::caret_identifier);
    case '%': return lexSuffixIdentifier(start, Token::percent_identifier);
    default:
      if (isIdentifierStart(c)) return lexBareIdentifier(start);
      if (isDigit(c)) return lexNumber(start);
      {
        // The cast keeps bytes from 0x80 up from being negative, which would break both the range
        // test and the table index. Byte 0xC3 gives u >> 4 = 12 and u & 15 = 3, printed as 0xC3.
        auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7f) return emitError(start, std::string("unexpected character '") + c + "'");
        static constexpr char hex[] = "0123456789ABCDEF";
        return emitError(start, std::string("unexpected character (byte 0x") + hex[u >> 4] + hex[u & 15] + ")");
      }
    }
  }
}

Token Lexer::lexBareIdentifier(const char *start) {
  while (!atEnd() && isIdentifierChar(*curPtr)) ++curPtr;
  return formToken(Token::bare_identifier, start);
}

// '#' or '!' followed by an identifier.
Token Lexer::lexPrefixedIdentifier(const char *start, Token::Kind kind) {
  // The character after the prefix must be a letter or '_', so `#1` is an error, although later
  // characters may be digits.
  if (atEnd() || !isIdentifierStart(*curPtr))
    return emitError(start, std::string("expected an identifier after '") + *start + "'");
  while (!atEnd() && isIdentifierChar(*curPtr)) ++curPtr;
  return formToken(kind, start);
}

// '%' or '^' followed by digits or an identifier (which may contain '-');
// values may add a result number "#N".
Token Lexer::lexSuffixIdentifier(const char *start, Token::Kind kind) {
  // A name that starts with a digit consists of digits only: `%12ab` is the value `%12` followed
  // by the word `ab`.
  if (!atEnd() && isDigit(*curPtr)) {
    while (!atEnd() && isDigit(*curPtr)) ++curPtr;
  } else if (!atEnd() && (isIdentifierStart(*curPtr) || *curPtr == '$' || *curPtr == '.' || *curPtr == '-')) {
    while (!atEnd() && isSuffixChar(*curPtr)) ++curPtr;
  } else {
    return emitError(start, kind == Token::percent_identifier ? "expected a value name after '%'"
                                                              : "expected a block name after '^'");
  }
  // The '#' is taken only when a digit follows. In `%x#foo` the value ends at `x`, and `#foo` is
  // left to be read as a token of its own.
  if (kind == Token::percent_identifier && peek() == '#' && isDigit(peek(1))) {
    ++curPtr;
    while (!atEnd() && isDigit(*curPtr)) ++curPtr;
  }
  return formToken(kind, start);
}

Token Lexer::lexAtIdentifier(const char *start) {
  if (peek() == '"') {
    ++curPtr;
    // lexString expects curPtr behind the opening quote and start on it, so that an unterminated
    // name is reported at the quote.
    Token str = lexString(curPtr - 1);
    if (str.is(Token::error)) return str;
    // Forms the token anew from the '@', replacing the string token; its spelling keeps both the
    // '@' and the quotes, which getStringValue() removes.
    return formToken(Token::at_identifier, start);
  }
  if (atEnd() || !isIdentifierStart(*curPtr)) return emitError(start, "expected a symbol name after '@'");
  while (!atEnd() && isSuffixChar(*curPtr)) ++curPtr;
  return formToken(Token::at_identifier, start);
}

// [0-9]+ | 0x[0-9a-fA-F]+ | [0-9]+ '.' [0-9]* exponent? | [0-9]+ exponent
Token Lexer::lexNumber(const char *start) {
  // At least one hex digit must follow the 'x'. Otherwise the 0 is an integer by itself, as in
  // `0xi8`, which gives `0` and the word `xi8`.
  if (*start == '0' && peek() == 'x' && isHexDigit(peek(1))) {
    curPtr += 2;
    while (!atEnd() && isHexDigit(*curPtr)) ++curPtr;
    return formToken(Token::integer, start);
  }
  while (!atEnd() && isDigit(*curPtr)) ++curPtr;
  bool isFloat = false;
  // The dot alone makes a float, with or without digits after it: `1.` is valid.
  if (peek() == '.') {
    isFloat = true;
    ++curPtr;
    while (!atEnd() && isDigit(*curPtr)) ++curPtr;
  }
  // An exponent needs digits; "8xf16" and "2e" stay an integer and a word.
  if ((peek() == 'e' || peek() == 'E') &&
      (isDigit(peek(1)) || ((peek(1) == '+' || peek(1) == '-') && isDigit(peek(2))))) {
    isFloat = true;
    // Skips the 'e' and one more character, either the sign or the first digit. In `1e-5` that
    // leaves the 5 to the loop; in `1e5` nothing is left for it.
    curPtr += 2;
    while (!atEnd() && isDigit(*curPtr)) ++curPtr;
  }
  return formToken(isFloat ? Token::floatliteral : Token::integer, start);
}

Token Lexer::lexString(const char *start) {
  // At the character after the opening quote.
  while (true) {
    // A literal may not span lines, so a missing quote is reported at the opening quote and cannot
    // swallow the text that follows.
    if (atEnd() || *curPtr == '\n' || *curPtr == '\r') return emitError(start, "unterminated string literal");
    char c = *curPtr++;
    if (c == '"') return formToken(Token::string, start);
    if (c != '\\') continue;
    // Keeps the position of the backslash, so that a bad escape is reported there and not at the
    // start of the literal.
    const char *escape = curPtr - 1;
    char e = peek();
    if (e == '"' || e == '\\' || e == 'n' || e == 't') {
      // Passing over the escaped character here is what keeps `\"` from ending the literal and the
      // second half of `\\` from starting another escape.
      ++curPtr;
    } else if (isHexDigit(e) && isHexDigit(peek(1))) {
      curPtr += 2;
    } else {
      return emitError(escape, "invalid escape sequence in string literal");
    }
  }
}

} // namespace omta
