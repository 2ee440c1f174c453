// SPDX-License-Identifier: Apache-2.0
// Checks the diagnostics of a run against `expected-<kind> {{text}}`
// annotations written in the source buffers.
#include <algorithm>
#include <optional>
#include <regex>
#include <string>

#include "omta/Parser/SourceMgr.h"
#include "vorn/SmallVector.h"
#include "vorn/raw_ostream.h"

namespace omta {

namespace {

struct ExpectedDiagnostic {
  DiagnosticSeverity severity;
  vorn::StringRef file; // the buffer's name
  unsigned line;        // counted over the whole file
  vorn::StringRef text; // points into the buffer
  SMLoc loc;            // the annotation, for reporting it
  // For the `-re` forms: the text as one regular expression, its `{{...}}`
  // parts as written and everything else escaped to match literally.
  std::optional<std::regex> pattern = std::nullopt;
  bool matched = false;

  bool matches(vorn::StringRef message) const {
    if (pattern) return std::regex_search(message.begin(), message.end(), *pattern);
    return message.find(text) != vorn::StringRef::npos;
  }
};

constexpr struct {
  vorn::StringRef name;
  DiagnosticSeverity severity;
} kSeverities[] = {
    {"error", DiagnosticSeverity::Error},
    {"warning", DiagnosticSeverity::Warning},
    {"note", DiagnosticSeverity::Note},
    {"remark", DiagnosticSeverity::Remark},
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }
// Counting '-' as a word character keeps "expected-error-x" from being read as kind "error", and
// "un-expected-error" from starting an annotation.
bool isWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) || c == '_' || c == '-';
}

vorn::StringRef skipBlanks(vorn::StringRef text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text = text.drop_front();
  return text;
}

// Reads a decimal number of at most ten digits; nullopt when there is none.
std::optional<uint64_t> consumeNumber(vorn::StringRef &text) {
  uint64_t value = 0;
  size_t digits = 0;
  while (digits < text.size() && digits < 10 && isDigit(text[digits]))
    value = value * 10 + static_cast<uint64_t>(text[digits++] - '0');
  if (digits == 0) return std::nullopt;
  text = text.drop_front(digits);
  return value;
}

// The ECMAScript pattern of an `-re` annotation's text: each `{{...}}` part is
// a regular expression, the rest literal.
std::string regexOfAnnotation(vorn::StringRef text) {
  std::string pattern;
  auto appendLiteral = [&](vorn::StringRef literal) {
    for (char c : literal) {
      if (vorn::StringRef("\\^$.|?*+()[]{}").find(c) != vorn::StringRef::npos) pattern += '\\';
      pattern += c;
    }
  };
  while (!text.empty()) {
    size_t open = text.find("{{");
    size_t close = open == vorn::StringRef::npos ? open : text.find("}}", open + 2);
    if (close == vorn::StringRef::npos) {
      appendLiteral(text);
      break;
    }
    appendLiteral(text.take_front(open));
    pattern += "(?:";
    pattern.append(text.data() + open + 2, close - open - 2);
    pattern += ")";
    text = text.drop_front(close + 2);
  }
  return pattern;
}

} // namespace

struct SourceMgrDiagnosticVerifierHandler::Impl {
  // All buffers are scanned here, so they must be in `mgr` before construction; a buffer added
  // later has its annotations ignored. A malformed annotation sets failedCheck at this point,
  // before any diagnostic has been compared.
  Impl(SourceMgr &mgr, OMTAContext *context, vorn::raw_ostream &os)
      : mgr(mgr), context(context), printer(mgr, context, os),
        // Registered after the printer, so this handler sees every diagnostic first.
        handler(context, [this](Diagnostic &diag) {
          process(diag);
          for (const auto &note : diag.getNotes()) process(*note);
          return success();
        }) {
    for (unsigned id = 0; id < mgr.getNumBuffers(); ++id) scanBuffer(id);
  }

