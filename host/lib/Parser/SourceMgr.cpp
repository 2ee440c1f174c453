// SPDX-License-Identifier: Apache-2.0
#include "omta/Parser/SourceMgr.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include "vorn/raw_ostream.h"

namespace omta {

unsigned SourceMgr::addBuffer(std::string contents, std::string name, unsigned lineOffset) {
  unsigned id = addBorrowedBuffer(vorn::StringRef(), std::move(name), lineOffset);
  Buffer &buffer = *buffers[id];
  buffer.storage = std::move(contents);
  buffer.contents = buffer.storage;
  return id;
}

unsigned SourceMgr::addBorrowedBuffer(vorn::StringRef contents, std::string name, unsigned lineOffset) {
  auto buffer = std::make_unique<Buffer>();
  buffer->name = std::move(name);
  buffer->contents = contents;
  buffer->lineOffset = lineOffset;
  buffers.push_back(std::move(buffer));
  return static_cast<unsigned>(buffers.size() - 1);
}

int SourceMgr::findBufferContaining(SMLoc loc) const {
  for (size_t i = 0; i < buffers.size(); ++i) {
    vorn::StringRef text = buffers[i]->contents;
    // The end of the buffer is a position too (where end-of-input errors point).
    if (loc.ptr >= text.data() && loc.ptr <= text.data() + text.size()) return static_cast<int>(i);
  }
  return -1;
}

// The offsets of the line starts, built on the first question about a buffer.
static const std::vector<uint64_t> &getLineStarts(SourceMgr::Buffer &buffer) {
  if (buffer.lineStarts.empty()) {
    buffer.lineStarts.push_back(0);
    const char *const text = buffer.contents.data(), *const end = text + buffer.contents.size();
    for (const char *p = text; const void *newline = std::memchr(p, '\n', static_cast<size_t>(end - p));) {
      p = static_cast<const char *>(newline) + 1;
      buffer.lineStarts.push_back(static_cast<uint64_t>(p - text));
    }
  }
  return buffer.lineStarts;
}

// The offset of `loc` in the buffer and the index of its line. A position
// outside the buffer is clamped to it rather than trusted.
static std::pair<size_t, size_t> findLine(SourceMgr::Buffer &buffer, SMLoc loc) {
  const char *begin = buffer.contents.data(), *end = begin + buffer.contents.size();
  size_t offset = loc.ptr < begin ? 0 : loc.ptr > end ? buffer.contents.size() : static_cast<size_t>(loc.ptr - begin);
  const std::vector<uint64_t> &starts = getLineStarts(buffer);
  auto next = std::upper_bound(starts.begin(), starts.end(), uint64_t(offset));
  return {offset, static_cast<size_t>(next - starts.begin()) - 1};
}

SourceMgr::LineColumn SourceMgr::getLineAndColumn(unsigned bufferId, SMLoc loc) const {
  if (bufferId >= buffers.size()) return {0, 0};
  Buffer &buffer = *buffers[bufferId];
  auto [offset, lineIndex] = findLine(buffer, loc);
  // A column past what a location holds (a line over 4 GiB) stops at the largest.
  uint64_t column = std::min<uint64_t>(offset - buffer.lineStarts[lineIndex] + 1, std::numeric_limits<unsigned>::max());
  return {static_cast<unsigned>(lineIndex + 1 + buffer.lineOffset), static_cast<unsigned>(column)};
}

vorn::StringRef SourceMgr::getLineText(unsigned bufferId, SMLoc loc) const {
  if (bufferId >= buffers.size()) return vorn::StringRef();
  Buffer &buffer = *buffers[bufferId];
  vorn::StringRef text = buffer.contents;
  size_t start = buffer.lineStarts[findLine(buffer, loc).second];
  size_t end = text.find('\n', start);
  if (end == std::string::npos) end = text.size();
  if (end > start && text[end - 1] == '\r') --end;
  return vorn::StringRef(text.data() + start, end - start);
}

FileLineColLoc SourceMgr::getLocation(OMTAContext *context, SMLoc loc) const {
  int id = findBufferContaining(loc);
  if (id < 0) return FileLineColLoc::get(context, "<unknown>", 0, 0);
  LineColumn lc = getLineAndColumn(static_cast<unsigned>(id), loc);
  return FileLineColLoc::get(context, buffers[static_cast<size_t>(id)]->name, lc.line, lc.column);
}

//===-- Printing diagnostics --------------------------------------------------===//

SourceMgrDiagnosticHandler::SourceMgrDiagnosticHandler(SourceMgr &mgr, OMTAContext *context, vorn::raw_ostream &os)
    : mgr(mgr), os(os), handler(context, [this](Diagnostic &diag) {
        emit(diag);
        return success();
      }) {}

// The buffer a file/line location points into: split inputs give one file
// several buffers, told apart by their line ranges. The newest buffer wins
// when names repeat (strings parsed one after another).
static int findBufferOfLine(const SourceMgr &mgr, vorn::StringRef file, unsigned line) {
  for (unsigned i = mgr.getNumBuffers(); i-- > 0;) {
    const SourceMgr::Buffer &buffer = mgr.getBuffer(i);
    if (buffer.name != file || line <= buffer.lineOffset) continue;
    vorn::StringRef text = buffer.contents;
    SMLoc end{text.end()};
    if (line <= mgr.getLineAndColumn(i, end).line) return static_cast<int>(i);
  }
  return -1;
}

// The text of line `line` of the buffer, or none.
static std::optional<vorn::StringRef> getLine(const SourceMgr &mgr, unsigned bufferId, unsigned line) {
  const SourceMgr::Buffer &buffer = mgr.getBuffer(bufferId);
  vorn::StringRef text = buffer.contents;
  (void)mgr.getLineAndColumn(bufferId, SMLoc{text.begin()}); // builds the line table
  size_t index = line - 1 - buffer.lineOffset;
  if (index >= buffer.lineStarts.size()) return std::nullopt;
  return mgr.getLineText(bufferId, SMLoc{text.data() + buffer.lineStarts[index]});
}

namespace {
// The part of a source line a diagnostic echoes: all of a short line; of a
// long one (a generated file, minified data) about kMaxEchoColumns around the
// caret, so that one diagnostic never writes megabytes.
struct EchoWindow {
  vorn::StringRef text;
  size_t caret; // the caret's offset in `text`
  bool cutBefore, cutAfter;

