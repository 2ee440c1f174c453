// SPDX-License-Identifier: Apache-2.0
#include "Document.h"

#include <algorithm>
#include <cstring>

#include "omta/Dialect/VORN/VORNDialect.h"
#include "omta/IR/Verifier.h"
#include "omta/Parser/Lexer.h"
#include "tazu/AttrDeclarations.h"
#include "tazu/OpDeclarations.h"
#include "tazu/TazuDialect.h"

namespace omta::lsp {

namespace {

// Keeps an edited text parsed and answers hover, definition, reference, symbol and completion
// queries about it. The text is divided into parts and these into chunks that are parsed on their
// own, so that a small edit need not read everything again. change() edits the text and marks what
// it touched; analyse() has to run after it and before the queries, as it parses the marked pieces
// and gathers the diagnostics. What a chunk holds is kept at offsets in the chunk, and its place
// in the text is added when a query or collectDiagnostics() hands it out. The chunks' operations
// live in one shared context, which is replaced when everything is read afresh.
std::string str(vorn::StringRef s) { return std::string(s.data(), s.size()); }

// Gives the severity numbers of the Language Server Protocol. Notes and remarks share 3, so a
// client cannot tell them apart by number.
int severityOf(DiagnosticSeverity severity) {
  switch (severity) {
  case DiagnosticSeverity::Error: return 1;
  case DiagnosticSeverity::Warning: return 2;
  case DiagnosticSeverity::Note: return 3;
  case DiagnosticSeverity::Remark: return 3;
  }
  // Reached just for a value outside the enumerators, which then counts as an error.
  return 1;
}

// Used for the document's context and for the scratch context of complete(), so that both know the
// same operations and attributes.
void loadDialects(OMTAContext &context) {
  context.getOrLoadDialect<BuiltinDialect>();
  context.getOrLoadDialect<VORN::VORNDialect>();
  context.getOrLoadDialect<tazu::TazuDialect>();
}

// Wider than an identifier: the dot and the sigils count, so that `#tazu.mem_scope` is one word.
// Callers that must stop at a sigil test for it themselves, as symbolAt() does for '@' and
// complete() for '%'. '!' is not a word character.
bool isWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
         c == '$' || c == '#' || c == '%' || c == '@';
}

// The summary of a registered operation, Tazu's or the host's.
std::string summaryOf(vorn::StringRef opName, OMTAContext &context) {
  // The declaration table is asked first and the context's registry second; a name that neither
  // knows gives an empty string.
  if (const OpDeclaration *decl = lookupOpDeclaration(opName, &context)) return str(decl->summary);
  if (auto registered = RegisteredOperationName::lookup(opName, &context)) return str(registered->getSummary());
  return "";
}

// Builds Markdown for a hover. An operation without a declaration gets its name and, if there is
// one, its summary; the syntax, operands, properties and purity need the declaration.
std::string describeOperation(vorn::StringRef opName, OMTAContext &context) {
  std::string text = "**" + str(opName) + "**";
  const OpDeclaration *decl = lookupOpDeclaration(opName, &context);
  if (!decl) {
    std::string summary = summaryOf(opName, context);
    return summary.empty() ? text : text + ": " + summary;
  }
  text += ": " + str(decl->summary) + "\n\n```text\n" + str(decl->syntax) + "\n```\n";
  if (!decl->operands.empty()) {
    text += "\nOperands:";
    // Optional is tested before variadic, so an operand flagged as both is shown as optional.
    for (const tazu::OperandDeclaration &operand : decl->operands)
      text += "\n- `" + str(operand.name) + "`: " + str(operand.constraint) +
              (operand.optional   ? " (optional)"
               : operand.variadic ? " (variadic)"
                                  : "");
    text += "\n";
  }
  if (!decl->properties.empty()) {
    text += "\nProperties:";
    // A property without a constraint is described as "attribute". The mark is on the optional
    // ones; a required property has none.
    for (const tazu::PropertyDeclaration &prop : decl->properties)
      text += "\n- `" + str(prop.name) + "`: " + (prop.constraint.empty() ? "attribute" : str(prop.constraint)) +
              (prop.required ? "" : " (optional)");
    text += "\n";
  }
  text += "\nFor passes: " + str(tazu::stringifyPurity(decl->purity)) + ".";
  return text;
}

std::string describeAttribute(const tazu::AttrDeclaration &attr) {
  std::string text = "**#" + str(attr.name) + "**: " + str(attr.summary) + "\n\n" + str(attr.description) +
                     "\n\n```text\n" + str(attr.syntax) + "\n```\n";
  if (!attr.parameters.empty()) {
    text += "\nParameters:";
    for (const tazu::AttrParameterDeclaration &p : attr.parameters)
      text += "\n- `" + str(p.name) + "` (" + str(p.type) + (p.fallback.empty() ? "" : ", default " + str(p.fallback)) +
              "): " + str(p.meaning);
  }
  return text;
}

// The case of the enumeration the attribute `attrName` holds, if `keyword`
// is one of its keywords.
std::pair<const tazu::EnumDeclaration *, const tazu::EnumCaseDeclaration *> enumCaseOf(vorn::StringRef attrName,
                                                                                       vorn::StringRef keyword) {
  // The pair is either two valid pointers or two nulls, so callers test just the case. The
  // pointers refer to entries of the declaration tables, not to copies.
  const tazu::AttrDeclaration *attr = tazu::lookupAttrDeclaration(attrName);
  const tazu::EnumDeclaration *e = attr ? tazu::lookupEnumDeclaration(attr->enumeration) : nullptr;
  if (e)
    for (const tazu::EnumCaseDeclaration &c : e->cases)
      if (c.keyword == keyword) return {e, &c};
  return {nullptr, nullptr};
}

std::optional<std::string> keywordMeaning(vorn::StringRef attrName, vorn::StringRef keyword) {
  auto [e, c] = enumCaseOf(attrName, keyword);
  if (!c) return std::nullopt;
  return c->meaning;
}

std::optional<std::string> describeKeyword(vorn::StringRef attrName, vorn::StringRef keyword) {
  auto [e, c] = enumCaseOf(attrName, keyword);
  if (!c) return std::nullopt;
  return "**" + str(c->keyword) + "** (" + str(e->name) + " " + std::to_string(c->value) + "): " + c->meaning;
}

} // namespace

//===-- Text positions --------------------------------------------------------===//

TextLines::TextLines(std::string_view text) : text(text) {
  starts.push_back(0);
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n') starts.push_back(i + 1);
}

// Turns a byte offset into a line and character, both counted from 0; an offset past the text is
// taken as its end. Characters are bytes for UTF8 and UTF-16 units otherwise. For a line that
// begins with a two-byte and then a four-byte character, the offset 6 bytes in is character 6 in
// UTF-8, but 1 + 2 = 3 in UTF-16.
Position TextLines::toPosition(size_t offset, PositionEncoding encoding) const {
  offset = std::min(offset, text.size());
  size_t line = static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin()) - 1;
  std::string_view prefix = text.substr(starts[line], offset - starts[line]);
  int64_t character = 0;
  if (encoding == PositionEncoding::UTF8) {
    character = static_cast<int64_t>(prefix.size());
  } else {
    for (size_t i = 0; i < prefix.size(); ++i) {
      // The cast matters because char may be signed, and then a byte such as 0xF0 would compare as
      // negative.
      auto c = static_cast<unsigned char>(prefix[i]);
      if ((c & 0xC0) == 0x80) continue; // a continuation byte
      character += c >= 0xF0 ? 2 : 1;   // four-byte sequences are surrogate pairs
    }
  }
  return {static_cast<int64_t>(line), character};
}

