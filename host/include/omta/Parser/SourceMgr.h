// SPDX-License-Identifier: Apache-2.0
// Source buffers being read, and the mapping from a position in a buffer to
// its file, line and column (computed only when asked, e.g. for a diagnostic).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "omta/IR/Diagnostics.h"
#include "omta/IR/OpImplementation.h"

namespace omta {

class SourceMgr {
public:
  struct Buffer {
    std::string name;                 // the file name used in locations and messages
    std::string storage;              // the text, when the manager owns it
    vorn::StringRef contents;         // the text; parsers read it in place
    unsigned lineOffset;              // lines before this buffer in its file (split inputs)
    std::vector<uint64_t> lineStarts; // built lazily; 64-bit, as buffers may exceed 4 GiB
  };

  // Adds a buffer; the returned id stays valid for the manager's life.
  unsigned addBuffer(std::string contents, std::string name, unsigned lineOffset = 0);
  // Adds a buffer that stays the caller's: the text must outlive the
  // manager. What is parsed from it does not refer to it afterwards.
  unsigned addBorrowedBuffer(vorn::StringRef contents, std::string name, unsigned lineOffset = 0);
  const Buffer &getBuffer(unsigned id) const { return *buffers[id]; }
  vorn::StringRef getBufferContents(unsigned id) const { return buffers[id]->contents; }
  unsigned getNumBuffers() const { return static_cast<unsigned>(buffers.size()); }

  // The buffer containing `loc`, or -1.
  int findBufferContaining(SMLoc loc) const;
  struct LineColumn {
    unsigned line;   // 1-based, counting lines of the whole file
    unsigned column; // 1-based
  };
  LineColumn getLineAndColumn(unsigned bufferId, SMLoc loc) const;
  // The text of the line containing `loc`, without its newline.
  vorn::StringRef getLineText(unsigned bufferId, SMLoc loc) const;
  // The location attribute for a position in a buffer.
  FileLineColLoc getLocation(OMTAContext *context, SMLoc loc) const;

private:
  std::vector<std::unique_ptr<Buffer>> buffers;
};

// One '// -----' part of a split input file, with the number of lines before
// it so that diagnostics keep the line numbers of the whole file.
struct InputPart {
  std::string_view text;
  unsigned lineOffset;
};
// The parts of `input` between lines that start (after blanks) with
// "// -----"; a file without such a line is one part.
std::vector<InputPart> splitInputFile(std::string_view input);

// Prints diagnostics as "FILE:LINE:COL: error: MESSAGE", then the source line
// and a caret under the column when the location points into a buffer of the
// manager; notes follow as "note:". Of a line longer than kMaxEchoColumns, only
// that many columns around the caret are echoed, a cut end shown as "...".
class SourceMgrDiagnosticHandler {
public:
  static constexpr size_t kMaxEchoColumns = 120;

  SourceMgrDiagnosticHandler(SourceMgr &mgr, OMTAContext *context, vorn::raw_ostream &os);
  void emit(const Diagnostic &diag);

private:
  SourceMgr &mgr;
  vorn::raw_ostream &os;
  ScopedDiagnosticHandler handler;
};

// Checks `expected-error {{...}}` (and -warning, -note, -remark) annotations
// of the buffers against the diagnostics reported while it lives. finish()
// reports every expected diagnostic that did not appear and every one that
// appeared unexpectedly, and fails in either case.
class SourceMgrDiagnosticVerifierHandler {
public:
  SourceMgrDiagnosticVerifierHandler(SourceMgr &mgr, OMTAContext *context, vorn::raw_ostream &os);
  ~SourceMgrDiagnosticVerifierHandler();
  LogicalResult finish();

private:
  struct Impl;
  std::unique_ptr<Impl> impl;
};

} // namespace omta
