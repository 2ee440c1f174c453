// SPDX-License-Identifier: Apache-2.0
// The lexer of the textual IR. It reads a buffer in place: every token is a
// slice of the buffer, so a token's position is its pointer, and line and
// column are worked out only when something needs them (a diagnostic or an
// operation's location).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "omta/IR/OpImplementation.h"
#include "vorn/StringRef.h"

namespace omta {

class Token {
public:
  enum Kind : uint8_t {
    eof,
    error,
    code_complete, // the code-completion position (zero length)

    bare_identifier,        // foo, i32, tazu.mma, x
    at_identifier,          // @sym, @"quoted"
    hash_identifier,        // #alias, #dialect.mnemonic
    exclamation_identifier, // !alias, !dialect.mnemonic
    caret_identifier,       // ^bb0
    percent_identifier,     // %x, %0, %x#1

    integer,      // 42, 0x2A
    floatliteral, // 1.5, 2.0e-3, 1e10
    string,       // "text"

    arrow, // ->
    colon,
    comma,
    equal,
    l_paren,
    r_paren,
    l_square,
    r_square,
    l_brace,
    r_brace,
    less,
    greater,
    question,
    star,
    plus,
    minus,
  };

  Token() = default;
  Token(Kind kind, vorn::StringRef spelling) : kind(kind), spelling(spelling) {}

  Kind getKind() const { return kind; }
  bool is(Kind k) const { return kind == k; }
  bool isNot(Kind k) const { return kind != k; }
  template <typename... Ks> bool isAny(Ks... ks) const { return ((kind == ks) || ...); }
  // A bare identifier spelled exactly `keyword`.
  bool isKeyword(vorn::StringRef keyword) const { return kind == bare_identifier && spelling == keyword; }

  vorn::StringRef getSpelling() const { return spelling; }
  SMLoc getLoc() const { return SMLoc{spelling.data()}; }
  const char *getEnd() const { return spelling.data() + spelling.size(); }

  // The value of an integer token (decimal or hexadecimal); none when it
  // does not fit in 64 bits.
  std::optional<uint64_t> getUInt64IntegerValue() const;
  bool isHexInteger() const { return kind == integer && spelling.size() > 1 && spelling[1] == 'x'; }
  // The value of a float token.
  std::optional<double> getFloatingPointValue() const;
  // The contents of a string token, or of a quoted @"symbol", with the
  // escapes processed.
  std::string getStringValue() const;
  // The same without a copy when there are no escapes: a slice of the
  // buffer, else the decoded text kept in `storage`.
  vorn::StringRef getStringValue(std::string &storage) const;
  // For @ identifiers: the symbol name (unquoted).
  std::string getSymbolName() const;
  // For % identifiers: the name without '%' and without a "#N" suffix, and
  // the suffix's number (0 when absent; none when it does not fit).
  vorn::StringRef getValueName() const;
  std::optional<unsigned> getResultNumber() const;
  bool hasResultNumber() const;

  // How a token kind is written, for messages ("'('", "integer", ...).
  static vorn::StringRef getTokenSpelling(Kind kind);

private:
  Kind kind = eof;
  vorn::StringRef spelling;
};

class Lexer {
public:
  // `codeCompleteLoc`, when set, is a position in `buffer` at which the
  // lexer returns a code_complete token instead of what is written there.
  explicit Lexer(vorn::StringRef buffer, const char *codeCompleteLoc = nullptr);

  Token lexToken();
  // Continues lexing from `ptr`, which must lie within the buffer.
  void resetPointer(const char *ptr) { curPtr = ptr; }
  const char *getCurrentPointer() const { return curPtr; }
  vorn::StringRef getBuffer() const { return buffer; }

  // The message explaining the most recent error token.
  const std::string &getErrorMessage() const { return errorMessage; }

  // Characters of identifiers.
  static bool isIdentifierStart(char c);
  static bool isIdentifierChar(char c); // letters, digits, '_', '$', '.'

private:
  Token formToken(Token::Kind kind, const char *start) const {
    return Token(kind, vorn::StringRef(start, static_cast<size_t>(curPtr - start)));
  }
  Token emitError(const char *loc, std::string message);

  Token lexBareIdentifier(const char *start);
  Token lexPrefixedIdentifier(const char *start, Token::Kind kind);
  Token lexSuffixIdentifier(const char *start, Token::Kind kind);
  Token lexAtIdentifier(const char *start);
  Token lexNumber(const char *start);
  Token lexString(const char *start);
  void skipComment();
  bool atEnd() const { return curPtr == buffer.end(); }
  char peek(size_t ahead = 0) const {
    return static_cast<size_t>(buffer.end() - curPtr) > ahead ? curPtr[ahead] : '\0';
  }
  bool hasChars(size_t n) const { return static_cast<size_t>(buffer.end() - curPtr) >= n; }

  vorn::StringRef buffer;
  const char *curPtr;
  const char *codeCompleteLoc;
  std::string errorMessage;
};

} // namespace omta