  static EchoWindow around(vorn::StringRef line, size_t caret) {
    constexpr size_t kWidth = SourceMgrDiagnosticHandler::kMaxEchoColumns;
    if (line.size() <= kWidth) return {line, caret, false, false};
    size_t start = caret > kWidth / 2 ? std::min(caret - kWidth / 2, line.size() - kWidth) : 0;
    size_t end = start + kWidth;
    // Cut between characters, not inside a UTF-8 sequence.
    auto isContinuation = [&](size_t i) { return i < line.size() && (static_cast<uint8_t>(line[i]) & 0xC0) == 0x80; };
    while (start > 0 && isContinuation(start)) --start;
    while (end < line.size() && isContinuation(end)) --end;
    return {line.substr(start, end - start), caret - start, start > 0, end < line.size()};
  }
};
} // namespace

static void printOne(const SourceMgr &mgr, vorn::raw_ostream &os, const Diagnostic &diag) {
  std::optional<vorn::StringRef> lineText;
  unsigned column = 0;
  if (auto loc = diag.getLocation().dyn_cast<FileLineColLoc>()) {
    diag.getLocation().print(os);
    os << ": ";
    int bufferId = findBufferOfLine(mgr, loc.getFilename().getValue(), loc.getLine());
    if (bufferId >= 0) lineText = getLine(mgr, static_cast<unsigned>(bufferId), loc.getLine());
    column = loc.getColumn();
  }
  os << getSeverityName(diag.getSeverity()) << ": " << diag.str() << "\n";
  if (!lineText || column == 0) return;
  EchoWindow window = EchoWindow::around(*lineText, column - 1);
  // A line with control bytes (binary data) is not shown: it would only
  // garble the terminal.
  auto isControl = [](char c) { return (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f; };
  if (std::any_of(window.text.begin(), window.text.end(), isControl)) return;
  os << (window.cutBefore ? "..." : "") << window.text << (window.cutAfter ? "..." : "") << "\n";
  // Tabs are kept so that the caret lines up under the same column.
  if (window.cutBefore) os << "   ";
  for (size_t i = 0; i < window.caret && i < window.text.size(); ++i) os << (window.text[i] == '\t' ? '\t' : ' ');
  os << "^\n";
}

void SourceMgrDiagnosticHandler::emit(const Diagnostic &diag) {
  // One write of the whole diagnostic, so that on a stream that threads share
  // (standard error) it is not interleaved with another thread's.
  std::string text;
  vorn::raw_string_ostream buffer(text);
  printOne(mgr, buffer, diag);
  for (const auto &note : diag.getNotes()) printOne(mgr, buffer, *note);
  os << text;
  os.flush();
}

static bool isSplitMarker(std::string_view line) {
  size_t start = line.find_first_not_of(" \t");
  return start != std::string_view::npos && line.substr(start).starts_with("// -----");
}

std::vector<InputPart> splitInputFile(std::string_view input) {
  std::vector<InputPart> parts;
  size_t partStart = 0;
  unsigned partLine = 0, line = 0;
  for (size_t pos = 0; pos < input.size(); ++line) {
    size_t end = input.find('\n', pos);
    size_t next = end == std::string_view::npos ? input.size() : end + 1;
    if (isSplitMarker(input.substr(pos, next - pos))) {
      parts.push_back({input.substr(partStart, pos - partStart), partLine});
      partStart = next;
      partLine = line + 1;
    }
    pos = next;
  }
  parts.push_back({input.substr(partStart), partLine});
  return parts;
}

} // namespace omta
