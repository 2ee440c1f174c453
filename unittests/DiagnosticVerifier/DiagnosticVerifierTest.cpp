// SPDX-License-Identifier: Apache-2.0
// The expected-diagnostic checker on diagnostics reported through the C++
// API: every severity, notes, line designators, and what it says when the
// annotations and the diagnostics disagree.
#include <gtest/gtest.h>

#include "omta/Parser/SourceMgr.h"

using namespace omta;

namespace {

// One diagnostic to emit. The line is counted in the file, not in the buffer, so the first line of
// a source is 11.
struct Reported {
  DiagnosticSeverity severity;
  unsigned line; // 0: an unknown location
  const char *message;
  const char *note = nullptr; // attached to it, on the same line
};

// One row of the table: annotated text, the diagnostics emitted against it, and the verdict
// expected from the checker.
struct Case {
  const char *name;
  const char *source;
  std::vector<Reported> diagnostics;
  // The expected result of finish(). A row that passes must also leave the output empty, so its
  // output list has to stay empty too.
  bool passes;
  std::vector<const char *> output; // each must appear in what the checker printed
};

constexpr auto E = DiagnosticSeverity::Error;
constexpr auto W = DiagnosticSeverity::Warning;
constexpr auto N = DiagnosticSeverity::Note;
constexpr auto R = DiagnosticSeverity::Remark;

// The fixture has no state of its own; the test body creates a context, a source manager and a
// checker for each row, so no diagnostic can carry over.
class DiagnosticVerifierTest : public ::testing::TestWithParam<Case> {};

TEST_P(DiagnosticVerifierTest, Checks) {
  const Case &c = GetParam();
  OMTAContext context;
  SourceMgr mgr;
  // The buffer sits at line 11 of its file, as a part of a split input would.
  mgr.addBuffer(c.source, "in.omta", /*lineOffset=*/10);
  std::string output;
  vorn::raw_string_ostream os(output);
  // The checker has to exist before the first diagnostic is emitted, since it works as the handler
  // that receives them. What it has to say goes to the stream and not to the terminal.
  SourceMgrDiagnosticVerifierHandler verifier(mgr, &context, os);
  for (const Reported &r : c.diagnostics) {
    // The column is fixed at 1, which is why unexpected diagnostics show up as in.omta:11:1, while
    // a missing one is placed at the column of its annotation, such as 12:6.
    Location loc =
        r.line ? Location(FileLineColLoc::get(&context, "in.omta", r.line, 1)) : Location(UnknownLoc::get(&context));
    Diagnostic diag(loc, r.severity);
    diag << r.message;
    if (r.note) diag.attachNote() << r.note;
    // The diagnostic goes straight to the engine, so no parser or pass is involved, and it is
    // moved because the engine takes it over.
    context.getDiagEngine().emit(std::move(diag));
  }
  // Annotations left without a diagnostic can be judged only once emission has ended, so finish()
  // comes after the loop and before the output is examined.
  EXPECT_EQ(succeeded(verifier.finish()), c.passes) << output;
  // These are substring checks: a row may list fewer messages than were printed, and their order
  // is not compared.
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
    {"BlanksBeforeTheDesignatorAndAbsoluteLines",
     "a\n"
     "// expected-error @+1 {{blank before at}}\n"
     "b // expected-warning  @11 {{line eleven}}\n"
     "// expected-note\t@above {{tab}}\n",
     {{E, 13, "blank before at"}, {W, 11, "line eleven"}, {N, 13, "tab"}},
     true,
     {}},
    {"AbsoluteLineOutsideThePart",
     "// expected-error@10 {{before}}\n// expected-error@99 {{after}}\n",
     {},
     false,
     {"in.omta:11:4: error: expected-error line offset points outside the input",
      "in.omta:12:4: error: expected-error line offset points outside the input"}},
    {"RegexPartsAndLiteralRest",
     "x // expected-error-re {{value {{[0-9]+}} of type i{{(8|16)}} (sic)}}\n"
     "y // expected-warning-re {{{{^starts}}}}\n"
     "// expected-note-re @-2 {{a.c}}\n"
     "z // expected-remark-re {{{{.*}}}}\n",
     {{E, 11, "bad value 42 of type i16 (sic) here"}, {W, 12, "starts here"}, {N, 11, "see a.c"}, {R, 14, ""}},
     true,
     {}},
    {"RegexLiteralPartsAreNotPatterns",
     "x // expected-error-re {{a.c}}\n",
     {{E, 11, "abc"}},
     false,
     {"unexpected error: abc", "expected error \"a.c\" was not produced"}},
    {"RegexThatDoesNotMatchIsNamed",
     "x // expected-error-re {{count {{[0-9]+}}}}\n",
     {{E, 11, "count many"}},
     false,
     {"unexpected error: count many", "in.omta:11:6: error: expected error \"count {{[0-9]+}}\" was not produced"}},
    {"InvalidRegex",
     "x // expected-error-re {{{{(}}}}\n",
     {},
     false,
     {"in.omta:11:6: error: invalid regular expression in expected-error-re"}},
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
      "in.omta:13:4: error: expected 'above', 'below', '+N', '-N' or 'N' after '@' in expected-warning",
      "in.omta:14:4: error: expected-error line offset points outside the input",
      "in.omta:15:4: error: expected a line offset after '@+'"}},
};

// The row's name becomes part of the test name, so it must be unique in the table and consist of
// characters GoogleTest accepts there: letters, digits and underscores, without blanks or hyphens.
INSTANTIATE_TEST_SUITE_P(Cases, DiagnosticVerifierTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

} // namespace
