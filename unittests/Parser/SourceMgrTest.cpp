// SPDX-License-Identifier: Apache-2.0
// The source manager's positions and the printed form of diagnostics.
#include <gtest/gtest.h>

#include "omta/Parser/Parser.h"
#include "vorn/raw_ostream.h"

using namespace omta;

namespace {

TEST(SourceMgr, LinesAndColumnsCountTheWholeFile) {
  SourceMgr mgr;
  unsigned first = mgr.addBuffer("ab\ncd\n", "f.omta");
  unsigned second = mgr.addBuffer("x\n\tyz", "f.omta", /*lineOffset=*/10);
  vorn::StringRef text = mgr.getBufferContents(second);
  SMLoc z{text.data() + 4};
  EXPECT_EQ(mgr.getLineAndColumn(second, z).line, 12u);
  EXPECT_EQ(mgr.getLineAndColumn(second, z).column, 3u);
  EXPECT_EQ(mgr.getLineText(second, z), "\tyz");
  SMLoc end{mgr.getBufferContents(first).end()};
  EXPECT_EQ(mgr.getLineAndColumn(first, end).line, 3u);
  EXPECT_EQ(mgr.getLineText(first, end), "");
  EXPECT_EQ(mgr.findBufferContaining(z), static_cast<int>(second));
  EXPECT_EQ(mgr.findBufferContaining(end), static_cast<int>(first));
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

// Parse errors come out through the handler with their source line.
TEST(SourceMgr, ParseErrorThroughTheHandler) {
  OMTAContext context;
  SourceMgr mgr;
  unsigned id = mgr.addBuffer("func @f() {\n  %x = constant 1 : i99\n}\n", "p.omta");
  std::string out;
  vorn::raw_string_ostream os(out);
  SourceMgrDiagnosticHandler handler(mgr, &context, os);
  EXPECT_FALSE(parseSourceBuffer(mgr, id, &context));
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
