// SPDX-License-Identifier: Apache-2.0
// The language server's positions: byte offsets of the text converted to the
// client's line and character, in UTF-8 bytes or UTF-16 code units, both
// ways; and its framing of messages, in whatever pieces they arrive.
#include <gtest/gtest.h>

#include "Document.h"
#include "Transport.h"

using namespace omta::lsp;

namespace {

TEST(TextLinesTest, OffsetsAndPositionsInBothEncodings) {
  // "é" is two bytes and one UTF-16 unit, "𝄞" four bytes and two units.
  const std::string text = "ab\né𝄞x\n";
  TextLines lines(text);
  const size_t x = text.find('x');
  Position utf8 = lines.toPosition(x, PositionEncoding::UTF8);
  Position utf16 = lines.toPosition(x, PositionEncoding::UTF16);
  EXPECT_EQ(utf8.line, 1);
  EXPECT_EQ(utf8.character, 6);
  EXPECT_EQ(utf16.character, 3);
  EXPECT_EQ(lines.toOffset({1, 6}, PositionEncoding::UTF8), x);
  EXPECT_EQ(lines.toOffset({1, 3}, PositionEncoding::UTF16), x);
  // The end of a line, and positions that are not in the text.
  EXPECT_EQ(lines.toOffset({0, 2}, PositionEncoding::UTF16), 2u);
  EXPECT_EQ(lines.toOffset({0, 9}, PositionEncoding::UTF16), std::nullopt);
  EXPECT_EQ(lines.toOffset({0, 9}, PositionEncoding::UTF8), std::nullopt);
  EXPECT_EQ(lines.toOffset({7, 0}, PositionEncoding::UTF8), std::nullopt);
  EXPECT_EQ(lines.toOffset({-1, 0}, PositionEncoding::UTF8), std::nullopt);
}

TEST(MessageReaderTest, MessagesInPiecesAndAfterABadHeader) {
  MessageReader reader;
  std::string error;
  const std::string stream = frameMessage("{\"a\":1}") + "Content-Length: x\r\n\r\n" + frameMessage("[]");
  // One byte at a time: nothing is complete until its last byte.
  std::vector<std::string> bodies, errors;
  for (char c : stream) {
    reader.feed(std::string_view(&c, 1));
    while (true) {
      std::optional<std::string> body = reader.next(error);
      if (!error.empty()) errors.push_back(error);
      if (body) bodies.push_back(*body);
      else if (error.empty()) break;
    }
  }
  EXPECT_EQ(bodies, (std::vector<std::string>{"{\"a\":1}", "[]"}));
  EXPECT_EQ(errors, std::vector<std::string>{"malformed Content-Length header"});
}

TEST(MessageReaderTest, AnEnormousLengthIsRefusedNotAwaited) {
  MessageReader reader;
  std::string error;
  reader.feed("Content-Length: 99999999999999\r\n\r\n" + frameMessage("{}"));
  EXPECT_EQ(reader.next(error), std::nullopt);
  EXPECT_EQ(error, "message body too large");
  EXPECT_EQ(reader.next(error), std::optional<std::string>("{}"));
}

} // namespace
