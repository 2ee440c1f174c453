// SPDX-License-Identifier: Apache-2.0
// Checks the diagnostics of a run against `expected-<kind> {{text}}`
// annotations written in the source buffers.
#include <optional>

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
  bool matched = false;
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
bool isWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) || c == '_' || c == '-';
}

vorn::StringRef skipBlanks(vorn::StringRef text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text = text.drop_front();
  return text;
}

} // namespace

struct SourceMgrDiagnosticVerifierHandler::Impl {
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
  ScopedDiagnosticHandler handler;
};

void SourceMgrDiagnosticVerifierHandler::Impl::scanBuffer(unsigned bufferId) {
  vorn::StringRef text = mgr.getBufferContents(bufferId);
  static constexpr vorn::StringRef kPrefix = "expected-";
  for (size_t pos = text.find(kPrefix); pos != vorn::StringRef::npos;) {
    size_t next = pos + 1;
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
    if (rest.starts_with(entry.name) && (rest.size() == entry.name.size() || !isWordChar(rest[entry.name.size()]))) {
      severity = entry.severity;
      kind = entry.name;
      rest = rest.drop_front(entry.name.size());
      break;
    }
  if (!severity) return start + 1;

  SMLoc loc{start};
  unsigned line = mgr.getLineAndColumn(bufferId, loc).line;
  const unsigned firstLine = mgr.getBuffer(bufferId).lineOffset + 1;
  if (rest.consume_front("@")) {
    if (rest.consume_front("above")) {
      line -= 1;
    } else if (rest.consume_front("below")) {
      line += 1;
    } else if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
      bool up = rest.front() == '-';
      rest = rest.drop_front();
      uint64_t offset = 0;
      size_t digits = 0;
      while (digits < rest.size() && isDigit(rest[digits]) && offset <= (uint64_t(1) << 32))
        offset = offset * 10 + static_cast<uint64_t>(rest[digits++] - '0');
      if (digits == 0) return report(loc, "expected a line offset after '@" + vorn::Twine(up ? "-" : "+") + "'");
      rest = rest.drop_front(digits);
      if (up ? offset + firstLine > line : offset > (uint64_t(1) << 31))
        return report(loc, "expected-" + vorn::Twine(kind) + " line offset points outside the input");
      line = up ? line - static_cast<unsigned>(offset) : line + static_cast<unsigned>(offset);
    } else {
      return report(loc, "expected 'above', 'below', '+N' or '-N' after '@' in expected-" + vorn::Twine(kind));
    }
    if (line < firstLine) return report(loc, "expected-" + vorn::Twine(kind) + " line offset points outside the input");
  }

  rest = skipBlanks(rest);
  if (!rest.consume_front("{{")) return report(loc, "expected '{{' after expected-" + vorn::Twine(kind));
  size_t close = rest.find("}}");
  size_t newline = rest.find('\n');
  if (close == vorn::StringRef::npos || (newline != vorn::StringRef::npos && newline < close))
    return report(loc, "expected '}}' to end the text of expected-" + vorn::Twine(kind));

  byLine[line].push_back(static_cast<unsigned>(expected.size()));
  expected.push_back({*severity, mgr.getBuffer(bufferId).name, line, rest.take_front(close), loc});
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
        if (message.find(e.text) == vorn::StringRef::npos) continue;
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
