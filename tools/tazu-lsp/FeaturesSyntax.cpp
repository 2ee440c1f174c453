// SPDX-License-Identifier: Apache-2.0
// The features read from the tokens of the text, with the parser's index
// where a part parsed: semantic tokens, folding ranges and signature help.
// They are worked out line by line (no token spans lines), so a part that
// does not parse still gets them.
#include <algorithm>

#include "FeatureSupport.h"
#include "omta/Parser/Parser.h"
#include "tazu/AttrDeclarations.h"
#include "tazu/OpDeclarations.h"

namespace omta::lsp::features {

using nlohmann::json;

namespace {

std::string str(vorn::StringRef s) { return std::string(s.data(), s.size()); }

//===-- Semantic tokens -------------------------------------------------------===//

enum TokenType : uint32_t { Operation, Value, Argument, Type, Attribute, EnumMember, Keyword, Property, Symbol };
constexpr const char *kTokenTypes[] = {"macro",      "variable", "parameter", "type",    "decorator",
                                       "enumMember", "keyword",  "property",  "function"};
constexpr const char *kTokenModifiers[] = {"declaration"};
constexpr uint32_t kDeclaration = 1;

// What the parser's index says starts at an offset.
enum IndexFact : uint8_t { kIsOperation = 1, kIsValue = 2, kIsArgument = 4, kIsDefinition = 8 };

// What the index says of the tokens of a stretch of text, asked in the
// order of the text: a sorted list walked by a cursor, as random probes into
// a hash map cost more on a large document.
class IndexFacts {
public:
  IndexFacts(const Document &doc, Span within) {
    auto note = [&](Span span, uint8_t fact) {
      if (span.begin >= within.begin && span.begin < within.end) facts.emplace_back(span.begin, fact);
    };
    for (const Document::IndexedPart &part : doc.getIndexedParts()) {
      if (part.span.end < within.begin || part.span.begin > within.end) continue;
      for (const SourceIndex::OperationEntry &entry : part.index->getOperations())
        note(part.toSpan(entry.name), kIsOperation);
      for (const SourceIndex::ValueEntry &entry : part.index->getValues()) {
        uint8_t kind = kIsValue | (vorn::isa<BlockArgument>(entry.value) ? kIsArgument : 0);
        note(part.toSpan(entry.definition), kind | kIsDefinition);
        for (SourceIndex::Range use : entry.uses) note(part.toSpan(use), kind);
      }
    }
    std::sort(facts.begin(), facts.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
  }

  // What starts at `offset`; offsets are asked in increasing order.
  uint8_t at(size_t offset) {
    while (next < facts.size() && facts[next].first < offset) ++next;
    uint8_t fact = 0;
    for (size_t i = next; i < facts.size() && facts[i].first == offset; ++i) fact |= facts[i].second;
    return fact;
  }

private:
  std::vector<std::pair<size_t, uint8_t>> facts;
  size_t next = 0;
};

bool isEnumKeyword(vorn::StringRef attrName, vorn::StringRef word) {
  const tazu::AttrDeclaration *attr = tazu::lookupAttrDeclaration(attrName);
  const tazu::EnumDeclaration *e = attr ? tazu::lookupEnumDeclaration(attr->enumeration) : nullptr;
  return e && std::any_of(e->cases.begin(), e->cases.end(), [&](const auto &c) { return c.keyword == word; });
}

// The declaration of the operation a token names: a custom form's word or a
// generic form's string.
const tazu::OpDeclaration *declarationOf(const Token &token) {
  if (token.is(Token::bare_identifier)) return tazu::lookupOpDeclaration(token.getSpelling());
  if (token.is(Token::string)) return tazu::lookupOpDeclaration(token.getStringValue());
  return nullptr;
}

// The UTF-16 code units a byte of UTF-8 adds: none for a continuation byte,
// two for the start of a four-byte sequence (a surrogate pair).
uint32_t utf16Units(unsigned char byte) { return (byte & 0xC0) == 0x80 ? 0 : byte >= 0xF0 ? 2 : 1; }

struct Classified {
  Span span;
  uint32_t type, modifiers;
};

// The tokens of one line that have a kind of their own.
void classifyLine(const Document &doc, std::string_view line, IndexFacts &facts, std::vector<Classified> &out) {
  std::vector<Token> tokens;
  forEachToken(line, [&](const Token &token) {
    if (token.isNot(Token::error)) tokens.push_back(token);
  });
  auto factAt = [&](const Token &token) { return facts.at(spanOf(doc, token).begin); };
  auto next = [&](size_t i) { return i + 1 < tokens.size() ? tokens[i + 1] : Token(); };
  // `<` right after a type's name: the type runs to its matching `>`.
  auto typeEnd = [&](size_t i) {
    if (next(i).isNot(Token::less) || next(i).getSpelling().data() != tokens[i].getEnd()) return i;
    int depth = 0;
    for (size_t j = i + 1; j < tokens.size(); ++j) {
      if (tokens[j].is(Token::less)) ++depth;
      if (tokens[j].is(Token::greater) && --depth == 0) return j;
    }
    return i;
  };
  // The attribute whose `<...>` body the walk is in, with the depth at which
  // that body ends.
  std::vector<std::pair<vorn::StringRef, int>> attributes;
  int depth = 0;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const Token &token = tokens[i];
    Span span = spanOf(doc, token);
    uint8_t fact = factAt(token);
    auto add = [&](uint32_t type, uint32_t modifiers = 0) { out.push_back({span, type, modifiers}); };
    switch (token.getKind()) {
    case Token::less: ++depth; break;
    case Token::greater:
      if (!attributes.empty() && attributes.back().second == depth) attributes.pop_back();
      --depth;
      break;
    case Token::percent_identifier:
      add(fact & kIsArgument ? Argument : Value, fact & kIsDefinition ? kDeclaration : 0);
      break;
    case Token::at_identifier: add(Symbol); break;
    case Token::hash_identifier:
      add(Attribute);
      if (next(i).is(Token::less)) attributes.emplace_back(token.getSpelling().drop_front(), depth + 1);
      break;
    case Token::exclamation_identifier: {
      size_t end = typeEnd(i);
      span.end = spanOf(doc, tokens[end]).end;
      add(Type);
      i = end;
      break;
    }
    case Token::string:
      // A generic form's name, also where the part did not parse.
      if (fact & kIsOperation || (next(i).is(Token::l_paren) && declarationOf(token))) add(Operation);
      break;
    case Token::bare_identifier: {
      vorn::StringRef word = token.getSpelling();
      if (fact & kIsOperation || tazu::lookupOpDeclaration(word)) {
        add(Operation);
      } else if (next(i).is(Token::equal)) {
        add(Property);
      } else if (!attributes.empty() && isEnumKeyword(attributes.back().first, word)) {
        add(EnumMember);
      } else if (isBuiltinTypeKeyword(word)) {
        size_t end = typeEnd(i);
        span.end = spanOf(doc, tokens[end]).end;
        add(Type);
        i = end;
      } else {
        add(Keyword);
      }
      break;
    }
    default: break;
    }
  }
}

//===-- Signature help --------------------------------------------------------===//

// How far a signature is looked for above the cursor's line: an operand
// list broken over a few lines still gets its help.
constexpr size_t kSignatureLines = 16;

} // namespace

json semanticTokensLegend() { return {{"tokenTypes", kTokenTypes}, {"tokenModifiers", kTokenModifiers}}; }

std::vector<uint32_t> encodeSemanticTokens(const Request &request, const Document &doc, std::optional<Span> range) {
  const PositionEncoding encoding = request.server.positionEncoding();
  const TextLines &lines = doc.getLines();
  Span within = range.value_or(Span{0, doc.getText().size()});
  size_t first = static_cast<size_t>(lines.toPosition(within.begin, PositionEncoding::UTF8).line);
  size_t last = static_cast<size_t>(lines.toPosition(within.end, PositionEncoding::UTF8).line);
  within = {lines.lineStart(first), last + 1 < lines.numLines() ? lines.lineStart(last + 1) : doc.getText().size()};
  IndexFacts facts(doc, within);

  std::vector<uint32_t> data;
  std::vector<Classified> tokens;
  uint32_t previousLine = 0, previousStart = 0;
  for (size_t line = first; line <= last; ++line) {
    if (line % 4096 == 0) request.server.checkCancelled();
    tokens.clear();
    const std::string_view text = lineText(doc, line);
    classifyLine(doc, text, facts, tokens);
    // Columns counted along the line, in the client's units.
    const size_t lineStart = lines.lineStart(line);
    size_t at = 0;
    uint32_t column = 0;
    auto columnOf = [&](size_t offset) {
      for (; at < offset - lineStart; ++at)
        column += encoding == PositionEncoding::UTF8 ? 1 : utf16Units(static_cast<unsigned char>(text[at]));
      return column;
    };
    for (const Classified &token : tokens) {
      const uint32_t lineNumber = static_cast<uint32_t>(line), character = columnOf(token.span.begin);
      const uint32_t length = columnOf(token.span.end) - character;
      data.insert(data.end(),
                  {lineNumber - previousLine, lineNumber == previousLine ? character - previousStart : character,
                   length, token.type, token.modifiers});
      previousLine = lineNumber;
      previousStart = character;
    }
  }
  return data;
}

json foldingRange(const Request &request) {
  json list = json::array();
  const Document *doc = request.document();
  if (!doc) return list;
  const TextLines &lines = doc->getLines();
  auto lineOf = [&](size_t offset) { return lines.toPosition(offset, PositionEncoding::UTF8).line; };
  std::vector<std::tuple<int64_t, int64_t, const char *>> ranges;
  auto fold = [&](int64_t start, int64_t end, const char *kind) {
    if (end > start) ranges.emplace_back(start, end, kind);
  };
  auto isSeparator = [](std::string_view line) {
    size_t at = line.find_first_not_of(" \t");
    return at != std::string_view::npos && line.substr(at).starts_with("// -----");
  };
  std::vector<Span> partSpans = doc->getPartSpans();
  for (Span part : partSpans) {
    // A part folds from its separator line down to its last line.
    if (partSpans.size() > 1 && part.end > part.begin) {
      int64_t start = lineOf(part.begin), end = lineOf(part.end - 1);
      if (start > 0 && isSeparator(lineText(*doc, static_cast<size_t>(start - 1)))) --start;
      fold(start, end, "region");
    }
  }
  for (Span part : partSpans) {
    // Braces over several lines (regions, dictionaries) fold up to the line
    // before the closing one, which stays in sight.
    std::vector<size_t> open;
    forEachToken(std::string_view(doc->getText()).substr(part.begin, part.end - part.begin), [&](const Token &token) {
      if (token.is(Token::l_brace)) open.push_back(spanOf(*doc, token).begin);
      if (token.is(Token::r_brace) && !open.empty()) {
        fold(lineOf(open.back()), lineOf(spanOf(*doc, token).begin) - 1, nullptr);
        open.pop_back();
      }
    });
  }
  // Runs of two or more comment lines.
  for (size_t line = 0; line < lines.numLines();) {
    auto isComment = [&](size_t at) {
      std::string_view text = lineText(*doc, at);
      size_t first = text.find_first_not_of(" \t");
      return first != std::string_view::npos && text.substr(first).starts_with("//") && !isSeparator(text);
    };
    size_t end = line;
    while (end < lines.numLines() && isComment(end)) ++end;
    if (end > line + 1) fold(static_cast<int64_t>(line), static_cast<int64_t>(end - 1), "comment");
    line = end > line ? end : line + 1;
  }
  std::stable_sort(ranges.begin(), ranges.end(),
                   [](const auto &a, const auto &b) { return std::get<0>(a) < std::get<0>(b); });
  for (const auto &[start, end, kind] : ranges) {
    json entry = {{"startLine", start}, {"endLine", end}};
    if (kind) entry["kind"] = kind;
    list.push_back(std::move(entry));
  }
  return list;
}

json signatureHelp(const Request &request) {
  const Document *doc = request.document();
  std::optional<size_t> offset = doc ? request.offset(*doc) : std::nullopt;
  if (!offset) return nullptr;
  // The tokens before the cursor, from the line of the operation's name.
  const size_t cursorLine = static_cast<size_t>(doc->getLines().toPosition(*offset, PositionEncoding::UTF8).line);
  std::vector<Token> tokens;
  size_t name = 0;
  const tazu::OpDeclaration *decl = nullptr;
  for (size_t line = cursorLine + 1; line-- > 0 && cursorLine - line < kSignatureLines && !decl;) {
    std::vector<Token> before;
    forEachToken(lineText(*doc, line), [&](const Token &token) {
      if (spanOf(*doc, token).begin < *offset) before.push_back(token);
    });
    tokens.insert(tokens.begin(), before.begin(), before.end());
    for (size_t i = before.size(); i-- > 0 && !decl;)
      if ((decl = declarationOf(before[i]))) name = i;
    // Above a line that is not all operands, no operand list goes on.
    if (!decl && !std::all_of(before.begin(), before.end(), [](const Token &t) {
          return t.isAny(Token::percent_identifier, Token::comma, Token::error);
        }))
      return nullptr;
  }
  if (!decl || decl->operands.empty() || spanOf(*doc, tokens[name]).end >= *offset) return nullptr;
  // The operands follow the name (or, in the generic form, its `(`).
  size_t i = name + 1;
  const bool generic = tokens[name].is(Token::string);
  if (generic && (i >= tokens.size() || tokens[i++].isNot(Token::l_paren))) return nullptr;
  uint32_t commas = 0;
  for (; i < tokens.size(); ++i) {
    if (tokens[i].is(Token::comma)) ++commas;
    else if (!tokens[i].isAny(Token::percent_identifier, Token::error)) return nullptr;
  }

  std::string label = str(decl->name);
  json parameters = json::array();
  for (const tazu::OperandDeclaration &operand : decl->operands) {
    label += parameters.empty() ? (generic ? "(" : " ") : ", ";
    size_t start = label.size();
    label += (operand.optional ? "[%" : "%") + str(operand.name) + (operand.optional ? "]" : "");
    parameters.push_back({{"label", {start, label.size()}},
                          {"documentation",
                           {{"kind", "markdown"},
                            {"value", "`" + str(operand.name) + "`: " + str(operand.constraint) +
                                          (operand.optional ? " (optional)" : "")}}}});
  }
  if (generic) label += ")";
  uint32_t active = std::min<uint32_t>(commas, static_cast<uint32_t>(decl->operands.size() - 1));
  return {{"signatures",
           {{{"label", label},
             {"documentation", {{"kind", "markdown"}, {"value", str(decl->summary)}}},
             {"parameters", parameters}}}},
          {"activeSignature", 0},
          {"activeParameter", active}};
}

} // namespace omta::lsp::features