  void scanBuffer(unsigned bufferId);
  // Reads one annotation whose "expected-" starts at `start`; text that only
  // looks like one (e.g. "expected-errors") is left alone. Returns where the
  // scan goes on: after the annotation's text, so that text quoting another
  // annotation is not read as one.
  const char *parseAnnotation(unsigned bufferId, const char *start, vorn::StringRef rest);
  void process(const Diagnostic &diag);
  // Reports a fault of the check itself (a malformed annotation, a missing
  // diagnostic) at `loc`.
  const char *report(SMLoc loc, const vorn::Twine &message);
  LogicalResult finish();

  SourceMgr &mgr;
  OMTAContext *context;
  SourceMgrDiagnosticHandler printer;
  std::vector<ExpectedDiagnostic> expected;
  // Expected diagnostics by line, so that each reported one is matched by a
  // look at its own line only.
  vorn::DenseMap<unsigned, vorn::SmallVector<unsigned, 2>> byLine;
  bool failedCheck = false;
  // Declared last so that it is destroyed first: its callback uses `printer`, `expected` and
  // `byLine`, which must still exist while it is registered.
  ScopedDiagnosticHandler handler;
};

void SourceMgrDiagnosticVerifierHandler::Impl::scanBuffer(unsigned bufferId) {
  vorn::StringRef text = mgr.getBufferContents(bufferId);
  static constexpr vorn::StringRef kPrefix = "expected-";
  for (size_t pos = text.find(kPrefix); pos != vorn::StringRef::npos;) {
    size_t next = pos + 1;
    // The prefix must start a word, so the "expected-" inside "unexpected-error" is passed over.
    if (pos == 0 || !isWordChar(text[pos - 1])) {
      const char *end = parseAnnotation(bufferId, text.data() + pos, text.substr(pos + kPrefix.size()));
      next = static_cast<size_t>(end - text.data());
    }
    pos = text.find(kPrefix, next);
  }
}

const char *SourceMgrDiagnosticVerifierHandler::Impl::parseAnnotation(unsigned bufferId, const char *start,
                                                                      vorn::StringRef rest) {
  std::optional<DiagnosticSeverity> severity;
  vorn::StringRef kind;
  for (const auto &entry : kSeverities)
    if (rest.starts_with(entry.name)) {
      vorn::StringRef after = rest.drop_front(entry.name.size());
      bool isRegex = after.starts_with("-re") && (after.size() == 3 || !isWordChar(after[3]));
      if (!isRegex && !after.empty() && isWordChar(after.front())) continue;
      severity = entry.severity;
      kind = rest.take_front(entry.name.size() + (isRegex ? 3 : 0));
      rest = rest.drop_front(kind.size());
      break;
    }
  if (!severity) return start + 1;
  const bool isRegex = kind.ends_with("-re");

  SMLoc loc{start};
  unsigned line = mgr.getLineAndColumn(bufferId, loc).line;
  const unsigned firstLine = mgr.getBuffer(bufferId).lineOffset + 1;
  const vorn::StringRef contents = mgr.getBufferContents(bufferId);
  const unsigned lastLine = firstLine + static_cast<unsigned>(std::count(contents.begin(), contents.end(), '\n'));
  auto outside = [&] { return report(loc, "expected-" + vorn::Twine(kind) + " line offset points outside the input"); };
  rest = skipBlanks(rest);
  if (rest.consume_front("@")) {
    if (rest.consume_front("above")) {
      line -= 1;
    } else if (rest.consume_front("below")) {
      line += 1;
    } else if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
      bool up = rest.front() == '-';
      rest = rest.drop_front();
      std::optional<uint64_t> offset = consumeNumber(rest);
      if (!offset) return report(loc, "expected a line offset after '@" + vorn::Twine(up ? "-" : "+") + "'");
      if (up ? *offset + firstLine > line : *offset + line > lastLine) return outside();
      line = up ? line - static_cast<unsigned>(*offset) : line + static_cast<unsigned>(*offset);
    } else if (std::optional<uint64_t> absolute = consumeNumber(rest)) {
      // A line of the whole input file, whichever part of a split file this is.
      if (*absolute < firstLine || *absolute > lastLine) return outside();
      line = static_cast<unsigned>(*absolute);
    } else {
      return report(loc, "expected 'above', 'below', '+N', '-N' or 'N' after '@' in expected-" + vorn::Twine(kind));
    }
    if (line < firstLine) return outside();
  }

  rest = skipBlanks(rest);
  if (!rest.consume_front("{{")) return report(loc, "expected '{{' after expected-" + vorn::Twine(kind));
  size_t newline = rest.find('\n');
  vorn::StringRef restOfLine = rest.take_front(newline);
  // A plain text ends at the first `}}`; a pattern's text at the last one on
  // its line, so that it may hold `{{...}}` parts of its own.
  size_t close = isRegex ? restOfLine.rfind("}}") : restOfLine.find("}}");
  if (close == vorn::StringRef::npos)
    return report(loc, "expected '}}' to end the text of expected-" + vorn::Twine(kind));

  ExpectedDiagnostic annotation{*severity, mgr.getBuffer(bufferId).name, line, rest.take_front(close), loc, {}};
  if (isRegex) {
    try {
      annotation.pattern.emplace(regexOfAnnotation(annotation.text), std::regex::ECMAScript);
    } catch (const std::regex_error &error) {
      return report(loc, "invalid regular expression in expected-" + vorn::Twine(kind) + ": " + error.what());
    }
  }
  byLine[line].push_back(static_cast<unsigned>(expected.size()));
  expected.push_back(std::move(annotation));
  return rest.data() + close + 2;
}

