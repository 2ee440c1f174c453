// SPDX-License-Identifier: Apache-2.0
// The source manager's positions and the printed form of diagnostics.
#include <gtest/gtest.h>

#include "omta/Parser/Parser.h"
#include "vorn/raw_ostream.h"

using namespace omta;

namespace {

// Checks how a source manager turns a pointer into a buffer id, a line, a column and a line's
// text, and how a scoped handler uses those buffers to print diagnostics. Text is added first,
// under a file name and an optional line offset. Diagnostics then reach the handler by file name,
// line and column, and what it writes to a string stream is compared byte for byte. Each test
// builds its own context and manager, so no state passes between them.
TEST(SourceMgr, LinesAndColumnsCountTheWholeFile) {
  SourceMgr mgr;
  unsigned first = mgr.addBuffer("ab\ncd\n", "f.omta");
  unsigned second = mgr.addBuffer("x\n\tyz", "f.omta", /*lineOffset=*/10);
  vorn::StringRef text = mgr.getBufferContents(second);
  SMLoc z{text.data() + 4};
  EXPECT_EQ(mgr.getLineAndColumn(second, z).line, 12u);
  EXPECT_EQ(mgr.getLineAndColumn(second, z).column, 3u);
  EXPECT_EQ(mgr.getLineText(second, z), "\tyz");
  // One past the last character still belongs to the buffer. After the final newline it is an
  // empty third line.
  SMLoc end{mgr.getBufferContents(first).end()};
  EXPECT_EQ(mgr.getLineAndColumn(first, end).line, 3u);
  EXPECT_EQ(mgr.getLineText(first, end), "");
  EXPECT_EQ(mgr.findBufferContaining(z), static_cast<int>(second));
  EXPECT_EQ(mgr.findBufferContaining(end), static_cast<int>(first));
  // Buffers are found by address, so a pointer into an unrelated literal gives -1.
  EXPECT_EQ(mgr.findBufferContaining(SMLoc{"elsewhere"}), -1);

  OMTAContext context;
  EXPECT_EQ(Location(mgr.getLocation(&context, z)), Location(FileLineColLoc::get(&context, "f.omta", 12, 3)));
}

// "FILE:LINE:COL: severity: message", the source line, a caret under the
// column (tabs kept so that it lines up); notes after their diagnostic.
TEST(SourceMgr, DiagnosticFormat) {
  OMTAContext context;
  SourceMgr mgr;
  mgr.addBuffer("first\n\tsecond line\n", "d.omta", /*lineOffset=*/4);
  std::string out;
  vorn::raw_string_ostream os(out);
  {
    SourceMgrDiagnosticHandler handler(mgr, &context, os);
    InFlightDiagnostic diag = emitError(FileLineColLoc::get(&context, "d.omta", 6, 4), "bad thing");
    diag.attachNote(FileLineColLoc::get(&context, "d.omta", 5, 1)) << "see here";
    // Reported here because diag lives to the end of the block, and the error and its note must
    // come out before the warning and the remark.
    diag.report();
    (void)emitWarning(FileLineColLoc::get(&context, "other.omta", 2, 2), "not in a buffer");
    (void)emitRemark(UnknownLoc::get(&context), "nowhere");
  }
  EXPECT_EQ(out, "d.omta:6:4: error: bad thing\n"
                 "\tsecond line\n"
                 "\t  ^\n"
                 "d.omta:5:1: note: see here\n"
                 "first\n"
                 "^\n"
                 "other.omta:2:2: warning: not in a buffer\n"
                 "remark: nowhere\n");
}

// Of a long line, about 120 columns around the caret are echoed, each cut end
// marked "..."; a line of up to 120 columns is echoed whole.
TEST(SourceMgr, LongLinesEchoAWindowAroundTheCaret) {
  const std::string digits = "0123456789";
  std::string longLine;
  for (int i = 0; i < 100; ++i) longLine += digits;                                       // 1000 columns
  const std::string accented = std::string(59, 'a') + "\xC3\xA9" + std::string(200, 'b'); // "é" at 60
  struct Case {
    const char *name;
    std::string line;
    unsigned column;
    std::string echo, caret;
  };
  // For column 501 the window starts 60 bytes before the caret, at index 440, so the caret follows
  // 60 + 3 spaces, the 3 for the leading "...". For the accented line it would start at 120 - 60 =
  // 60, the second byte of the "é", so it starts at 59 and the caret follows 61 + 3 spaces.
  const Case cases[] = {
      {"short line whole", "x = 1", 5, "x = 1", "    ^"},
      {"exactly the width", std::string(120, 'x'), 120, std::string(120, 'x'), std::string(119, ' ') + "^"},
      {"caret in the middle", longLine, 501, "..." + longLine.substr(440, 120) + "...", std::string(63, ' ') + "^"},
      {"caret near the start", longLine, 3, longLine.substr(0, 120) + "...", "  ^"},
      {"caret at the end", longLine, 1001, "..." + longLine.substr(880), std::string(123, ' ') + "^"},
      // The cut does not split the two bytes of the "é".
      {"cut before a character", accented, 121, "..." + accented.substr(59, 121) + "...", std::string(64, ' ') + "^"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    OMTAContext context;
    SourceMgr mgr;
    mgr.addBuffer(c.line + "\n", "l.omta");
    std::string out;
    vorn::raw_string_ostream os(out);
    {
      SourceMgrDiagnosticHandler handler(mgr, &context, os);
      (void)emitError(FileLineColLoc::get(&context, "l.omta", 1, c.column), "bad");
    }
    EXPECT_EQ(out, "l.omta:1:" + std::to_string(c.column) + ": error: bad\n" + c.echo + "\n" + c.caret + "\n");
  }
}

// Parse errors come out through the handler with their source line.
TEST(SourceMgr, ParseErrorThroughTheHandler) {
  OMTAContext context;
  SourceMgr mgr;
  unsigned id = mgr.addBuffer("func @f() {\n  %x = constant 1 : i99\n}\n", "p.omta");
  std::string out;
  vorn::raw_string_ostream os(out);
  SourceMgrDiagnosticHandler handler(mgr, &context, os);
  EXPECT_FALSE(parseSourceBuffer(mgr, id, &context));
  // Column 21 is where "i99" starts, so the caret follows 20 spaces.
  EXPECT_EQ(out, "p.omta:2:21: error: integer type width must be between 1 and 64, but got 'i99'\n"
                 "  %x = constant 1 : i99\n"
                 "                    ^\n");
}

TEST(SourceMgr, MisuseIsAnErrorNotACrash) {
  OMTAContext context;
  DiagnosticCollector diags(&context);
  SourceMgr mgr;
  mgr.addBuffer("x", "m.omta");
  EXPECT_FALSE(parseSourceBuffer(mgr, 3, &context));
  EXPECT_EQ(diags.getMessages(), std::vector<std::string>{"no buffer 3 in the source manager"});
  EXPECT_EQ(mgr.getLineAndColumn(7, SMLoc{"y"}).line, 0u);
  EXPECT_EQ(mgr.getLineText(7, SMLoc{"y"}), "");
}

} // namespace
