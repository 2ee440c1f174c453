// SPDX-License-Identifier: Apache-2.0
// The lexer on its own: token kinds and extents, escapes, literal values,
// error tokens, and that any input comes to an end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "omta/Parser/Lexer.h"

using namespace omta;

namespace {

// Feeds short texts to the lexer and compares the tokens that come out with hand-written lists.
// The table of cases goes through lexAll, which flattens tokens into kind and spelling; the later
// tests call lexToken themselves to look at decoded values, messages and positions. Tokens point
// into the text they were lexed from, so that text has to stay alive while they are in use,
// whereas a Lexed owns a copy of its spelling.
struct Lexed {
  Token::Kind kind;
  std::string spelling;
  friend bool operator==(const Lexed &a, const Lexed &b) { return a.kind == b.kind && a.spelling == b.spelling; }
};

// Collects tokens up to the end of the text. The eof token is left out, but an error token is kept
// as the last entry, so an expected list that ends in an error also says that lexing got that far
// and no further.
std::vector<Lexed> lexAll(vorn::StringRef text) {
  Lexer lexer(text);
  std::vector<Lexed> tokens;
  while (true) {
    Token tok = lexer.lexToken();
    if (tok.is(Token::eof)) return tokens;
    tokens.push_back({tok.getKind(), tok.getSpelling().str()});
    if (tok.is(Token::error)) return tokens;
  }
}

// googletest prints mismatched tokens with this; it finds the operator by argument-dependent
// lookup, so it must stay in the namespace of Lexed.
std::ostream &operator<<(std::ostream &os, const Lexed &t) {
  return os << Token::getTokenSpelling(t.kind).str() << " '" << t.spelling << "'";
}

struct LexCase {
  const char *input;
  std::vector<Lexed> expected;
};

class LexerCases : public ::testing::TestWithParam<LexCase> {};

TEST_P(LexerCases, Tokens) { EXPECT_EQ(lexAll(GetParam().input), GetParam().expected) << GetParam().input; }

using T = Token;
// Where a longer token cannot be completed, the lexer falls back to the shorter one: "0x" without
// digits gives "0" and "x", "2e" gives "2" and "e", and "%y#" gives "%y" followed by an error at
// '#'. In a string with a bad escape the error token is the backslash alone, not the whole
// literal. In "# !" the list ends at '#', since lexAll stops there.
INSTANTIATE_TEST_SUITE_P(
    All, LexerCases,
    ::testing::Values(
        LexCase{"", {}}, LexCase{"  // only a comment\n\t\r\n", {}},
        // Identifiers take letters, digits, '_', '$' and '.'.
        LexCase{"foo tazu.mma _x$1 i32 x",
                {{T::bare_identifier, "foo"},
                 {T::bare_identifier, "tazu.mma"},
                 {T::bare_identifier, "_x$1"},
                 {T::bare_identifier, "i32"},
                 {T::bare_identifier, "x"}}},
        LexCase{"%x %0 %arg-1 %x#12 %y#",
                {{T::percent_identifier, "%x"},
                 {T::percent_identifier, "%0"},
                 {T::percent_identifier, "%arg-1"},
                 {T::percent_identifier, "%x#12"},
                 {T::percent_identifier, "%y"},
                 {T::error, "#"}}},
        LexCase{"@sym @\"a b\" ^bb0 #map #vorn.constant_range !vorn.ptr",
                {{T::at_identifier, "@sym"},
                 {T::at_identifier, "@\"a b\""},
                 {T::caret_identifier, "^bb0"},
                 {T::hash_identifier, "#map"},
                 {T::hash_identifier, "#vorn.constant_range"},
                 {T::exclamation_identifier, "!vorn.ptr"}}},
        // Numbers: "8xf16" is an integer and a word, as vector shapes need.
        LexCase{"42 0x2A 0x 1.5 2. 1e10 3.5E-2 8xf16 2e",
                {{T::integer, "42"},
                 {T::integer, "0x2A"},
                 {T::integer, "0"},
                 {T::bare_identifier, "x"},
                 {T::floatliteral, "1.5"},
                 {T::floatliteral, "2."},
                 {T::floatliteral, "1e10"},
                 {T::floatliteral, "3.5E-2"},
                 {T::integer, "8"},
                 {T::bare_identifier, "xf16"},
                 {T::integer, "2"},
                 {T::bare_identifier, "e"}}},
        LexCase{"->-:,=()[]{}<>?*+",
                {{T::arrow, "->"},
                 {T::minus, "-"},
                 {T::colon, ":"},
                 {T::comma, ","},
                 {T::equal, "="},
                 {T::l_paren, "("},
                 {T::r_paren, ")"},
                 {T::l_square, "["},
                 {T::r_square, "]"},
                 {T::l_brace, "{"},
                 {T::r_brace, "}"},
                 {T::less, "<"},
                 {T::greater, ">"},
                 {T::question, "?"},
                 {T::star, "*"},
                 {T::plus, "+"}}},
        // "<{" and "}>" are two tokens each.
        LexCase{"<{a}>",
                {{T::less, "<"}, {T::l_brace, "{"}, {T::bare_identifier, "a"}, {T::r_brace, "}"}, {T::greater, ">"}}},
        LexCase{"\"a\\\"b\" x", {{T::string, "\"a\\\"b\""}, {T::bare_identifier, "x"}}},
        // Errors stop at the offending character.
        LexCase{"a \"open", {{T::bare_identifier, "a"}, {T::error, "\""}}}, LexCase{"\"bad\\q\"", {{T::error, "\\"}}},
        LexCase{"x & y", {{T::bare_identifier, "x"}, {T::error, "&"}}},
        LexCase{"x / y", {{T::bare_identifier, "x"}, {T::error, "/"}}}, LexCase{"# !", {{T::error, "#"}}}));

// Each input fails on its very first token. The message is read from the lexer, as the token
// carries just the kind and the place. A raw newline ends a string literal just as the end of the
// text does, and a byte that cannot be printed is shown in hexadecimal.
TEST(Lexer, ErrorMessages) {
  struct Case {
    const char *input;
    const char *message;
  } cases[] = {
      {"\"abc", "unterminated string literal"},
      {"\"ab\ncd\"", "unterminated string literal"},
      {"\"\\x1\"", "invalid escape sequence in string literal"},
      {"&", "unexpected character '&'"},
      {"\x01", "unexpected character (byte 0x01)"},
      {"\xff", "unexpected character (byte 0xFF)"},
      {"@", "expected a symbol name after '@'"},
      {"^", "expected a block name after '^'"},
      {"!1", "expected an identifier after '!'"},
  };
  for (const Case &c : cases) {
    Lexer lexer(c.input);
    Token tok = lexer.lexToken();
    EXPECT_TRUE(tok.is(Token::error)) << c.input;
    EXPECT_EQ(lexer.getErrorMessage(), c.message) << c.input;
  }
}

TEST(Lexer, StringEscapes) {
  struct Case {
    const char *literal;
    // A std::string and not a char pointer, because a value may contain a zero byte: \00\7f\FF\41
    // decodes to four bytes, the first of them zero, hence the explicit length 4. In that case "A"
    // is a separate literal, since the compiler would otherwise read it as a further hex digit of
    // \xff.
    std::string value;
  } cases[] = {
      {R"("plain")", "plain"},
      {R"("q\"b\\n\nt\t")", "q\"b\\n\nt\t"},
      {R"("\00\7f\FF\41")", std::string("\0\x7f\xff"
                                        "A",
                                        4)},
      {R"("")", ""},
  };
  for (const Case &c : cases) {
    Lexer lexer(c.literal);
    Token tok = lexer.lexToken();
    ASSERT_TRUE(tok.is(Token::string)) << c.literal;
    EXPECT_EQ(tok.getStringValue(), c.value) << c.literal;
  }
  // The symbol name loses its '@' and its quotes and has its escapes decoded: \22 is the double
  // quote.
  Lexer symbol("@\"a\\22b\"");
  EXPECT_EQ(symbol.lexToken().getSymbolName(), "a\"b");
}