// The inverse of toPosition(), but strict: a negative number, a line past the last one or a
// character past the line's end gives nullopt instead of the nearest place.
std::optional<size_t> TextLines::toOffset(Position position, PositionEncoding encoding) const {
  if (position.line < 0 || position.character < 0 || static_cast<size_t>(position.line) >= starts.size())
    return std::nullopt;
  size_t begin = starts[position.line];
  // The line's end is the start of the next one, so its newline belongs to it, and the position
  // just after the newline is still accepted.
  size_t end = static_cast<size_t>(position.line) + 1 < starts.size() ? starts[position.line + 1] : text.size();
  if (encoding == PositionEncoding::UTF8) {
    if (begin + static_cast<size_t>(position.character) > end) return std::nullopt;
    return begin + static_cast<size_t>(position.character);
  }
  int64_t units = 0;
  size_t i = begin;
  while (i < end && units < position.character) {
    auto c = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length of the sequence. A stray continuation byte counts as one byte
    // and one unit, so the loop moves on even in text that is not valid UTF-8, and the min() below
    // keeps a cut-off sequence from running past the line.
    size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    units += c >= 0xF0 ? 2 : 1;
    i = std::min(end, i + length);
  }
  // The units can also end up above the target: a position in the middle of a surrogate pair, such
  // as character 1 in front of a four-byte character, gives the offset after that character.
  if (units < position.character) return std::nullopt;
  return i;
}

//===-- Lines -----------------------------------------------------------------===//

size_t TextLines::lineOf(size_t offset) const {
  // Counted from 0, so text for people adds 1. An offset past the end falls in the last line.
  return static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin()) - 1;
}

// Updates the table without scanning the whole text again. It is called after the edit: newText is
// the complete edited text, while begin and end are offsets of the old one and inserted is the
// length that replaced them.
void TextLines::replaced(std::string_view newText, size_t begin, size_t end, size_t inserted) {
  text = newText;
  // The starts after the replaced bytes move; those inside it go, and the
  // new bytes' own come in.
  auto first = std::upper_bound(starts.begin(), starts.end(), begin);
  // A start s stands for a newline at s - 1, so replacing [begin, end) removes the starts above
  // begin and up to end inclusive. In "ab\ncd\nef" the starts are 0, 3, 6. Replacing [1, 4) with
  // "x\ny\n" drops 3, adds 3 and 5, and moves 6 by 4 - 3 = 1 to 7, which gives 0, 3, 5, 7.
  auto last = std::upper_bound(first, starts.end(), end);
  std::vector<size_t> added;
  for (size_t i = begin; i < begin + inserted; ++i)
    if (newText[i] == '\n') added.push_back(i + 1);
  const ptrdiff_t delta = static_cast<ptrdiff_t>(inserted) - static_cast<ptrdiff_t>(end - begin);
  // Done before the erase, which invalidates `last`. The new starts then go in where the old ones
  // were, so the table stays sorted for the binary searches.
  for (auto it = last; it != starts.end(); ++it) *it = static_cast<size_t>(static_cast<ptrdiff_t>(*it) + delta);
  auto at = starts.erase(first, last);
  starts.insert(at, added.begin(), added.end());
}

//===-- Analysis --------------------------------------------------------------===//

// A piece of a part, parsed on its own: a top-level operation, a function of
// the part's one module, or the whole part when it cannot be divided.
struct Document::Chunk {
  size_t offset = 0, length = 0; // its bytes of the text
  // Set when the text of the chunk has changed since it was read; parseChunk() clears it.
  bool dirty = true;
  // What the parser read: the chunk's text, with the lines that would not
  // parse blanked out. Locations are lines and columns of it.
  std::string source;
  std::vector<size_t> lineStarts;
  // Borrows `source`, and the ranges in `index` are pointers into it. After a parse, `source` must
  // therefore not grow or move until the next parse.
  std::unique_ptr<SourceMgr> mgr;
  SourceIndex index;
  OwningOpRef<ModuleOp> module;                // null when even the blanked text does not parse
  std::vector<DocumentDiagnostic> diagnostics; // at offsets in the chunk
  std::vector<Symbol> symbols;                 // at offsets in the chunk
  bool explicitModule = false;                 // whether the text wrote the module parsed

  size_t local(const char *p) const { return static_cast<size_t>(p - source.data()); }
  // Adding the chunk's offset is enough because `source` has the same byte positions as the
  // chunk's text: broken lines are blanked in place, and a header's extra '}' comes after the end.
  Span span(SourceIndex::Range r) const { return {offset + local(r.begin), offset + local(r.end)}; }
  size_t localLine(size_t at) const {
    return static_cast<size_t>(std::upper_bound(lineStarts.begin(), lineStarts.end(), at) - lineStarts.begin()) - 1;
  }
  size_t localOffsetOf(Location loc) const {
    if (auto fileLoc = loc.dyn_cast<FileLineColLoc>()) {
      size_t line = fileLoc.getLine(), column = fileLoc.getColumn();
      if (line >= 1 && line <= lineStarts.size() && column >= 1)
        return std::min(source.size(), lineStarts[line - 1] + column - 1);
    }
    return 0;
  }
};

struct Document::Part {
  size_t offset = 0, length = 0;
  // Whether the part is one `builtin.module` whose functions are the
  // chunks; then `header` is its first line(s) up to the region's '{', and
  // the region's '}' is at `bodyEnd`.
  std::unique_ptr<Chunk> header;
  size_t bodyEnd = 0;
  // In text order, which the binary search in chunkAt() relies on. They are held by pointer so
  // that a chunk, and the buffer its index points into, stays put when the vector changes.
  std::vector<std::unique_ptr<Chunk>> chunks;
  // Set when the chunk boundaries cannot be kept and the whole part has to be divided again. It
  // starts as true, since a new part has no chunks.
  bool relayout = true;
};

