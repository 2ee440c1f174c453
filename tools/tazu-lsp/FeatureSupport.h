// SPDX-License-Identifier: Apache-2.0
// What the feature handlers (Features*.cpp) share: the request they answer,
// the tokens of a stretch of text, and the value or symbol at a position.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Server.h"
#include "omta/Parser/Lexer.h"

namespace omta::lsp::features {

// One request: its parameters and the server it came to.
struct Request {
  LanguageServer &server;
  const nlohmann::json &params;

  std::string uri() const { return stringField(field(params, "textDocument"), "uri"); }
  // The document the request names; null when it is not open.
  const Document *document() const { return server.document(uri()); }
  // The offset of the request's "position" in `doc`; nothing outside it.
  std::optional<size_t> offset(const Document &doc) const {
    return doc.getLines().toOffset(toPosition(field(params, "position")), server.positionEncoding());
  }
  // The span the request's member `name` (an LSP range) names; nothing when
  // it lies outside the text or ends before it starts. An end past its
  // line's end means the line's end, as clients select whole lines so.
  std::optional<Span> span(const Document &doc, const char *name) const;
  nlohmann::json range(const Document &doc, Span span) const { return server.toRange(doc, span); }
};

// Calls `each(token)` for each token of `text` (which lies in the document's
// text), errors included: the lexer goes on after the faulty character.
template <typename Each> void forEachToken(std::string_view text, Each &&each) {
  Lexer lexer(vorn::StringRef(text.data(), text.size()));
  for (Token token = lexer.lexToken(); token.isNot(Token::eof); token = lexer.lexToken()) each(token);
}

// The span of `token` in the document's text.
inline Span spanOf(const Document &doc, const Token &token) {
  size_t begin = static_cast<size_t>(token.getSpelling().data() - doc.getText().data());
  return {begin, begin + token.getSpelling().size()};
}

// The text of line `line`, without its line break.
std::string_view lineText(const Document &doc, size_t line);
// The token of the document that contains `offset`, if any (comments and
// blanks hold none).
std::optional<Token> tokenAt(const Document &doc, size_t offset);

// A value named in the text: its index entry, and the entries of every value
// its name defines (a result group `%x:2` is one name for several values).
struct NamedValue {
  Document::IndexedPart part;
  const SourceIndex::ValueEntry *entry;
  std::vector<const SourceIndex::ValueEntry *> group;
  Span at; // the mention at the position asked about
};
std::optional<NamedValue> valueAt(const Document &doc, size_t offset);

// Every `@name` of the symbol `name` within `within`.
std::vector<Span> symbolMentions(const Document &doc, Span within, std::string_view name);

// The answers of the feature families.
nlohmann::json codeAction(const Request &request);
nlohmann::json signatureHelp(const Request &request);
nlohmann::json foldingRange(const Request &request);
// The encoded semantic tokens of `doc` (of the lines of `range` when given).
std::vector<uint32_t> encodeSemanticTokens(const Request &request, const Document &doc,
                                           std::optional<Span> range = std::nullopt);
// The legend the encoding uses.
nlohmann::json semanticTokensLegend();

} // namespace omta::lsp::features