TEST(Lexer, IntegerValues) {
  struct Case {
    const char *literal;
    // Empty when the value does not fit in 64 bits. 18446744073709551615 is the largest that does,
    // and one more gives nothing instead of wrapping to 0. The value counts and not the number of
    // digits, so twenty hex digits with leading zeros are still 1.
    std::optional<uint64_t> value;
  } cases[] = {
      {"0", 0},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
      {"0xFFFFFFFFFFFFFFFF", UINT64_MAX},
      {"0x10000000000000000", std::nullopt},
      {"0x00000000000000000001", 1},
      {"99999999999999999999999999", std::nullopt},
  };
  for (const Case &c : cases) {
    Lexer lexer(c.literal);
    Token tok = lexer.lexToken();
    // A literal that is too large is still an integer token; the overflow shows only when its
    // value is asked for.
    ASSERT_TRUE(tok.is(Token::integer)) << c.literal;
    EXPECT_EQ(tok.getUInt64IntegerValue(), c.value) << c.literal;
  }
}

TEST(Lexer, ValueNamesAndNumbers) {
  Lexer lexer("%x#3 %y %z#99999999999");
  // The declarators are evaluated from left to right, so a, b and c are the tokens in text order.
  Token a = lexer.lexToken(), b = lexer.lexToken(), c = lexer.lexToken();
  EXPECT_EQ(a.getValueName(), "x");
  EXPECT_EQ(a.getResultNumber(), 3u);
  EXPECT_TRUE(a.hasResultNumber());
  EXPECT_EQ(b.getValueName(), "y");
  // Without a suffix the number reads as 0, so hasResultNumber is needed to tell that nothing was
  // written.
  EXPECT_EQ(b.getResultNumber(), 0u);
  EXPECT_FALSE(b.hasResultNumber());
  // 99999999999 is more than 32 bits hold, and the answer is no number instead of a truncated one.
  EXPECT_EQ(c.getResultNumber(), std::nullopt);
}