namespace {

// The same table as TextLines keeps, built once for a chunk's source. After the last newline
// memchr finds nothing and the null pointer ends the loop.
std::vector<size_t> lineStartsOf(std::string_view text) {
  std::vector<size_t> starts{0};
  for (const char *p = text.data(), *end = p + text.size();
       (p = static_cast<const char *>(std::memchr(p, '\n', static_cast<size_t>(end - p)))); ++p)
    starts.push_back(static_cast<size_t>(p - text.data()) + 1);
  return starts;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Whether a line of the lines [begin, end) of `text` is a `// -----`
// separator of parts.
bool hasSeparator(std::string_view text, size_t begin, size_t end) {
  // Goes back to the start of the line that holds `begin`, since an edit in the middle of a line
  // can make or break a separator that starts before it.
  size_t line = text.rfind('\n', begin == 0 ? 0 : begin - 1);
  line = line == std::string_view::npos || begin == 0 ? 0 : line + 1;
  // The line that starts exactly at `end` is looked at as well. In "a\n// -----", deleting the
  // newline is the edit [1, 2): the separator starts at 2 and would be joined to the "a".
  while (line <= end && line < text.size()) {
    size_t i = line;
    while (i < text.size() && isBlank(text[i])) ++i;
    // Just the first eight characters are compared. A match leads to the text being divided anew,
    // so a line matched without need costs time and not correctness.
    if (text.substr(i, 8) == "// -----") return true;
    size_t eol = text.find('\n', line);
    if (eol == std::string_view::npos) break;
    line = eol + 1;
  }
  return false;
}

// Where the region of a part that is one `builtin.module` begins (just past
// its '{'), if the part is one.
std::optional<size_t> moduleRegionStart(vorn::StringRef text) {
  // Reads tokens instead of searching for a brace, so that a '{' in a comment or a string is not
  // taken for the region's. "builtin.module @m {" gives 19, the offset just past the brace.
  Lexer lexer(text);
  Token token = lexer.lexToken();
  if (token.isNot(Token::bare_identifier) || token.getSpelling() != "builtin.module") return std::nullopt;
  token = lexer.lexToken();
  if (token.is(Token::at_identifier)) token = lexer.lexToken();
  if (token.is(Token::bare_identifier) && token.getSpelling() == "attributes") {
    token = lexer.lexToken();
    if (token.isNot(Token::l_brace)) return std::nullopt;
    // Skips the attribute dictionary by counting braces. The end of the text or a token error
    // inside it gives nullopt, which also keeps the loop from running on over unfinished text.
    for (int depth = 1; depth > 0;) {
      token = lexer.lexToken();
      if (token.isAny(Token::eof, Token::error)) return std::nullopt;
      if (token.is(Token::l_brace)) ++depth;
      if (token.is(Token::r_brace)) --depth;
    }
    token = lexer.lexToken();
  }
  if (token.isNot(Token::l_brace)) return std::nullopt;
  return static_cast<size_t>(token.getEnd() - text.data());
}

bool isModuleOrSymbol(Operation *op) { return vorn::isa<ModuleOp>(op) || op->getAttrOfType<StringAttr>("sym_name"); }

} // namespace

// The line table is built over the member `text`, not the moved-from argument, so `text` has to be
// declared before `lines` in the class. Analysing at once means a new document can be queried
// right away.
Document::Document(std::string source) : text(std::move(source)), lines(text) { analyse(); }

// Defined here because Part and Chunk are complete types only in this file, and destroying the
// unique_ptrs to them needs that.
Document::~Document() = default;

// The token that starts at the offset, or the next one after blanks and comments. It is at least
// one byte long, so that a diagnostic has something to mark, except at the end of the text, where
// the span is empty.
Span Document::tokenAt(size_t offset) const {
  if (offset >= text.size()) return {text.size(), text.size()};
  Lexer lexer(vorn::StringRef(text).drop_front(offset));
  Token token = lexer.lexToken();
  size_t begin = offset + static_cast<size_t>(token.getSpelling().data() - (text.data() + offset));
  size_t length = std::max<size_t>(1, token.getSpelling().size());
  return {begin, std::min(text.size(), begin + length)};
}

// Applies the edits in order, each range being read against the text that the earlier ones left.
// Nothing is parsed here: offsets are moved and pieces marked for analyse(). A range that is
// reversed or outside the text returns false, with the edits before it already applied.
bool Document::change(const std::vector<TextChange> &changes, PositionEncoding encoding) {
  for (const TextChange &edit : changes) {
    stale = true;
    size_t begin = 0, end = text.size();
    std::string_view inserted = edit.text;
    if (edit.range) {
      auto from = lines.toOffset(edit.range->first, encoding), to = lines.toOffset(edit.range->second, encoding);
      if (!from || !to || *from > *to) return false;
      begin = *from, end = *to;
    } else {
      // A whole new text is the edit of what differs between the two.
      const size_t common = std::min(text.size(), inserted.size());
      while (begin < common && text[begin] == inserted[begin]) ++begin;
      // The suffix is limited to what the prefix left over, so that the two cannot overlap. From
      // "aa" to "aaa" the prefix is 2 and the suffix 0, which makes the edit an insertion of "a"
      // at 2; without the limit the end would fall before the beginning.
      size_t suffix = 0;
      while (suffix < common - begin && text[text.size() - 1 - suffix] == inserted[inserted.size() - 1 - suffix])
        ++suffix;
      end = text.size() - suffix;
      inserted = inserted.substr(begin, inserted.size() - suffix - begin);
    }
    // An edit that makes or breaks a separator, or that is not inside one
    // part's body, divides the text anew.
    if (!restructure && hasSeparator(text, begin, end)) restructure = true;
    const size_t length = inserted.size();
    // The text is edited before the line table is told, because the table is handed a view of it.
    // The old text was searched above for a separator that the edit breaks, and the new text is
    // searched below for one that it makes.
    text.replace(begin, end - begin, inserted);
    lines.replaced(text, begin, end, length);
    if (restructure || hasSeparator(text, begin, begin + length)) {
      restructure = true;
      continue;
    }
    // Signed, as an edit can shrink the text: replacing 5 bytes with 2 gives -3.
    const ptrdiff_t delta = static_cast<ptrdiff_t>(length) - static_cast<ptrdiff_t>(end - begin);
    auto shift = [&](size_t &at) { at = static_cast<size_t>(static_cast<ptrdiff_t>(at) + delta); };
    auto part = std::find_if(parts.begin(), parts.end(),
                             [&](auto &p) { return p->offset <= begin && end <= p->offset + p->length; });
    // An edit that no single part contains, such as one in the text between two parts, has no
    // chunk to go to, so the text is divided anew. Once `restructure` is set, later edits leave
    // the parts alone, since analyseAll() discards them.
    if (part == parts.end()) {
      restructure = true;
      continue;
    }
    Part &p = **part;
    for (auto later = part + 1; later != parts.end(); ++later) shift((*later)->offset);
    shift(p.length);
    auto &chunks = p.chunks;
    // The chunks the edit touches become one, to be divided again.
    auto first = std::find_if(chunks.begin(), chunks.end(), [&](auto &c) { return begin < c->offset + c->length; });
    if (first == chunks.end() && !chunks.empty() && begin == chunks.back()->offset + chunks.back()->length)
      first = chunks.end() - 1;
    // The first touched chunk is the one that ends after `begin`, so an insertion on a boundary
    // goes to the chunk that starts there. At the end of the last chunk nothing follows, and the
    // text is added to that chunk.
    auto last = std::find_if(first, chunks.end(), [&](auto &c) { return end <= c->offset + c->length; });
    // The edit is before the chunks, in the module's header, or runs past the last chunk. The
    // boundaries are then found again from the part's offset and length, so the chunks' own
    // offsets need no update.
    if (p.relayout || first == chunks.end() || last == chunks.end() || begin < (*first)->offset) {
      p.relayout = true;
      if (p.header) shift(p.bodyEnd);
      continue;
    }
    Chunk &merged = **first;
    // With chunks [0, 10), [10, 25) and [25, 40), replacing [8, 12) with one byte touches the
    // first two. They become one chunk of 25 bytes, the delta of -3 makes it 22, and the third
    // chunk moves from 25 to 22.
    merged.length = (*last)->offset + (*last)->length - merged.offset;
    shift(merged.length);
    merged.dirty = true;
    chunks.erase(first + 1, last + 1);
    for (auto it = first + 1; it != chunks.end(); ++it) shift((*it)->offset);
    if (p.header) shift(p.bodyEnd);
  }
  return true;
}

void Document::analyse() {
  if (!stale) return;
  // What a parse leaves in the context (its location table, the attributes
  // it made) stays until the context goes: once the pieces read again add up
  // to a few times the text, everything is read afresh in a new context.
  if (rereadBytes > 4 * text.size() + (size_t(1) << 20)) restructure = true;
  // The limit above is four times the text plus 1 MiB: for a text of 100,000 bytes, a full read
  // follows once more than 1,448,576 bytes have been parsed. analyseAll() comes back into this
  // function with the flag cleared and each part marked for relayout.
  if (restructure) {
    analyseAll();
  } else {
    for (auto &part : parts) {
      if (part->relayout) {
        Part &p = *part;
        p.header.reset();
        // When the part cannot be divided, it is kept as a single chunk, so that its errors are
        // still reported and what can be read of it answers queries.
        if (!readChunks(p, 0, p.chunks.size(), p.offset, p.offset + p.length)) {
          auto whole = std::make_unique<Chunk>();
          whole->offset = p.offset, whole->length = p.length;
          parseChunk(*whole);
          p.chunks.clear();
          p.chunks.push_back(std::move(whole));
        }
        p.relayout = false;
        continue;
      }
      for (size_t i = 0; i < part->chunks.size(); ++i) {
        Chunk &chunk = *part->chunks[i];
        if (!chunk.dirty) continue;
        // A successful readChunks() replaces chunk i, so the reference to it must not be used
        // afterwards. The index moves past the new chunks: if chunk 2 of 5 becomes three, the size
        // is 7, i becomes 4, and the loop goes on at 5.
        size_t begin = chunk.offset, end = chunk.offset + chunk.length, before = part->chunks.size();
        if (readChunks(*part, i, i + 1, begin, end)) {
          i += part->chunks.size() - before;
          continue;
        }
        // Not a list of operations: an unfinished line or bracket, read on
        // its own; unless it parses, when it is something the chunks around
        // it may use (a value bound, an alias): then the whole part.
        parseChunk(chunk);
        if (chunk.module && chunk.diagnostics.empty() && part->chunks.size() > 1) {
          part->relayout = true;
          stale = true;
        }
      }
      // Starts again while `stale` is still set. This time the part takes the relayout branch,
      // which clears its flag; chunks already read are no longer dirty and are passed over.
      if (part->relayout) return analyse();
    }
  }
  collectDiagnostics();
  stale = restructure = false;
}

void Document::analyseAll() {
  // The chunks own modules whose operations live in the old context, so they have to be destroyed
  // before the context is replaced.
  parts.clear();
  rereadBytes = 0;
  context = std::make_unique<OMTAContext>();
  loadDialects(*context);
  for (const InputPart &input : splitInputFile(text)) {
    auto part = std::make_unique<Part>();
    // The pieces are views into `text`, so subtracting the pointers gives the offset.
    part->offset = static_cast<size_t>(input.text.data() - text.data());
    part->length = input.text.size();
    parts.push_back(std::move(part));
  }
  // analyse() returns at once unless `stale` is set, and would call back here if `restructure`
  // still were. The byte count was reset above for the same reason, as a high count sets
  // `restructure` again.
  stale = true;
  restructure = false;
  for (auto &part : parts) part->relayout = true;
  analyse();
}

// Divides the bytes [begin, end) of the text into operations, parses each as a chunk and puts the
// new chunks in place of those numbered [first, last). If the bytes cannot be divided it returns
// false and leaves the part as it was. For a part marked for relayout, the caller passes all of
// it, and the module header is handled as well.
bool Document::readChunks(Part &part, size_t first, size_t last, size_t begin, size_t end) {
  vorn::StringRef region(text.data() + begin, end - begin);
  const bool whole = part.relayout;
  size_t regionEnd = 0, bodyStart = 0;
  std::optional<std::vector<size_t>> starts;
  if (whole) {
    // The part as a whole: the functions of its one module, or its
    // top-level operations.
    if (std::optional<size_t> start = moduleRegionStart(region)) {
      // regionEnd comes back as the offset of the region's '}' counted from just past its '{',
      // which is why the text after the module begins at *start + regionEnd + 1.
      starts = findTopLevelOperations(region.drop_front(*start), nullptr, size_t(1) << 20, &regionEnd);
      // Nothing but comments may follow the module.
      if (starts) {
        Lexer rest(region.drop_front(*start + regionEnd + 1));
        if (rest.lexToken().isNot(Token::eof)) starts.reset();
      }
      // A module with an empty body is not split into header and body. It is then read like other
      // top-level text, where the module itself is the operation.
      if (starts && !starts->empty()) bodyStart = *start;
      else starts.reset();
    }
    if (!starts) starts = findTopLevelOperations(region);
  } else {
    starts = findTopLevelOperations(region);
  }
  if (!starts) return false;
  if (whole) regionEnd = bodyStart ? regionEnd : region.size();
  else regionEnd = region.size();

  std::vector<std::unique_ptr<Chunk>> made;
  // At least one chunk is made, so a region with nothing but blanks or comments still has a chunk
  // for a later edit to land in.
  for (size_t k = 0; k < std::max<size_t>(starts->size(), 1); ++k) {
    auto chunk = std::make_unique<Chunk>();
    // The first chunk takes in what comes before the first operation, and each chunk runs up to
    // the next one's start, so no gaps are left. Starts 3 and 20 in a region of 50 bytes give [0,
    // 20) and [20, 50).
    size_t from = k == 0 ? 0 : (*starts)[k], to = k + 1 < starts->size() ? (*starts)[k + 1] : regionEnd;
    chunk->offset = begin + bodyStart + from;
    chunk->length = to - from;
    parseChunk(*chunk);
    made.push_back(std::move(chunk));
  }
  if (whole) {
    part.header.reset();
    if (bodyStart) {
      // The header has to be stored in the part before it is parsed, because parseChunk()
      // recognises a header by comparing its address with those in `parts`.
      part.header = std::make_unique<Chunk>();
      part.header->offset = begin;
      part.header->length = bodyStart;
      part.bodyEnd = begin + bodyStart + regionEnd;
      parseChunk(*part.header);
    }
  }
  part.chunks.erase(part.chunks.begin() + static_cast<ptrdiff_t>(first),
                    part.chunks.begin() + static_cast<ptrdiff_t>(last));
  part.chunks.insert(part.chunks.begin() + static_cast<ptrdiff_t>(first), std::make_move_iterator(made.begin()),
                     std::make_move_iterator(made.end()));
  return true;
}

// Reads one chunk from the current text and replaces its earlier results. The first parse supplies
// the diagnostics. If it fails, lines are blanked and the chunk is read again, to get a module
// that queries can use. The symbols are then built from that module and the index.
void Document::parseChunk(Chunk &chunk) {
  chunk.dirty = false;
  chunk.source = text.substr(chunk.offset, chunk.length);
  chunk.diagnostics.clear();
  chunk.symbols.clear();
  chunk.module.reset();
  chunk.index = SourceIndex();
  // A module's header is read with its region closed.
  bool headerOnly = false;
  for (auto &part : parts)
    if (part->header.get() == &chunk) headerOnly = true;
  if (headerOnly) chunk.source += "}";
  chunk.lineStarts = lineStartsOf(chunk.source);

  std::vector<DocumentDiagnostic> *into = &chunk.diagnostics;
  // Finds the token at a location in the real text, so a diagnostic covers a whole token, and
  // returns its span relative to the chunk, as the chunk may move later.
  auto spanOf = [&](Location loc) {
    size_t at = chunk.localOffsetOf(loc);
    Span token = tokenAt(std::min(chunk.offset + at, text.size()));
    return Span{token.begin - chunk.offset, token.end - chunk.offset};
  };
  // `into` decides where messages go: to the chunk on the first parse, to a local list during a
  // retry, and nowhere while it is null.
  ScopedDiagnosticHandler collect(context.get(), [&](Diagnostic &diag) {
    if (!into) return success();
    DocumentDiagnostic entry{spanOf(diag.getLocation()), severityOf(diag.getSeverity()), diag.str(), {}};
    for (const auto &note : diag.getNotes()) entry.notes.push_back({spanOf(note->getLocation()), note->str()});
    into->push_back(std::move(entry));
    return success();
  });
  // Run for the first read and each retry. The bytes are counted every time, because each parse
  // can leave data in the context.
  auto parse = [&] {
    rereadBytes += chunk.source.size();
    chunk.mgr = std::make_unique<SourceMgr>();
    unsigned id = chunk.mgr->addBorrowedBuffer(chunk.source, "document");
    ParserConfig config;
    config.index = &chunk.index;
    config.suggestOperationNames = true;
    chunk.module = parseSourceBuffer(*chunk.mgr, id, context.get(), config);
  };
  parse();
  // The verifier runs just on text that parsed the first time; what it finds arrives through the
  // handler, and the module is kept even if it fails. A module won back by blanking lines is not
  // verified.
  if (chunk.module) {
    (void)verify(chunk.module->getOperation());
  } else {
    // Read again with the broken statement blanked out, a few times over,
    // so that the rest answers queries; its errors were said the first time.
    into = nullptr;
    size_t errorAt = chunk.diagnostics.empty() ? 0 : chunk.diagnostics.front().span.begin;
    // Each round blanks at least one line and tries again; 16 rounds bound the work on badly
    // broken text.
    for (int attempt = 0; attempt < 16 && !chunk.module; ++attempt) {
      // The statement that failed began after the last one read in full,
      // and after the '{' of the region it is in.
      const char *lastEnd = chunk.index.getLastCompleteEnd();
      size_t from = lastEnd ? chunk.local(lastEnd) : 0;
      errorAt = std::min(std::max(errorAt, from), chunk.source.size());
      Lexer lexer(vorn::StringRef(chunk.source).substr(from, errorAt - from));
      size_t statement = from;
      for (Token token = lexer.lexToken(); !token.isAny(Token::eof, Token::error); token = lexer.lexToken()) {
        // Looks one token ahead and then sets the lexer back to it. A '{' with nothing after it on
        // its line is taken to open a region, so the broken statement starts after it; a '{'
        // followed by more on the same line, as in a dictionary, is passed over.
        Token next = lexer.lexToken();
        size_t end = from + static_cast<size_t>(token.getEnd() - (chunk.source.data() + from));
        if (token.is(Token::l_brace) &&
            (next.isAny(Token::eof, Token::error) ||
             chunk.localLine(end) != chunk.localLine(chunk.local(next.getSpelling().data()))))
          statement = end;
        lexer.resetPointer(next.getSpelling().data());
        if (next.isAny(Token::eof, Token::error)) break;
      }
      while (statement < errorAt && (isBlank(chunk.source[statement]) || chunk.source[statement] == '\n')) ++statement;
      size_t firstLine = chunk.localLine(statement), errorLine = chunk.localLine(errorAt);
      // An earlier line that ran on into the error's is the broken one;
      // blank the error's own line only when it is the statement's first.
      size_t lastLine = firstLine < errorLine ? errorLine - 1 : errorLine;
      size_t blankFrom = chunk.lineStarts[firstLine];
      size_t blankTo = lastLine + 1 < chunk.lineStarts.size() ? chunk.lineStarts[lastLine + 1] : chunk.source.size();
      // Newlines stay and other bytes become spaces, so offsets, lines and columns still match the
      // text, and the borrowed buffer is not reallocated.
      for (size_t i = blankFrom; i < blankTo; ++i)
        if (chunk.source[i] != '\n') chunk.source[i] = ' ';
      std::vector<DocumentDiagnostic> retry;
      into = &retry;
      parse();
      into = nullptr;
      // The errors of a retry are not reported; they just show where the next broken statement is.
      // A failure without a message gives no place to go on from, so the loop ends.
      if (!chunk.module && !retry.empty()) errorAt = retry.front().span.begin;
      if (!chunk.module && retry.empty()) break;
    }
  }
  if (!chunk.module) return;

  // The symbols: the chunk's operations (its module, when it is one it
  // wrote), and within those that are modules or symbols, theirs.
  vorn::DenseMap<Operation *, const SourceIndex::OperationEntry *> entries;
  // Maps operations back to where the text wrote them. An operation that the parser added itself
  // has no entry, which is how the implicit module is told from a written one.
  for (const SourceIndex::OperationEntry &entry : chunk.index.getOperations())
    if (isModuleOrSymbol(entry.op)) entries[entry.op] = &entry;
  auto symbolOf = [&](Operation *op) {
    Symbol symbol;
    symbol.name = str(op->getName().getStringRef());
    symbol.kind = vorn::isa<ModuleOp>(op) ? 2 : 12; // Module, Function
    auto found = entries.find(op);
    const SourceIndex::OperationEntry *entry = found == entries.end() ? nullptr : found->second;
    if (entry) {
      symbol.selection = {chunk.local(entry->name.begin), chunk.local(entry->name.end)};
      // Starts at the earlier of the operation's location and its name, so that the range contains
      // the selection. Without a recorded end it stops at the name.
      symbol.range = {std::min(chunk.localOffsetOf(op->getLoc()), symbol.selection.begin),
                      entry->end ? chunk.local(entry->end) : symbol.selection.end};
    }
    // A named symbol is listed as "@name", with the operation's name moved to the detail.
    // definition() compares against this form, '@' included.
    if (auto symName = op->getAttrOfType<StringAttr>("sym_name")) {
      symbol.detail = symbol.name;
      symbol.name = "@" + str(symName.getValue());
      // Selected at its name, where the text writes it.
      if (entry) {
        Lexer lexer(vorn::StringRef(entry->name.end,
                                    static_cast<size_t>(chunk.source.data() + chunk.source.size() - entry->name.end)));
        Token token = lexer.lexToken();
        // The selection moves to the symbol's name just when that name is the token right after
        // the operation's name. Otherwise it stays on the operation's name.
        if (token.is(Token::at_identifier) && token.getSpelling().drop_front() == symName.getValue())
          symbol.selection = {chunk.local(token.getSpelling().data()), chunk.local(token.getEnd())};
      }
    }
    return symbol;
  };
  // With a stack, not recursion: modules nest as deep as the text does.
  struct Open {
    Operation *op;
    std::vector<Symbol> *into;
  };
  std::vector<Open> stack;
  Operation *root = chunk.module->getOperation();
  chunk.explicitModule = entries.count(root) != 0;
  if (chunk.explicitModule) {
    stack.push_back({root, &chunk.symbols});
  } else {
    for (Operation &op : *chunk.module->getBody())
      if (isModuleOrSymbol(&op)) stack.push_back({&op, &chunk.symbols});
    std::reverse(stack.begin(), stack.end());
  }
  while (!stack.empty()) {
    Open open = stack.back();
    stack.pop_back();
    open.into->push_back(symbolOf(open.op));
    // A pointer into a vector that may still grow. It holds because the children go on top of the
    // stack and are finished before the next sibling is added to the same vector, which could move
    // this element. Keep this order when changing the loop.
    std::vector<Symbol> *children = &open.into->back().children;
    // The children pushed from here on are reversed below, so that the first in the text is popped
    // first and the symbols keep the text's order.
    size_t mark = stack.size();
    for (Region &region : open.op->getRegions())
      for (const auto &block : region)
        for (Operation &child : *block)
          if (isModuleOrSymbol(&child)) stack.push_back({&child, children});
    std::reverse(stack.begin() + static_cast<ptrdiff_t>(mark), stack.end());
  }
}

// Rebuilds the document's list from copies moved to offsets in the text. The chunks keep theirs
// relative, so a chunk that was not read again still contributes its messages.
void Document::collectDiagnostics() {
  diagnostics.clear();
  auto add = [&](const Chunk &chunk) {
    for (const DocumentDiagnostic &diag : chunk.diagnostics) {
      DocumentDiagnostic &entry = diagnostics.emplace_back(diag);
      entry.span = {diag.span.begin + chunk.offset, diag.span.end + chunk.offset};
      for (DocumentDiagnostic::Note &note : entry.notes)
        note.span = {note.span.begin + chunk.offset, note.span.end + chunk.offset};
    }
  };
  for (const auto &part : parts) {
    if (part->header) add(*part->header);
    for (const auto &chunk : part->chunks) add(*chunk);
  }
}

// Finds the last part that starts at or before the offset; parts are in text order. The end counts
// as inside, so a cursor after the last character still has a part, while an offset between parts
// gives null.
const Document::Part *Document::partAt(size_t offset) const {
  auto it = std::upper_bound(parts.begin(), parts.end(), offset, [](size_t at, auto &p) { return at < p->offset; });
  if (it == parts.begin()) return nullptr;
  const Part &part = **(it - 1);
  return offset <= part.offset + part.length ? &part : nullptr;
}

const Document::Chunk *Document::chunkAt(size_t offset) const {
  const Part *part = partAt(offset);
  if (!part) return nullptr;
  // The header's end is exclusive, because the first chunk begins there. On a boundary between two
  // chunks the search picks the later one; the inclusive test below matters for the end of the
  // last chunk.
  if (part->header && offset < part->header->offset + part->header->length) return part->header.get();
  auto it = std::upper_bound(part->chunks.begin(), part->chunks.end(), offset,
                             [](size_t at, auto &c) { return at < c->offset; });
  if (it == part->chunks.begin()) return nullptr;
  const Chunk &chunk = **(it - 1);
  return offset <= chunk.offset + chunk.length ? &chunk : nullptr;
}

// The result borrows from the chunk: its pointers are good until the chunk is parsed again or
// dropped. The module is null when the chunk could not be read.
Document::IndexedPart Document::indexed(const Chunk &chunk) const {
  return {{chunk.offset, chunk.offset + chunk.length},
          &chunk.index,
          chunk.module ? chunk.module->getOperation() : nullptr,
          chunk.source.data(),
          &chunk.lineStarts};
}

std::vector<Document::IndexedPart> Document::getIndexedParts() const {
  std::vector<IndexedPart> result;
  for (const auto &part : parts) {
    if (part->header) result.push_back(indexed(*part->header));
    for (const auto &chunk : part->chunks) result.push_back(indexed(*chunk));
  }
  return result;
}

std::optional<Document::IndexedPart> Document::getIndexedPartAt(size_t offset) const {
  const Chunk *chunk = chunkAt(offset);
  if (!chunk) return std::nullopt;
  return indexed(*chunk);
}

std::vector<Span> Document::getPartSpans() const {
  std::vector<Span> spans;
  for (const auto &part : parts) spans.push_back({part->offset, part->offset + part->length});
  return spans;
}

// The same arithmetic as for a chunk's local offset, but moved to the text and capped at the
// span's end. A location without a file position gives the span's start.
size_t Document::IndexedPart::offsetOf(Location loc) const {
  if (auto fileLoc = loc.dyn_cast<FileLineColLoc>()) {
    size_t line = fileLoc.getLine(), column = fileLoc.getColumn();
    if (line >= 1 && line <= lineStarts->size() && column >= 1)
      return std::min(span.end, span.begin + (*lineStarts)[line - 1] + column - 1);
  }
  return span.begin;
}

//===-- Queries ---------------------------------------------------------------===//

std::optional<std::string> Document::hover(size_t offset) const {
  // Operation names are tried first, then values at their definition or a use, both from the
  // chunk's index. Attributes come last and are read from the line's tokens, which also works
  // where the chunk did not parse.
  if (const Chunk *chunk = chunkAt(offset)) {
    for (const SourceIndex::OperationEntry &entry : chunk->index.getOperations())
      if (chunk->span(entry.name).contains(offset))
        return describeOperation(entry.op->getName().getStringRef(), *context);
    for (const SourceIndex::ValueEntry &entry : chunk->index.getValues()) {
      bool here = chunk->span(entry.definition).contains(offset) ||
                  std::any_of(entry.uses.begin(), entry.uses.end(),
                              [&](auto use) { return chunk->span(use).contains(offset); });
      if (!here) continue;
      // The name is shown as the definition writes it, even when the cursor is on a use.
      Span def = chunk->span(entry.definition);
      std::string name = text.substr(def.begin, def.end - def.begin);
      std::string typeText;
      vorn::raw_string_ostream os(typeText);
      os << entry.value.getType();
      os.flush();
      std::string where;
      if (auto result = vorn::dyn_cast<OpResult>(entry.value)) {
        where = "result #" + std::to_string(result.getResultNumber()) + " of `" +
                str(result.getOwner()->getName().getStringRef()) + "`";
      } else if (auto argument = vorn::dyn_cast<BlockArgument>(entry.value)) {
        // A block may have no parent operation, in which case the description leaves it out.
        Operation *parent = argument.getOwner()->getParentOp();
        where = "argument #" + std::to_string(argument.getArgNumber()) + " of a block" +
                (parent ? " of `" + str(parent->getName().getStringRef()) + "`" : "");
      }
      return "`" + name + "`: `" + typeText + "`\n\n" + where + ", defined on line " +
             std::to_string(lines.lineOf(def.begin) + 1) + ".";
    }
  }
  if (!partAt(offset)) return std::nullopt;
  // Attributes and their keywords are read from the tokens of the line.
  size_t line = lines.lineOf(std::min(offset, text.size()));
  size_t lineBegin = lines.lineStart(line);
  size_t lineEnd = line + 1 < lines.numLines() ? lines.lineStart(line + 1) : text.size();
  Lexer lexer(vorn::StringRef(text).substr(lineBegin, lineEnd - lineBegin));
  std::string lastAttribute;
  for (Token token = lexer.lexToken(); !token.isAny(Token::eof, Token::error); token = lexer.lexToken()) {
    size_t begin = static_cast<size_t>(token.getSpelling().data() - text.data());
    Span where{begin, begin + token.getSpelling().size()};
    // Remembers the latest attribute name on the line, which gives a later keyword its meaning. In
    // `#tazu.mem_scope<workgroup>`, a cursor on workgroup finds "tazu.mem_scope" here and looks
    // the keyword up in that attribute's enumeration.
    if (token.is(Token::hash_identifier)) lastAttribute = str(token.getSpelling().drop_front());
    if (!where.contains(offset)) continue;
    if (token.is(Token::hash_identifier)) {
      if (const tazu::AttrDeclaration *attr = tazu::lookupAttrDeclaration(lastAttribute))
        return describeAttribute(*attr);
    } else if (token.isAny(Token::bare_identifier, Token::string) && !lastAttribute.empty()) {
      std::string keyword = str(token.getSpelling());
      // A keyword may be written as a string; its quotes are cut off before the lookup.
      if (token.is(Token::string) && keyword.size() >= 2) keyword = keyword.substr(1, keyword.size() - 2);
      if (auto meaning = describeKeyword(lastAttribute, keyword)) return meaning;
    }
    break;
  }
  return std::nullopt;
}

std::optional<std::string> Document::symbolAt(size_t offset) const {
  size_t start = std::min(offset, text.size());
  // With the cursor on the '@' itself, steps past it, so that the backward walk stops right behind
  // it as it does from inside the name.
  if (start < text.size() && text[start] == '@') ++start;
  while (start > 0 && isWordChar(text[start - 1]) && text[start - 1] != '@') --start;
  if (start == 0 || text[start - 1] != '@') return std::nullopt;
  Span token = tokenAt(start - 1);
  // The walk uses word characters, which are wider than a symbol's name, so the token has to
  // confirm that it reaches the cursor.
  if (!token.contains(offset)) return std::nullopt;
  return text.substr(token.begin + 1, token.end - token.begin - 1);
}

std::vector<Span> Document::symbolOccurrences(const Part &part, std::string_view name) const {
  std::vector<Span> spans;
  // Compares whole tokens, so the name inside a comment, a string or a longer symbol is not
  // counted.
  Lexer lexer(vorn::StringRef(text.data() + part.offset, part.length));
  for (Token token = lexer.lexToken(); !token.isAny(Token::eof, Token::error); token = lexer.lexToken()) {
    if (token.isNot(Token::at_identifier) || token.getSpelling().drop_front() != vorn::StringRef(name)) continue;
    size_t begin = static_cast<size_t>(token.getSpelling().data() - text.data());
    spans.push_back({begin, begin + token.getSpelling().size()});
  }
  return spans;
}

std::optional<Span> Document::definition(size_t offset) const {
  const Chunk *chunk = chunkAt(offset);
  if (chunk)
    for (const SourceIndex::ValueEntry &entry : chunk->index.getValues()) {
      if (chunk->span(entry.definition).contains(offset)) return chunk->span(entry.definition);
      for (SourceIndex::Range use : entry.uses)
        if (chunk->span(use).contains(offset)) return chunk->span(entry.definition);
    }
  // A symbol: the operation whose sym_name it is, at its name.
  std::optional<std::string> name = symbolAt(offset);
  // Values were looked up in one chunk, but a symbol can be used in one chunk and defined in
  // another, so the whole part is searched: the header first, then the chunks in order. The first
  // match wins.
  const Part *part = partAt(offset);
  if (!name || !part) return std::nullopt;
  const std::string wanted = "@" + *name;
  auto find = [&](const Chunk &c) -> std::optional<Span> {
    std::vector<const Symbol *> pending;
    for (const Symbol &symbol : c.symbols) pending.push_back(&symbol);
    while (!pending.empty()) {
      const Symbol *symbol = pending.back();
      pending.pop_back();
      if (symbol->name == wanted) return Span{c.offset + symbol->selection.begin, c.offset + symbol->selection.end};
      for (const Symbol &child : symbol->children) pending.push_back(&child);
    }
    return std::nullopt;
  };
  if (part->header)
    if (auto found = find(*part->header)) return found;
  for (const auto &c : part->chunks)
    if (auto found = find(*c)) return found;
  return std::nullopt;
}

std::vector<Span> Document::references(size_t offset, bool includeDeclaration) const {
  std::vector<Span> result;
  if (const Chunk *chunk = chunkAt(offset))
    for (const SourceIndex::ValueEntry &entry : chunk->index.getValues()) {
      bool here = chunk->span(entry.definition).contains(offset) ||
                  std::any_of(entry.uses.begin(), entry.uses.end(),
                              [&](auto use) { return chunk->span(use).contains(offset); });
      if (!here) continue;
      if (includeDeclaration) result.push_back(chunk->span(entry.definition));
      for (SourceIndex::Range use : entry.uses) result.push_back(chunk->span(use));
      return result;
    }
  std::optional<std::string> name = symbolAt(offset);
  const Part *part = partAt(offset);
  if (!name || !part) return result;
  // The definition is recognised among the mentions by where it starts. When none is found, all
  // mentions are returned, whatever includeDeclaration says.
  std::optional<Span> def = definition(offset);
  for (Span mention : symbolOccurrences(*part, *name))
    if (includeDeclaration || !def || mention.begin != def->begin) result.push_back(mention);
  return result;
}

//===-- Symbols ---------------------------------------------------------------===//

std::vector<Document::Symbol> Document::symbols() const {
  std::vector<Symbol> result;
  auto placed = [](const Symbol &symbol, size_t at) {
    // Moves a chunk's symbols to their offsets in the text.
    Symbol copy = symbol;
    // The pointers into the copy stay valid because its vectors are changed in place and not
    // resized.
    std::vector<Symbol *> pending{&copy};
    while (!pending.empty()) {
      Symbol *s = pending.back();
      pending.pop_back();
      s->range = {s->range.begin + at, s->range.end + at};
      s->selection = {s->selection.begin + at, s->selection.end + at};
      for (Symbol &child : s->children) pending.push_back(&child);
    }
    return copy;
  };
  for (const auto &part : parts) {
    Symbol module;
    if (part->header && !part->header->symbols.empty()) {
      // The module the text writes, up to its closing brace.
      module = placed(part->header->symbols.front(), part->header->offset);
      // bodyEnd is the offset of the '}', so one more takes the brace in.
      module.range.end = part->bodyEnd + 1;
    } else if (part->chunks.size() == 1 && part->chunks.front()->explicitModule) {
      result.push_back(placed(part->chunks.front()->symbols.front(), part->chunks.front()->offset));
      continue;
    } else {
      // The module the parser made around the part's operations.
      module.name = "builtin.module";
      module.kind = 2;
      // This module is not written in the text, so it covers the whole part and its selection is
      // an empty span at the start.
      module.range = {part->offset, part->offset + part->length};
      module.selection = {part->offset, part->offset};
    }
    // A part of which nothing could be read gets no entry, instead of an empty module.
    if (std::none_of(part->chunks.begin(), part->chunks.end(), [](auto &c) { return static_cast<bool>(c->module); }) &&
        !(part->header && part->header->module))
      continue;
    for (const auto &chunk : part->chunks)
      for (const Symbol &symbol : chunk->symbols) module.children.push_back(placed(symbol, chunk->offset));
    result.push_back(std::move(module));
  }
  return result;
}

//===-- Completion ------------------------------------------------------------===//

std::vector<CompletionCandidate> Document::complete(size_t offset, Span &replace) const {
  std::vector<CompletionCandidate> candidates;
  offset = std::min(offset, text.size());
  size_t wordStart = offset;
  while (wordStart > 0 && isWordChar(text[wordStart - 1]) && text[wordStart - 1] != '%') --wordStart;
  // Replaces from the start of the word up to the cursor; letters after the cursor stay. The walk
  // back stops at a '%', which is not part of the word.
  replace = {wordStart, offset};
  const Chunk *chunk = chunkAt(wordStart);
  if (!chunk) return candidates;
  std::string prefix = text.substr(wordStart, offset - wordStart);

  // The parser stops at the word's start and says what it expected there. It
  // reads the chunk as analysed (its broken lines blanked) but for the line
  // being written, which is read as it is.
  std::string source = chunk->source;
  size_t line = lines.lineOf(wordStart);
  // The line is clipped to the chunk, since two chunks may share a line. The same number of bytes
  // is put back below, so the cursor's place in the source does not shift.
  size_t lineBegin = std::max(lines.lineStart(line), chunk->offset);
  size_t lineEnd =
      std::min(line + 1 < lines.numLines() ? lines.lineStart(line + 1) : text.size(), chunk->offset + chunk->length);
  if (lineBegin < lineEnd)
    source.replace(lineBegin - chunk->offset, lineEnd - lineBegin, text, lineBegin, lineEnd - lineBegin);
  // A separate context, so that parsing half-written text adds nothing to the document's context
  // and its errors are not reported. It is discarded when the call returns.
  OMTAContext scratch;
  loadDialects(scratch);
  ScopedDiagnosticHandler quiet(&scratch, [](Diagnostic &) { return success(); });
  SourceMgr mgr;
  unsigned id = mgr.addBorrowedBuffer(source, "document");
  CodeCompleteContext completion(SMLoc{source.data() + (wordStart - chunk->offset)});
  ParserConfig config;
  config.codeComplete = &completion;
  (void)parseSourceBuffer(mgr, id, &scratch, config);

  auto offer = [&](std::string label, std::string detail, int kind) {
    // Keeps candidates that begin with what is typed so far, compared with case, and drops a label
    // already offered.
    if (!vorn::StringRef(label).starts_with(prefix)) return;
    if (std::any_of(candidates.begin(), candidates.end(), [&](auto &c) { return c.label == label; })) return;
    candidates.push_back({std::move(label), std::move(detail), kind});
  };
  using Expected = CodeCompleteContext::Expected;
  switch (completion.getExpected()) {
  case Expected::OperationName:
    for (const std::string &name : completion.getCompletions()) offer(name, summaryOf(name, scratch), 3);
    break;
  case Expected::Attribute:
    for (const std::string &name : completion.getCompletions()) {
      // The completion carries the '#', but the declaration table is keyed without it.
      const tazu::AttrDeclaration *attr = tazu::lookupAttrDeclaration(vorn::StringRef(name).drop_front());
      offer(name, attr ? str(attr->summary) : "", 7);
    }
    break;
  case Expected::Tokens: {
    // The keywords of an enumeration: the attribute before the '<'.
    size_t less = text.rfind('<', wordStart);
    // For `#tazu.mem_scope<wo` the last '<' before the word and the last '#' before that enclose
    // "tazu.mem_scope". Without them the name is empty; the keywords are still offered, with
    // whatever meaning the lookup finds.
    size_t hash = less == std::string::npos ? std::string::npos : text.rfind('#', less);
    std::string attrName = hash == std::string::npos ? "" : text.substr(hash + 1, less - hash - 1);
    for (const std::string &keyword : completion.getCompletions())
      offer(keyword, keywordMeaning(attrName, keyword).value_or(""), 20);
    break;
  }
  case Expected::DictionaryKey: {
    // A properties dictionary: the properties of the operation it belongs
    // to that it does not have yet.
    // The operation's name: the last "tazu." before the cursor that is not
    // in an attribute's or a type's name (`#tazu.mem_scope<...>`).
    size_t at = wordStart;
    // Starts each search one byte further left, so that the loop moves on, and stops at offset 0.
    // A match after a word character, which includes '#', or after '!' is skipped, so
    // `#tazu.mem_scope` in a property's value does not hide the operation in front of it.
    do at = at == 0 ? std::string::npos : text.rfind("tazu.", at - 1);
    while (at != std::string::npos && at > chunk->offset && (isWordChar(text[at - 1]) || text[at - 1] == '!'));
    // A name in front of the chunk belongs to another operation.
    if (at == std::string::npos || at < chunk->offset) break;
    size_t end = at;
    while (end < text.size() && isWordChar(text[end]) && text[end] != '#') ++end;
    const tazu::OpDeclaration *decl = tazu::lookupOpDeclaration(text.substr(at, end - at));
    if (!decl) break;
    // The keys before the cursor come from the parser, those after it from
    // the rest of the dictionary's tokens.
    std::vector<std::string> present = completion.getPresentKeys();
    Lexer rest(vorn::StringRef(text).drop_front(offset));
    int depth = 0;
    Token previous;
    for (Token token = rest.lexToken(); !token.isAny(Token::eof, Token::error); token = rest.lexToken()) {
      if (token.isAny(Token::l_brace, Token::l_square, Token::l_paren, Token::less)) ++depth;
      // A closing bracket at depth 0 ends the dictionary. After a cursor followed by `, mode = {x
      // = 1}, flag = 2}`, mode and flag are collected at depth 0, x is passed over at depth 1, and
      // the last brace stops the loop.
      if (token.isAny(Token::r_brace, Token::r_square, Token::r_paren, Token::greater) && depth-- == 0) break;
      if (depth == 0 && token.is(Token::equal) && previous.is(Token::bare_identifier))
        present.push_back(str(previous.getSpelling()));
      previous = token;
    }
    // Offers what is left, in the order of the declaration; a key that is present on either side
    // of the cursor is not offered again.
    for (const tazu::PropertyDeclaration &prop : decl->properties)
      if (std::find(present.begin(), present.end(), str(prop.name)) == present.end())
        offer(str(prop.name), str(prop.constraint), 10);
    break;
  }
  }
  return candidates;
}

} // namespace omta::lsp
