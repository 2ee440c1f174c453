// SPDX-License-Identifier: Apache-2.0
// The expected-diagnostic checker on diagnostics reported through the C++
// API: every severity, notes, line designators, and what it says when the
// annotations and the diagnostics disagree.
#include <gtest/gtest.h>

#include "omta/Parser/SourceMgr.h"

using namespace omta;

namespace {

struct Reported {
  DiagnosticSeverity severity;
  unsigned line; // 0: an unknown location
  const char *message;
  const char *note = nullptr; // attached to it, on the same line
};

struct Case {
  const char *name;
  const char *source;
  std::vector<Reported> diagnostics;
  bool passes;
  std::vector<const char *> output; // each must appear in what the checker printed
};

constexpr auto E = DiagnosticSeverity::Error;
constexpr auto W = DiagnosticSeverity::Warning;
constexpr auto N = DiagnosticSeverity::Note;
constexpr auto R = DiagnosticSeverity::Remark;

class DiagnosticVerifierTest : public ::testing::TestWithParam<Case> {};

TEST_P(DiagnosticVerifierTest, Checks) {
  const Case &c = GetParam();
  OMTAContext context;
  SourceMgr mgr;
  // The buffer sits at line 11 of its file, as a part of a split input would.
  mgr.addBuffer(c.source, "in.omta", /*lineOffset=*/10);
  std::string output;
  vorn::raw_string_ostream os(output);
  SourceMgrDiagnosticVerifierHandler verifier(mgr, &context, os);
  for (const Reported &r : c.diagnostics) {
    Location loc =
        r.line ? Location(FileLineColLoc::get(&context, "in.omta", r.line, 1)) : Location(UnknownLoc::get(&context));
    Diagnostic diag(loc, r.severity);
    diag << r.message;
    if (r.note) diag.attachNote() << r.note;
    context.getDiagEngine().emit(std::move(diag));
  }
  EXPECT_EQ(succeeded(verifier.finish()), c.passes) << output;
  for (const char *text : c.output) EXPECT_NE(output.find(text), std::string::npos) << text << "\n in:\n" << output;
  if (c.passes) {
    EXPECT_EQ(output, "");
  }
}

const Case kCases[] = {
    {"EverySeverityAndDesignator",
     "a // expected-error {{bad a}} expected-warning {{odd}}\n"
     "// expected-note@+2 {{see here}}\n"
     "// expected-remark@below {{fyi}}\n"
     "b\n"
     "// expected-error@above {{bad b}}\n"
     "// expected-error@-5 {{again a}}\n",
     {{E, 11, "bad a"},
      {W, 11, "looks odd"},
      {E, 11, "again a"},
      {R, 14, "fyi: b"},
      {N, 14, "see here"},
      {E, 14, "bad b"}},
     true,
     {}},
    {"NotesAttachedCountAsNotes",
     "x // expected-error {{first}} expected-note {{because}}\n",
     {{E, 11, "first", "because of this"}},
     true,
     {}},
    {"TextIsASubstringNotTheWholeMessage", "x // expected-error {{middle}}\n", {{E, 11, "the middle part"}}, true, {}},
    {"NoAnnotationsNoDiagnostics", "just text\n", {}, true, {}},
    {"UnexpectedDiagnosticIsReportedAsAnError",
     "x\n",
     {{W, 11, "surprise"}},
     false,
     {"in.omta:11:1: error: unexpected warning: surprise"}},
    {"MissingDiagnosticIsReportedAtItsAnnotation",
     "x\n  // expected-remark {{never}}\n",
     {},
     false,
     {"in.omta:12:6: error: expected remark \"never\" was not produced"}},
    {"WrongSeverityMatchesNothing",
     "x // expected-warning {{msg}}\n",
     {{E, 11, "msg"}},
     false,
     {"unexpected error: msg", "expected warning \"msg\" was not produced"}},
    {"WrongLineMatchesNothing",
     "x // expected-error {{msg}}\ny\n",
     {{E, 12, "msg"}},
     false,
     {"in.omta:12:1: error: unexpected error: msg"}},
    {"OneAnnotationMatchesOneDiagnostic",
     "x // expected-error {{twice}}\n",
     {{E, 11, "twice"}, {E, 11, "twice"}},
     false,
     {"unexpected error: twice"}},
    {"UnknownLocationIsUnexpected",
     "x // expected-error {{lost}}\n",
     {{E, 0, "lost"}},
     false,
     {"error: unexpected error: lost"}},
    {"AnnotationTextMayQuoteAnAnnotation",
     "x // expected-error {{expected-error@+1 is fine}}\n",
     {{E, 11, "expected-error@+1 is fine here"}},
     true,
     {}},
    {"ProseIsNotAnAnnotation", "the expected-errors of a test\n", {}, true, {}},
    {"MalformedAnnotations",
     "// expected-error no braces\n"
     "// expected-note {{unclosed\n"
     "// expected-warning@sideways {{x}}\n"
     "// expected-error@-4 {{before the part}}\n"
     "// expected-error@+ {{no number}}\n",
     {},
     false,
     {"in.omta:11:4: error: expected '{{' after expected-error",
      "in.omta:12:4: error: expected '}}' to end the text of expected-note",
      "in.omta:13:4: error: expected 'above', 'below', '+N' or '-N' after '@' in expected-warning",
      "in.omta:14:4: error: expected-error line offset points outside the input",
      "in.omta:15:4: error: expected a line offset after '@+'"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, DiagnosticVerifierTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

} // namespace