void SourceMgrDiagnosticVerifierHandler::Impl::process(const Diagnostic &diag) {
  if (auto loc = diag.getLocation().dyn_cast<FileLineColLoc>()) {
    if (auto it = byLine.find(loc.getLine()); it != byLine.end()) {
      vorn::StringRef file = loc.getFilename().getValue();
      vorn::StringRef message = diag.str();
      for (unsigned index : it->second) {
        ExpectedDiagnostic &e = expected[index];
        if (e.matched || e.severity != diag.getSeverity() || e.file != file) continue;
        if (!e.matches(message)) continue;
        e.matched = true;
        return;
      }
    }
  }
  failedCheck = true;
  Diagnostic unexpected(diag.getLocation(), DiagnosticSeverity::Error);
  unexpected << "unexpected " << getSeverityName(diag.getSeverity()) << ": " << diag.str();
  printer.emit(unexpected);
}

const char *SourceMgrDiagnosticVerifierHandler::Impl::report(SMLoc loc, const vorn::Twine &message) {
  failedCheck = true;
  Diagnostic diag(mgr.getLocation(context, loc), DiagnosticSeverity::Error);
  diag << message;
  printer.emit(diag);
  return loc.ptr + 1;
}

// Call this after the run: annotations still unmatched are reported as missing. The result also
// covers malformed annotations and unexpected diagnostics recorded earlier in failedCheck.
LogicalResult SourceMgrDiagnosticVerifierHandler::Impl::finish() {
  for (ExpectedDiagnostic &e : expected) {
    if (e.matched) continue;
    std::string message = "expected " + getSeverityName(e.severity).str() + " \"";
    message.append(e.text.data(), e.text.size());
    message += "\" was not produced";
    (void)report(e.loc, message);
    // Reported once, even if finish() is asked again.
    e.matched = true;
  }
  return failure(failedCheck);
}

SourceMgrDiagnosticVerifierHandler::SourceMgrDiagnosticVerifierHandler(SourceMgr &mgr, OMTAContext *context,
                                                                       vorn::raw_ostream &os)
    : impl(std::make_unique<Impl>(mgr, context, os)) {}

SourceMgrDiagnosticVerifierHandler::~SourceMgrDiagnosticVerifierHandler() = default;

LogicalResult SourceMgrDiagnosticVerifierHandler::finish() { return impl->finish(); }

} // namespace omta