TEST(Lexer, TokensAreSlicesOfTheBuffer) {
  std::string text = "foo \"bar\" 12";
  Lexer lexer(text);
  for (Token tok = lexer.lexToken(); !tok.is(Token::eof); tok = lexer.lexToken()) {
    EXPECT_GE(tok.getLoc().ptr, text.data());
    EXPECT_LE(tok.getEnd(), text.data() + text.size());
  }
}

TEST(Lexer, CodeCompletionPoint) {
  std::string text = "#vorn.  x";
  // Offset 6 is just past "#vorn.", on the first of the two spaces.
  const char *point = text.data() + 6;
  Lexer lexer(text, point);
  EXPECT_TRUE(lexer.lexToken().is(Token::hash_identifier));
  // The completion token comes before the spaces are skipped, so it sits at the point itself and
  // not at the "x".
  Token tok = lexer.lexToken();
  EXPECT_TRUE(tok.is(Token::code_complete));
  EXPECT_EQ(tok.getLoc().ptr, point);
}

// No byte sequence makes the lexer loop: every call moves on, and each input
// reaches its end.
TEST(Lexer, AlwaysTerminates) {
  // The zero byte needs the (count, char) constructor, as a char pointer would give an empty
  // string.
  std::string inputs[] = {std::string(1, '\0'),          "\"", "\\", "%#", "0x", "1e+", "@\"", "^-", "//", "-", "#a.",
                          std::string("\x80\xfe\xff", 3)};
  for (int byte = 0; byte < 256; ++byte) {
    std::string text = std::string("a") + static_cast<char>(byte) + "b";
    Lexer lexer(text);
    size_t steps = 0;
    // Unlike lexAll, this goes on after error tokens, so those must consume input too. Three bytes
    // give at most three tokens before eof if each call takes at least one, and the limit of 8
    // turns an endless loop into a failure.
    for (Token tok = lexer.lexToken(); !tok.is(Token::eof); tok = lexer.lexToken()) ASSERT_LT(++steps, 8u);
  }
  for (const std::string &text : inputs) {
    Lexer lexer(text);
    size_t steps = 0;
    for (Token tok = lexer.lexToken(); !tok.is(Token::eof); tok = lexer.lexToken())
      ASSERT_LT(++steps, text.size() + 2) << text;
  }
}

} // namespace
