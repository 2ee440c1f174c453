// SPDX-License-Identifier: Apache-2.0
#include "Document.h"

#include <algorithm>

#include "omta/Dialect/VORN/VORNDialect.h"
#include "omta/IR/Verifier.h"
#include "omta/Parser/Lexer.h"
#include "tazu/AttrDeclarations.h"
#include "tazu/OpDeclarations.h"
#include "tazu/TazuDialect.h"

namespace omta::lsp {

namespace {

std::string str(vorn::StringRef s) { return std::string(s.data(), s.size()); }

int severityOf(DiagnosticSeverity severity) {
  switch (severity) {
  case DiagnosticSeverity::Error: return 1;
  case DiagnosticSeverity::Warning: return 2;
  case DiagnosticSeverity::Note: return 3;
  case DiagnosticSeverity::Remark: return 3;
  }
  return 1;
}

void loadDialects(OMTAContext &context) {
  context.getOrLoadDialect<BuiltinDialect>();
  context.getOrLoadDialect<VORN::VORNDialect>();
  context.getOrLoadDialect<tazu::TazuDialect>();
}

bool isWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
         c == '$' || c == '#' || c == '%' || c == '@';
}

// The summary of a registered operation, Tazu's or the host's.
std::string summaryOf(vorn::StringRef opName, OMTAContext &context) {
  if (const tazu::OpDeclaration *decl = tazu::lookupOpDeclaration(opName)) return str(decl->summary);
  if (auto registered = RegisteredOperationName::lookup(opName, &context)) return str(registered->getSummary());
  return "";
}

std::string describeOperation(vorn::StringRef opName, OMTAContext &context) {
  std::string text = "**" + str(opName) + "**";
  const tazu::OpDeclaration *decl = tazu::lookupOpDeclaration(opName);
  if (!decl) {
    std::string summary = summaryOf(opName, context);
    return summary.empty() ? text : text + ": " + summary;
  }
  text += ": " + str(decl->summary) + "\n\n```text\n" + str(decl->syntax) + "\n```\n";
  if (!decl->operands.empty()) {
    text += "\nOperands:";
    for (const tazu::OperandDeclaration &operand : decl->operands)
      text += "\n- `" + str(operand.name) + "`: " + str(operand.constraint) + (operand.optional ? " (optional)" : "");
    text += "\n";
  }
  if (!decl->properties.empty()) {
    text += "\nProperties:";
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

Position TextLines::toPosition(size_t offset, PositionEncoding encoding) const {
  offset = std::min(offset, text.size());
  size_t line = static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin()) - 1;
  std::string_view prefix = text.substr(starts[line], offset - starts[line]);
  int64_t character = 0;
  if (encoding == PositionEncoding::UTF8) {
    character = static_cast<int64_t>(prefix.size());
  } else {
    for (size_t i = 0; i < prefix.size(); ++i) {
      auto c = static_cast<unsigned char>(prefix[i]);
      if ((c & 0xC0) == 0x80) continue; // a continuation byte
      character += c >= 0xF0 ? 2 : 1;   // four-byte sequences are surrogate pairs
    }
  }
  return {static_cast<int64_t>(line), character};
}

std::optional<size_t> TextLines::toOffset(Position position, PositionEncoding encoding) const {
  if (position.line < 0 || position.character < 0 || static_cast<size_t>(position.line) >= starts.size())
    return std::nullopt;
  size_t begin = starts[position.line];
  size_t end = static_cast<size_t>(position.line) + 1 < starts.size() ? starts[position.line + 1] : text.size();
  if (encoding == PositionEncoding::UTF8) {
    if (begin + static_cast<size_t>(position.character) > end) return std::nullopt;
    return begin + static_cast<size_t>(position.character);
  }
  int64_t units = 0;
  size_t i = begin;
  while (i < end && units < position.character) {
    auto c = static_cast<unsigned char>(text[i]);
    size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    units += c >= 0xF0 ? 2 : 1;
    i = std::min(end, i + length);
  }
  if (units < position.character) return std::nullopt;
  return i;
}

//===-- Analysis --------------------------------------------------------------===//

Document::Document(std::string source) : text(std::move(source)), lines(text) { analyse(); }

size_t Document::offsetOf(Location loc) const {
  if (auto fileLoc = loc.dyn_cast<FileLineColLoc>()) {
    size_t line = fileLoc.getLine(), column = fileLoc.getColumn();
    if (line >= 1 && line <= lines.numLines()) return std::min(text.size(), lines.lineStart(line - 1) + column - 1);
  }
  return 0;
}

Span Document::tokenAt(size_t offset) const {
  if (offset >= text.size()) return {text.size(), text.size()};
  Lexer lexer(vorn::StringRef(text).drop_front(offset));
  Token token = lexer.lexToken();
  size_t begin = offset + static_cast<size_t>(token.getSpelling().data() - (text.data() + offset));
  size_t length = std::max<size_t>(1, token.getSpelling().size());
  return {begin, std::min(text.size(), begin + length)};
}

bool Document::change(const std::vector<TextChange> &changes, PositionEncoding encoding) {
  for (const TextChange &edit : changes) {
    stale = true;
    if (!edit.range) {
      text = edit.text;
    } else {
      auto begin = lines.toOffset(edit.range->first, encoding), end = lines.toOffset(edit.range->second, encoding);
      if (!begin || !end || *begin > *end) return false;
      text.replace(*begin, *end - *begin, edit.text);
    }
    lines = TextLines(text);
  }
  return true;
}

void Document::analyse() {
  if (!stale) return;
  stale = false;
  parts.clear();
  diagnostics.clear();
  context = std::make_unique<OMTAContext>();
  loadDialects(*context);
  auto spanOf = [&](Location loc) { return tokenAt(offsetOf(loc)); };
  ScopedDiagnosticHandler collect(context.get(), [&](Diagnostic &diag) {
    DocumentDiagnostic entry{spanOf(diag.getLocation()), severityOf(diag.getSeverity()), diag.str(), {}};
    for (const auto &note : diag.getNotes()) entry.notes.push_back({spanOf(note->getLocation()), note->str()});
    diagnostics.push_back(std::move(entry));
    return success();
  });
  for (const InputPart &input : splitInputFile(text)) {
    Part &part = parts.emplace_back();
    part.offset = static_cast<size_t>(input.text.data() - text.data());
    part.source = input.text;
    part.mgr = std::make_unique<SourceMgr>();
    unsigned id = part.mgr->addBuffer(std::string(input.text), "document", input.lineOffset);
    ParserConfig config;
    config.index = &part.index;
    config.suggestOperationNames = true;
    part.module = parseSourceBuffer(*part.mgr, id, context.get(), config);
    if (part.module) (void)verify(part.module->getOperation());
  }
}

const Document::Part *Document::partAt(size_t offset) const {
  for (const Part &part : parts)
    if (offset >= part.offset && offset <= part.offset + part.source.size()) return &part;
  return nullptr;
}

Document::IndexedPart Document::indexed(const Part &part) const {
  return {{part.offset, part.offset + part.source.size()},
          &part.index,
          part.module ? part.module->getOperation() : nullptr,
          part.mgr->getBuffer(0).contents.data()};
}

std::vector<Document::IndexedPart> Document::getIndexedParts() const {
  std::vector<IndexedPart> result;
  result.reserve(parts.size());
  for (const Part &part : parts) result.push_back(indexed(part));
  return result;
}

std::optional<Document::IndexedPart> Document::getIndexedPartAt(size_t offset) const {
  const Part *part = partAt(offset);
  if (!part) return std::nullopt;
  return indexed(*part);
}

//===-- Queries ---------------------------------------------------------------===//

// Offsets of the part's own buffer (the source manager's copy) in the text.
static size_t textOffset(vorn::StringRef buffer, size_t partOffset, const char *ptr) {
  return partOffset + static_cast<size_t>(ptr - buffer.data());
}

std::optional<std::string> Document::hover(size_t offset) const {
  const Part *part = partAt(offset);
  if (!part) return std::nullopt;
  vorn::StringRef buffer = part->mgr->getBuffer(0).contents;
  auto span = [&](SourceIndex::Range r) {
    return Span{textOffset(buffer, part->offset, r.begin), textOffset(buffer, part->offset, r.end)};
  };
  for (const SourceIndex::OperationEntry &entry : part->index.getOperations())
    if (span(entry.name).contains(offset)) return describeOperation(entry.op->getName().getStringRef(), *context);
  for (const SourceIndex::ValueEntry &entry : part->index.getValues()) {
    bool here = span(entry.definition).contains(offset) ||
                std::any_of(entry.uses.begin(), entry.uses.end(), [&](auto use) { return span(use).contains(offset); });
    if (!here) continue;
    Span def = span(entry.definition);
    std::string name = text.substr(def.begin, def.end - def.begin);
    std::string typeText;
    vorn::raw_string_ostream os(typeText);
    os << entry.value.getType();
    os.flush();
    std::string where;
    Position at = lines.toPosition(def.begin, PositionEncoding::UTF8);
    if (auto result = vorn::dyn_cast<OpResult>(entry.value)) {
      where = "result #" + std::to_string(result.getResultNumber()) + " of `" +
              str(result.getOwner()->getName().getStringRef()) + "`";
    } else if (auto argument = vorn::dyn_cast<BlockArgument>(entry.value)) {
      Operation *parent = argument.getOwner()->getParentOp();
      where = "argument #" + std::to_string(argument.getArgNumber()) + " of a block" +
              (parent ? " of `" + str(parent->getName().getStringRef()) + "`" : "");
    }
    return "`" + name + "`: `" + typeText + "`\n\n" + where + ", defined on line " + std::to_string(at.line + 1) + ".";
  }
  // Attributes and their keywords are read from the tokens of the line.
  size_t line = static_cast<size_t>(lines.toPosition(offset, PositionEncoding::UTF8).line);
  size_t lineBegin = lines.lineStart(line);
  size_t lineEnd = line + 1 < lines.numLines() ? lines.lineStart(line + 1) : text.size();
  Lexer lexer(vorn::StringRef(text).substr(lineBegin, lineEnd - lineBegin));
  std::string lastAttribute;
  for (Token token = lexer.lexToken(); !token.isAny(Token::eof, Token::error); token = lexer.lexToken()) {
    size_t begin = static_cast<size_t>(token.getSpelling().data() - text.data());
    Span where{begin, begin + token.getSpelling().size()};
    if (token.is(Token::hash_identifier)) lastAttribute = str(token.getSpelling().drop_front());
    if (!where.contains(offset)) continue;
    if (token.is(Token::hash_identifier)) {
      if (const tazu::AttrDeclaration *attr = tazu::lookupAttrDeclaration(lastAttribute))
        return describeAttribute(*attr);
    } else if (token.isAny(Token::bare_identifier, Token::string) && !lastAttribute.empty()) {
      std::string keyword = str(token.getSpelling());
      if (token.is(Token::string) && keyword.size() >= 2) keyword = keyword.substr(1, keyword.size() - 2);
      if (auto meaning = describeKeyword(lastAttribute, keyword)) return meaning;
    }
    break;
  }
  return std::nullopt;
}

std::optional<std::string> Document::symbolAt(size_t offset) const {
  size_t start = std::min(offset, text.size());
  if (start < text.size() && text[start] == '@') ++start;
  while (start > 0 && isWordChar(text[start - 1]) && text[start - 1] != '@') --start;
  if (start == 0 || text[start - 1] != '@') return std::nullopt;
  Span token = tokenAt(start - 1);
  if (!token.contains(offset)) return std::nullopt;
  return text.substr(token.begin + 1, token.end - token.begin - 1);
}

std::vector<Span> Document::symbolOccurrences(const Part &part, std::string_view name) const {
  std::vector<Span> spans;
  Lexer lexer(vorn::StringRef(part.source.data(), part.source.size()));
  for (Token token = lexer.lexToken(); !token.isAny(Token::eof, Token::error); token = lexer.lexToken()) {
    if (token.isNot(Token::at_identifier) || token.getSpelling().drop_front() != vorn::StringRef(name)) continue;
    size_t begin = static_cast<size_t>(token.getSpelling().data() - text.data());
    spans.push_back({begin, begin + token.getSpelling().size()});
  }
  return spans;
}

std::optional<Span> Document::definition(size_t offset) const {
  const Part *part = partAt(offset);
  if (!part) return std::nullopt;
  vorn::StringRef buffer = part->mgr->getBuffer(0).contents;
  auto span = [&](SourceIndex::Range r) {
    return Span{textOffset(buffer, part->offset, r.begin), textOffset(buffer, part->offset, r.end)};
  };
  for (const SourceIndex::ValueEntry &entry : part->index.getValues()) {
    if (span(entry.definition).contains(offset)) return span(entry.definition);
    for (SourceIndex::Range use : entry.uses)
      if (span(use).contains(offset)) return span(entry.definition);
  }
  // A symbol: the operation whose sym_name it is, at its first mention there.
  std::optional<std::string> name = symbolAt(offset);
  if (!name) return std::nullopt;
  std::vector<Span> mentions = symbolOccurrences(*part, *name);
  for (const SourceIndex::OperationEntry &entry : part->index.getOperations()) {
    auto symName = entry.op->getAttrOfType<StringAttr>("sym_name");
    if (!symName || symName.getValue() != vorn::StringRef(*name)) continue;
    size_t after = span(entry.name).end;
    for (Span mention : mentions)
      if (mention.begin >= after) return mention;
  }
  return std::nullopt;
}

std::vector<Span> Document::references(size_t offset, bool includeDeclaration) const {
  std::vector<Span> result;
  const Part *part = partAt(offset);
  if (!part) return result;
  vorn::StringRef buffer = part->mgr->getBuffer(0).contents;
  auto span = [&](SourceIndex::Range r) {
    return Span{textOffset(buffer, part->offset, r.begin), textOffset(buffer, part->offset, r.end)};
  };
  for (const SourceIndex::ValueEntry &entry : part->index.getValues()) {
    bool here = span(entry.definition).contains(offset) ||
                std::any_of(entry.uses.begin(), entry.uses.end(), [&](auto use) { return span(use).contains(offset); });
    if (!here) continue;
    if (includeDeclaration) result.push_back(span(entry.definition));
    for (SourceIndex::Range use : entry.uses) result.push_back(span(use));
    return result;
  }
  std::optional<std::string> name = symbolAt(offset);
  if (!name) return result;
  std::optional<Span> def = definition(offset);
  for (Span mention : symbolOccurrences(*part, *name))
    if (includeDeclaration || !def || mention.begin != def->begin) result.push_back(mention);
  return result;
}

//===-- Symbols ---------------------------------------------------------------===//

Document::Symbol Document::symbolOf(const Part &part, Operation *op) const {
  vorn::StringRef buffer = part.mgr->getBuffer(0).contents;
  Symbol symbol;
  symbol.name = str(op->getName().getStringRef());
  symbol.kind = 25; // Operator
  if (vorn::isa<ModuleOp>(op)) symbol.kind = 2;
  if (auto symName = op->getAttrOfType<StringAttr>("sym_name")) {
    symbol.detail = symbol.name;
    symbol.name = "@" + str(symName.getValue());
    symbol.kind = vorn::isa<ModuleOp>(op) ? 2 : 12; // Module, Function
  }
  std::string typeText;
  vorn::raw_string_ostream os(typeText);
  for (Value result : op->getResults()) os << (typeText.empty() ? "" : ", ") << result.getType();
  os.flush();
  if (symbol.detail.empty()) symbol.detail = typeText;
  auto found = std::find_if(part.index.getOperations().begin(), part.index.getOperations().end(),
                            [&](const SourceIndex::OperationEntry &e) { return e.op == op; });
  if (found != part.index.getOperations().end()) {
    symbol.selection = {textOffset(buffer, part.offset, found->name.begin),
                        textOffset(buffer, part.offset, found->name.end)};
  } else {
    symbol.selection = {part.offset, part.offset};
  }
  symbol.range = {std::min(offsetOf(op->getLoc()), symbol.selection.begin), symbol.selection.end};
  for (Region &region : op->getRegions())
    for (const auto &block : region)
      for (Operation &child : *block) {
        symbol.children.push_back(symbolOf(part, &child));
        symbol.range.end = std::max(symbol.range.end, symbol.children.back().range.end);
      }
  if (op->getNumRegions() != 0) {
    // The region's closing brace belongs to the operation.
    size_t brace = text.find('}', symbol.range.end);
    if (brace != std::string::npos && brace < part.offset + part.source.size()) symbol.range.end = brace + 1;
  }
  return symbol;
}

std::vector<Document::Symbol> Document::symbols() const {
  std::vector<Symbol> result;
  for (const Part &part : parts) {
    if (!part.module) continue;
    Symbol module = symbolOf(part, part.module->getOperation());
    if (module.selection.begin == module.selection.end) {
      // The module the parser made around the part's operations.
      module.range = {part.offset, part.offset + part.source.size()};
      module.selection = {part.offset, part.offset};
    }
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
  replace = {wordStart, offset};
  const Part *part = partAt(wordStart);
  if (!part) return candidates;
  std::string prefix = text.substr(wordStart, offset - wordStart);

  // The parser stops at the word's start and says what it expected there.
  OMTAContext scratch;
  loadDialects(scratch);
  ScopedDiagnosticHandler quiet(&scratch, [](Diagnostic &) { return success(); });
  SourceMgr mgr;
  unsigned id = mgr.addBuffer(std::string(part->source), "document");
  CodeCompleteContext completion(SMLoc{mgr.getBuffer(id).contents.data() + (wordStart - part->offset)});
  ParserConfig config;
  config.codeComplete = &completion;
  (void)parseSourceBuffer(mgr, id, &scratch, config);

  auto offer = [&](std::string label, std::string detail, int kind) {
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
      const tazu::AttrDeclaration *attr = tazu::lookupAttrDeclaration(vorn::StringRef(name).drop_front());
      offer(name, attr ? str(attr->summary) : "", 7);
    }
    break;
  case Expected::Tokens: {
    // The keywords of an enumeration: the attribute before the '<'.
    size_t less = text.rfind('<', wordStart);
    size_t hash = less == std::string::npos ? std::string::npos : text.rfind('#', less);
    std::string attrName = hash == std::string::npos ? "" : text.substr(hash + 1, less - hash - 1);
    for (const std::string &keyword : completion.getCompletions())
      offer(keyword, keywordMeaning(attrName, keyword).value_or(""), 20);
    break;
  }
  case Expected::DictionaryKey: {
    // A properties dictionary: the properties of the operation it belongs
    // to that it does not have yet.
    size_t at = text.rfind("tazu.", wordStart);
    if (at == std::string::npos || at < part->offset) break;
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
      if (token.isAny(Token::r_brace, Token::r_square, Token::r_paren, Token::greater) && depth-- == 0) break;
      if (depth == 0 && token.is(Token::equal) && previous.is(Token::bare_identifier))
        present.push_back(str(previous.getSpelling()));
      previous = token;
    }
    for (const tazu::PropertyDeclaration &prop : decl->properties)
      if (std::find(present.begin(), present.end(), str(prop.name)) == present.end())
        offer(str(prop.name), str(prop.constraint), 10);
    break;
  }
  }
  return candidates;
}

} // namespace omta::lsp
