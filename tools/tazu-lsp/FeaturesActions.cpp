// SPDX-License-Identifier: Apache-2.0
// Quick fixes for the diagnostics of a range: the nearest legal tile
// configuration for a 2D block operation the verifier refuses (what
// `tazu-opt --explain` names), and the nearest known name for an unknown
// operation, attribute or enumeration keyword.
#include <algorithm>
#include <regex>

#include "FeatureSupport.h"
#include "tazu/AttrDeclarations.h"
#include "tazu/TileRules.h"
#include "vorn/EditDistance.h"

namespace omta::lsp::features {

using nlohmann::json;

namespace {

std::string str(vorn::StringRef s) { return std::string(s.data(), s.size()); }

struct TextEdit {
  Span span;
  std::string text;
};

struct QuickFix {
  std::string title;
  std::vector<TextEdit> edits;
};

// An entry `key = value` of a dictionary: where its value is.
struct DictionaryEntry {
  std::string key;
  Span value;
};

// The entries of the properties dictionary (`<{ ... }>`) that follows the
// operation name ending at `from`, and the span of its closing `}`; nothing
// when the operation has none.
std::optional<std::pair<std::vector<DictionaryEntry>, Span>> propertiesAfter(const Document &doc, size_t from,
                                                                             Span part) {
  std::optional<std::pair<std::vector<DictionaryEntry>, Span>> found;
  int depth = 0; // of (), [] and {} since the name
  Token previous;
  std::optional<DictionaryEntry> entry;
  bool done = false, inside = false;
  forEachToken(std::string_view(doc.getText()).substr(from, part.end - from), [&](const Token &token) {
    if (done) return;
    if (!inside) {
      // The dictionary is the first `<{` before the operation's `:` or its
      // region.
      if (token.is(Token::l_brace) && previous.is(Token::less) && previous.getEnd() == token.getSpelling().data()) {
        inside = true;
        found.emplace();
      } else if (depth == 0 && token.isAny(Token::colon, Token::l_brace, Token::r_brace)) {
        done = true;
      }
      if (token.isAny(Token::l_paren, Token::l_square)) ++depth;
      if (token.isAny(Token::r_paren, Token::r_square)) --depth;
      previous = token;
      return;
    }
    bool closes = token.isAny(Token::r_brace, Token::r_paren, Token::r_square, Token::greater);
    if (depth == 0 && (token.is(Token::comma) || token.is(Token::r_brace))) {
      if (entry && entry->value.end > entry->value.begin) found->first.push_back(*entry);
      entry.reset();
      if (token.is(Token::r_brace)) {
        found->second = spanOf(doc, token);
        done = true;
      }
    } else if (depth == 0 && token.is(Token::equal) && previous.is(Token::bare_identifier) && !entry) {
      entry = DictionaryEntry{str(previous.getSpelling()), {0, 0}};
    } else if (entry) {
      Span span = spanOf(doc, token);
      if (entry->value.end == 0) entry->value.begin = span.begin;
      entry->value.end = span.end;
    }
    if (token.isAny(Token::l_brace, Token::l_paren, Token::l_square, Token::less)) ++depth;
    if (closes) --depth;
    previous = token;
  });
  if (found && found->second.end == 0) return std::nullopt; // unclosed
  return found;
}

// The fix of a verifier error of a 2D block operation: its properties
// rewritten to the nearest legal configuration.
std::optional<QuickFix> tileFix(const Document &doc, const DocumentDiagnostic &diag) {
  std::optional<Document::IndexedPart> part = doc.getIndexedPartAt(diag.span.begin);
  if (!part) return std::nullopt;
  for (const SourceIndex::OperationEntry &entry : part->index->getOperations()) {
    std::optional<tazu::TileConfig> config = tazu::getTileConfig(entry.op);
    if (!config || part->offsetOf(entry.op->getLoc()) != diag.span.begin) continue;
    std::vector<tazu::TileViolation> broken = tazu::checkTileConfig(*config, /*firstOnly=*/true);
    if (broken.empty() || !vorn::StringRef(diag.message).ends_with(broken.front().message)) continue;
    tazu::TileConfig nearest = tazu::getNearestLegalTileConfig(*config);
    if (nearest == *config) return std::nullopt; // only the surface constants are at fault
    auto properties = propertiesAfter(doc, part->toSpan(entry.name).end, part->span);
    if (!properties) return std::nullopt;
    auto integer = [](uint32_t value) { return std::to_string(value) + " : i32"; };
    auto boolean = [](bool value) { return std::string(value ? "true" : "false"); };
    const bool load = config->op == tazu::TileOp::Load, store = config->op == tazu::TileOp::Store;
    // Each field the nearest configuration changes, with its value as written
    // and whether the operation has the property.
    struct Field {
      const char *key;
      bool changed, applies; // applies: the operation has the property
      std::string text;
    };
    const Field fields[] = {
        {"elem_size_in_bits", nearest.elemSizeInBits != config->elemSizeInBits, true, integer(nearest.elemSizeInBits)},
        {"tile_width", nearest.tileWidth != config->tileWidth, true, integer(nearest.tileWidth)},
        {"tile_height", nearest.tileHeight != config->tileHeight, true, integer(nearest.tileHeight)},
        {"v_blocks", nearest.vBlocks != config->vBlocks, !store, integer(nearest.vBlocks)},
        {"transpose", nearest.transpose != config->transpose, load, boolean(nearest.transpose)},
        {"pack_register", nearest.packRegister != config->packRegister, load, boolean(nearest.packRegister)},
    };
    QuickFix fix;
    std::string changes;
    for (const Field &field : fields) {
      if (!field.changed || !field.applies) continue;
      changes += (changes.empty() ? "" : ", ") + std::string(field.key) + " = " + field.text;
      auto written = std::find_if(properties->first.begin(), properties->first.end(),
                                  [&](const DictionaryEntry &e) { return e.key == field.key; });
      // The fields are required properties, so each is written; where one
      // is not (the generic form's attribute dictionary), no edit is offered.
      if (written == properties->first.end()) return std::nullopt;
      fix.edits.push_back({written->value, field.text});
    }
    if (fix.edits.empty()) return std::nullopt;
    std::sort(fix.edits.begin(), fix.edits.end(),
              [](const TextEdit &a, const TextEdit &b) { return a.span.begin < b.span.begin; });
    fix.title = "Change to the nearest legal configuration: " + changes;
    return fix;
  }
  return std::nullopt;
}

QuickFix rename(std::string_view title, Span span, std::string text) {
  return {"Change to '" + std::string(title) + "'", {{span, std::move(text)}}};
}

// The fix of an unknown name: the parser's suggestion for an operation (its
// "did you mean" note), the nearest declared attribute or keyword for an
// attribute.
std::optional<QuickFix> nameFix(const Document &doc, const DocumentDiagnostic &diag) {
  std::optional<Token> token = tokenAt(doc, diag.span.begin);
  if (!token) return std::nullopt;
  const Span span = spanOf(doc, *token);
  static const std::regex didYouMean("did you mean '([^']+)'\\?");
  for (const DocumentDiagnostic::Note &note : diag.notes) {
    std::smatch match;
    if (!std::regex_match(note.message, match, didYouMean)) continue;
    std::string name = match[1];
    if (token->is(Token::string)) return rename(name, span, "\"" + name + "\"");
    if (token->is(Token::bare_identifier)) return rename(name, span, name);
  }
  // `#dialect.mnemonic` of no attribute.
  if (token->is(Token::hash_identifier)) {
    vorn::StringRef name = token->getSpelling().drop_front();
    std::vector<vorn::StringRef> names;
    for (const tazu::AttrDeclaration &attr : tazu::getAttrDeclarations()) names.push_back(attr.name);
    if (tazu::lookupAttrDeclaration(name) || !name.starts_with("tazu.")) return std::nullopt;
    if (std::optional<vorn::StringRef> best = vorn::findNearestName(name, names))
      return rename("#" + str(*best), span, "#" + str(*best));
    return std::nullopt;
  }
  // A keyword of no case, inside the `<...>` of an attribute of an
  // enumeration.
  if (!token->isAny(Token::bare_identifier, Token::string)) return std::nullopt;
  size_t line = static_cast<size_t>(doc.getLines().toPosition(span.begin, PositionEncoding::UTF8).line);
  const tazu::AttrDeclaration *attr = nullptr;
  Token previous;
  forEachToken(lineText(doc, line), [&](const Token &t) {
    if (spanOf(doc, t).begin >= span.begin) return;
    if (previous.is(Token::hash_identifier) && t.is(Token::less))
      attr = tazu::lookupAttrDeclaration(previous.getSpelling().drop_front());
    previous = t;
  });
  const tazu::EnumDeclaration *e = attr ? tazu::lookupEnumDeclaration(attr->enumeration) : nullptr;
  if (!e || !previous.is(Token::less)) return std::nullopt;
  std::string written = token->is(Token::string) ? token->getStringValue() : str(token->getSpelling());
  std::vector<vorn::StringRef> keywords;
  for (const tazu::EnumCaseDeclaration &c : e->cases) {
    if (c.keyword == vorn::StringRef(written)) return std::nullopt;
    keywords.push_back(c.keyword);
  }
  if (std::optional<vorn::StringRef> best = vorn::findNearestName(written, keywords))
    return rename(str(*best), span, str(*best));
  return std::nullopt;
}

bool overlaps(Span a, Span b) { return a.begin <= b.end && b.begin <= a.end; }

} // namespace

json codeAction(const Request &request) {
  json actions = json::array();
  const Document *doc = request.document();
  if (!doc) return actions;
  std::optional<Span> range = request.span(*doc, "range");
  if (!range) return actions;
  const json context = request.params.value("context", json::object());
  if (context.is_object() && context.contains("only") && context.at("only").is_array()) {
    const json &only = context.at("only");
    if (std::none_of(only.begin(), only.end(), [](const json &kind) { return kind == "quickfix"; })) return actions;
  }
  // The client's copy of a diagnostic goes with the fix of it.
  auto sameDiagnostic = [&](const DocumentDiagnostic &diag) {
    json same = json::array();
    if (context.is_object() && context.contains("diagnostics") && context.at("diagnostics").is_array())
      for (const json &sent : context.at("diagnostics"))
        if (sent.is_object() && sent.value("message", json()) == diag.message &&
            sent.value("range", json()) == request.range(*doc, diag.span))
          same.push_back(sent);
    return same;
  };
  for (const DocumentDiagnostic &diag : doc->getDiagnostics()) {
    if (diag.severity != 1 || !overlaps(diag.span, *range)) continue;
    std::optional<QuickFix> fix = tileFix(*doc, diag);
    if (!fix) fix = nameFix(*doc, diag);
    if (!fix) continue;
    json edits = json::array();
    for (const TextEdit &edit : fix->edits)
      edits.push_back({{"range", request.range(*doc, edit.span)}, {"newText", edit.text}});
    json action = {{"title", fix->title},
                   {"kind", "quickfix"},
                   {"isPreferred", true},
                   {"edit", {{"changes", {{request.uri(), edits}}}}}};
    if (json same = sameDiagnostic(diag); !same.empty()) action["diagnostics"] = same;
    actions.push_back(std::move(action));
  }
  return actions;
}

} // namespace omta::lsp::features
