// SPDX-License-Identifier: Apache-2.0
// One open document of the language server: its text, and what parsing and
// verifying each of its `// -----` parts found (diagnostics, the operations
// and values with their places). Positions are byte offsets into the text;
// the server converts them to the client's line and character.
//
// A part is read as pieces where it can be: its top-level operations (or
// the functions of its one module), each parsed and verified on its own, so
// that an edit reads again only the pieces it touched. A piece that does not
// parse reports its error and is read again with the broken lines blanked
// out, so that the rest of it still answers hover, definition, references,
// symbols and completion.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "omta/IR/BuiltinDialect.h"
#include "omta/IR/OMTAContext.h"
#include "omta/Parser/Parser.h"
#include "omta/Parser/SourceMgr.h"

namespace omta::lsp {

enum class PositionEncoding { UTF8, UTF16 };

struct Position {
  int64_t line = 0, character = 0;
};

// Line starts of a text, to convert between byte offsets and positions.
class TextLines {
public:
  explicit TextLines(std::string_view text);
  Position toPosition(size_t offset, PositionEncoding encoding) const;
  // Nothing for a position outside the text.
  std::optional<size_t> toOffset(Position position, PositionEncoding encoding) const;
  size_t lineStart(size_t line) const { return starts[line]; }
  size_t numLines() const { return starts.size(); }
  // The line holding `offset`.
  size_t lineOf(size_t offset) const;
  // After the text's bytes [begin, end) were replaced by `inserted` bytes:
  // `text` is the new text.
  void replaced(std::string_view text, size_t begin, size_t end, size_t inserted);

private:
  std::string_view text;
  std::vector<size_t> starts;
};

struct Span {
  size_t begin = 0, end = 0;
  bool contains(size_t offset) const { return begin <= offset && offset < end; }
};

struct DocumentDiagnostic {
  struct Note {
    Span span;
    std::string message;
  };
  Span span;
  int severity; // LSP: 1 error, 2 warning, 3 information, 4 hint
  std::string message;
  std::vector<Note> notes;
};

// One edit of a document: the range it replaces (in the text the edits
// before it left), or none for a whole new text.
struct TextChange {
  std::optional<std::pair<Position, Position>> range;
  std::string text;
};

struct CompletionCandidate {
  std::string label;
  std::string detail;
  int kind; // LSP CompletionItemKind
};

class Document {
public:
  Document(std::string text);
  ~Document();
  Document(const Document &) = delete;
  Document &operator=(const Document &) = delete;

  const std::string &getText() const { return text; }
  const TextLines &getLines() const { return lines; }
  const std::vector<DocumentDiagnostic> &getDiagnostics() const { return diagnostics; }

  // Applies `changes` in turn. False when one names a range outside the
  // text; the changes before it stay applied. The queries answer for the
  // text they were analysed for until analyse() is called.
  bool change(const std::vector<TextChange> &changes, PositionEncoding encoding);
  // Brings the analysis up to date with the text: the pieces an edit
  // touched are read again, or everything when an edit changed how the text
  // divides into pieces.
  void analyse();

  // Markdown describing what is at `offset`, if anything.
  std::optional<std::string> hover(size_t offset) const;
  // The definition of the value or symbol at `offset`.
  std::optional<Span> definition(size_t offset) const;
  // Every use of the value or symbol at `offset` (and its definition).
  std::vector<Span> references(size_t offset, bool includeDeclaration) const;
  // What may be written at `offset`: the parser is run up to the start of the
  // word there and says what it expected; candidates start with the word's
  // beginning. `replace` is the span of that beginning.
  std::vector<CompletionCandidate> complete(size_t offset, Span &replace) const;

  // The symbol tree: the modules, and in them the operations that define
  // symbols (functions), each from its first token to its last, selected
  // at its `@name`.
  struct Symbol {
    std::string name, detail;
    int kind; // LSP SymbolKind
    Span range, selection;
    std::vector<Symbol> children;
  };
  std::vector<Symbol> symbols() const;

  // The parser's index of each piece of the document (where its operations
  // and values are), for the features that read it. A value's uses are all
  // in the piece that defines it.
  struct IndexedPart {
    Span span; // of the piece in the text
    const SourceIndex *index;
    Operation *module;                     // null when the piece does not parse
    const char *buffer;                    // what the index's ranges point into
    const std::vector<size_t> *lineStarts; // of the buffer
    Span toSpan(SourceIndex::Range range) const {
      return {span.begin + static_cast<size_t>(range.begin - buffer),
              span.begin + static_cast<size_t>(range.end - buffer)};
    }
    // The offset in the text of a location the piece's parse made.
    size_t offsetOf(Location loc) const;
  };
  std::vector<IndexedPart> getIndexedParts() const;
  // The piece around `offset`, if any.
  std::optional<IndexedPart> getIndexedPartAt(size_t offset) const;
  // The `// -----` parts of the text.
  std::vector<Span> getPartSpans() const;

  struct Chunk;
  struct Part;

private:
  IndexedPart indexed(const Chunk &chunk) const;
  const Part *partAt(size_t offset) const;
  const Chunk *chunkAt(size_t offset) const;
  Span tokenAt(size_t offset) const;
  // The name of the symbol (`@name`) at `offset`.
  std::optional<std::string> symbolAt(size_t offset) const;
  std::vector<Span> symbolOccurrences(const Part &part, std::string_view name) const;
  // Divides the text into parts and pieces and reads them all.
  void analyseAll();
  // Reads the pieces of the part's text [begin, end), which replace the
  // chunks [first, last) of `part`; false when they are not a list of
  // operations.
  bool readChunks(Part &part, size_t first, size_t last, size_t begin, size_t end);
  void parseChunk(Chunk &chunk);
  void collectDiagnostics();

  std::string text;
  TextLines lines;
  // Declared before the parts: their IR lives in it.
  std::unique_ptr<OMTAContext> context;
  std::vector<std::unique_ptr<Part>> parts;
  std::vector<DocumentDiagnostic> diagnostics;
  // What the edits since the last analysis touched: none, spans of chunks
  // (`dirtyParts`), or all of it.
  bool stale = true, restructure = true;
  size_t rereadBytes = 0; // parsed into the context since it was made
};

} // namespace omta::lsp
