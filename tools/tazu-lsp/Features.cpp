// SPDX-License-Identifier: Apache-2.0
// The dispatch of the features, and those that follow values and symbols
// through the text: document highlight, rename and workspace symbols.
#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <memory>

#include "FeatureSupport.h"

namespace omta::lsp {

using nlohmann::json;
using namespace features;

namespace features {

// Both ends go through the same conversion, so a start past its line's end is pulled back just as
// an end is.
std::optional<Span> Request::span(const Document &doc, const char *name) const {
  const TextLines &lines = doc.getLines();
  const PositionEncoding encoding = server.positionEncoding();
  auto offsetOf = [&](const json &position) -> std::optional<size_t> {
    Position at = toPosition(position);
    if (std::optional<size_t> offset = lines.toOffset(at, encoding)) return offset;
    // Only a column that is too large is forgiven. A negative number or a line past the last still
    // gives nothing, and the sign is checked before the cast, which would turn -1 into a huge line
    // number.
    if (at.line < 0 || at.character < 0 || static_cast<size_t>(at.line) >= lines.numLines()) return std::nullopt;
    if (static_cast<size_t>(at.line) + 1 < lines.numLines())
      return lines.lineStart(static_cast<size_t>(at.line) + 1) - 1;
    return doc.getText().size();
  };
  const json &range = field(params, name);
  std::optional<size_t> begin = offsetOf(field(range, "start")), end = offsetOf(field(range, "end"));
  // Equal ends are accepted, so a bare cursor gives an empty span rather than nothing.
  if (!begin || !end || *begin > *end) return std::nullopt;
  return Span{*begin, *end};
}

// The view must point into the document's own text: spanOf finds offsets by subtracting the text's
// start from a token's, which means nothing for a copy. Callers pass a line that toPosition gave.
std::string_view lineText(const Document &doc, size_t line) {
  const TextLines &lines = doc.getLines();
  std::string_view text = doc.getText();
  size_t begin = lines.lineStart(line);
  size_t end = line + 1 < lines.numLines() ? lines.lineStart(line + 1) : text.size();
  while (end > begin && (text[end - 1] == '\n' || text[end - 1] == '\r')) --end;
  return text.substr(begin, end - begin);
}

// Lexes just the line that holds `offset`, so the cost follows that line and not the document. The
// encoding makes no difference, as only the line number is used.
std::optional<Token> tokenAt(const Document &doc, size_t offset) {
  size_t line = static_cast<size_t>(doc.getLines().toPosition(offset, PositionEncoding::UTF8).line);
  std::optional<Token> found;
  forEachToken(lineText(doc, line), [&](const Token &token) {
    // The first match is kept. forEachToken cannot be stopped early, so the rest of the line is
    // lexed and ignored.
    if (!found && spanOf(doc, token).contains(offset)) found = token;
  });
  return found;
}

// Tries each value's definition before its uses and stops at the first value mentioned at
// `offset`. The entry and group pointers lead into the part's index, so the result must not
// outlive it.
std::optional<NamedValue> valueAt(const Document &doc, size_t offset) {
  std::optional<Document::IndexedPart> part = doc.getIndexedPartAt(offset);
  if (!part) return std::nullopt;
  for (const SourceIndex::ValueEntry &entry : part->index->getValues()) {
    std::optional<Span> at;
    if (Span def = part->toSpan(entry.definition); def.contains(offset)) at = def;
    for (SourceIndex::Range use : entry.uses)
      if (Span span = part->toSpan(use); !at && span.contains(offset)) at = span;
    if (!at) continue;
    NamedValue named{*part, &entry, {}, *at};
    // The results of `%x:2` are separate entries whose definitions start at the same offset, which
    // is how they are recognised. The entry found matches itself too, so the group is never empty.
    for (const SourceIndex::ValueEntry &other : part->index->getValues())
      if (other.definition.begin == entry.definition.begin) named.group.push_back(&other);
    return named;
  }
  return std::nullopt;
}

// Compares whole names of tokens, so `@foo` does not match `@foobar`. `within` must lie in the
// text and not end before it begins, or the length would wrap around.
std::vector<Span> symbolMentions(const Document &doc, Span within, std::string_view name) {
  std::vector<Span> spans;
  forEachToken(std::string_view(doc.getText()).substr(within.begin, within.end - within.begin),
               [&](const Token &token) {
                 if (token.is(Token::at_identifier) && token.getSymbolName() == name)
                   spans.push_back(spanOf(doc, token));
               });
  return spans;
}

} // namespace features

namespace {

std::string textOf(const Document &doc, Span span) { return doc.getText().substr(span.begin, span.end - span.begin); }

// The symbol (`@name`) at `offset`: the token and the name.
std::optional<std::pair<Span, std::string>> symbolAt(const Document &doc, size_t offset) {
  std::optional<Token> token = tokenAt(doc, offset);
  if (!token || token->isNot(Token::at_identifier)) return std::nullopt;
  return std::make_pair(spanOf(doc, *token), token->getSymbolName());
}

// Whether `text` is exactly one token of `kind` (a value without a result
// number, for values).
bool isSingleToken(const std::string &text, Token::Kind kind) {
  Lexer lexer(text);
  Token token = lexer.lexToken();
  // For "%a b" the first token is `%a`, 2 characters of 4, so the name is refused. Comparing sizes
  // rules out anything before or after the token.
  if (token.isNot(kind) || token.getSpelling().size() != text.size()) return false;
  return kind != Token::percent_identifier || !token.hasResultNumber();
}

json highlight(const Request &request) {
  const Document *doc = request.document();
  json list = json::array();
  std::optional<size_t> offset = doc ? request.offset(*doc) : std::nullopt;
  if (!offset) return list;
  // These are the protocol's own DocumentHighlightKind numbers and go to the client as they stand,
  // so they must not be renumbered.
  enum Kind { Text = 1, Read = 2, Write = 3 };
  auto add = [&](Span span, Kind kind) { list.push_back({{"range", request.range(*doc, span)}, {"kind", kind}}); };
  if (std::optional<NamedValue> value = valueAt(*doc, *offset)) {
    add(value->part.toSpan(value->entry->definition), Write);
    for (SourceIndex::Range use : value->entry->uses) add(value->part.toSpan(use), Read);
    return list;
  }
  if (auto symbol = symbolAt(*doc, *offset)) {
    std::optional<Span> definition = doc->definition(*offset);
    // The mentions in the `// -----` part, which is one input of its own.
    for (Span part : doc->getPartSpans()) {
      // Both bounds are inclusive, so an offset at the very end of a part still belongs to it. The
      // break below keeps a shared boundary from listing the mentions of two parts.
      if (*offset < part.begin || *offset > part.end) continue;
      for (Span mention : symbolMentions(*doc, part, symbol->second))
        add(mention, definition && definition->begin == mention.begin ? Write : Text);
      break;
    }
  }
  return list;
}

// Looks for a value first and a symbol second, as rename does, so both settle on the same name.
// The placeholder keeps its leading `%` or `@`; the rename functions add that character when the
// new name lacks it.
json prepareRename(const Request &request) {
  const Document *doc = request.document();
  std::optional<size_t> offset = doc ? request.offset(*doc) : std::nullopt;
  if (!offset) return nullptr;
  std::optional<Span> span;
  if (std::optional<NamedValue> value = valueAt(*doc, *offset)) span = value->at;
  else if (auto symbol = symbolAt(*doc, *offset)) span = symbol->first;
  if (!span) return nullptr; // only values, block arguments and symbols have names to change
  return {{"range", request.range(*doc, *span)}, {"placeholder", textOf(*doc, *span)}};
}

// The operation that defines `value`: its result's owner, or the operation
// around its block.
Operation *definerOf(Value value) {
  if (auto result = vorn::dyn_cast<OpResult>(value)) return result.getOwner();
  if (auto argument = vorn::dyn_cast<BlockArgument>(value)) return argument.getOwner()->getParentOp();
  return nullptr;
}

// The operation whose region holds what defines `value`, below the part's
// module: the function a value of a function belongs to. Null for a value
// the module's own region defines, which every function may see.
Operation *scopeOf(Value value, Operation *module) {
  Operation *op = definerOf(value);
  if (!op || op == module) return nullptr;
  // For a value computed in a loop within a function, the climb goes from its operation to the
  // loop to the function and stops there, because the function's parent is the module.
  Operation *root = op;
  while (root->getParentOp() && root->getParentOp() != module) root = root->getParentOp();
  // A function's own argument also ends with root equal to op, but it is seen only inside that
  // function. The test for OpResult tells the two apart.
  if (root == op && vorn::isa<OpResult>(value)) return nullptr; // a result in the module's region
  return root;
}

// The walk starts at the defining operation itself, so a function encloses its own arguments as
// well as what is nested in it.
bool encloses(Operation *outer, Value value) {
  for (Operation *op = definerOf(value); op; op = op->getParentOp())
    if (op == outer) return true;
  return false;
}

json renameValue(const Request &request, const Document &doc, const NamedValue &value, std::string newName) {
  if (newName.empty() || newName[0] != '%') newName = "%" + newName;
  if (!isSingleToken(newName, Token::percent_identifier)) throw RequestFailed{"'" + newName + "' is not a value name"};
  const std::string oldName = textOf(doc, value.part.toSpan(value.entry->definition));
  // The new name must not meet another value's in the scope the old one is
  // seen in: its function, or the whole part for what the module defines.
  Operation *scope = scopeOf(value.entry->value, value.part.module);
  for (const SourceIndex::ValueEntry &other : value.part.index->getValues()) {
    // Giving a value the name it already has is let through, as it would otherwise clash with
    // itself.
    if (textOf(doc, value.part.toSpan(other.definition)) != newName || newName == oldName) continue;
    Operation *otherScope = scopeOf(other.value, value.part.module);
    // `%a` of one function may become `%b` while another function has a `%b`, since neither sees
    // the other. If either value belongs to the module's region, the clash counts throughout the
    // part.
    if (!scope || !otherScope || encloses(scope, other.value))
      throw RequestFailed{"'" + newName + "' is already the name of a value" +
                          (scope && otherScope ? " in this function" : "")};
  }
  std::vector<Span> spans;
  for (const SourceIndex::ValueEntry *entry : value.group) {
    spans.push_back(value.part.toSpan(entry->definition));
    for (SourceIndex::Range use : entry->uses) spans.push_back(value.part.toSpan(use));
  }
  // The entries of a group bring the same definition span once each, and two edits of one place
  // would overlap. std::unique drops only neighbours, so the sort must come first.
  std::sort(spans.begin(), spans.end(), [](Span a, Span b) { return a.begin < b.begin; });
  spans.erase(std::unique(spans.begin(), spans.end(), [](Span a, Span b) { return a.begin == b.begin; }), spans.end());
  json edits = json::array();
  for (Span span : spans) {
    // Every mention is the name as written; anything else is left alone
    // rather than overwritten.
    if (textOf(doc, span) != oldName) continue;
    edits.push_back({{"range", request.range(doc, span)}, {"newText", newName}});
  }
  return {{"changes", {{request.uri(), edits}}}};
}

// Works on the whole document, across its `// -----` parts, where highlight keeps to one. The
// clash check is as wide, so a name used in another part is refused too.
json renameSymbol(const Request &request, const Document &doc, const std::string &oldName, std::string newName) {
  if (newName.empty() || newName[0] != '@') newName = "@" + newName;
  if (!isSingleToken(newName, Token::at_identifier)) throw RequestFailed{"'" + newName + "' is not a symbol name"};
  // The name is read back through the lexer so that it has the same form as the names
  // symbolMentions compares.
  Lexer lexer(newName);
  const std::string bare = lexer.lexToken().getSymbolName();
  const Span whole{0, doc.getText().size()};
  if (bare != oldName && !symbolMentions(doc, whole, bare).empty())
    throw RequestFailed{"'" + newName + "' is already the name of a symbol in this document"};
  json edits = json::array();
  for (Span mention : symbolMentions(doc, whole, oldName))
    edits.push_back({{"range", request.range(doc, mention)}, {"newText", newName}});
  return {{"changes", {{request.uri(), edits}}}};
}

json rename(const Request &request) {
  const Document *doc = request.document();
  std::string newName = stringField(request.params, "newName");
  std::optional<size_t> offset = doc ? request.offset(*doc) : std::nullopt;
  if (offset) {
    if (std::optional<NamedValue> value = valueAt(*doc, *offset))
      return renameValue(request, *doc, *value, std::move(newName));
    if (auto symbol = symbolAt(*doc, *offset)) return renameSymbol(request, *doc, symbol->second, std::move(newName));
  }
  // Also reached when the document is not open or the position lies outside its text.
  throw RequestFailed{"only a value, a block argument or a symbol can be renamed"};
}

// Whether the characters of `query` appear in `name` in order, ignoring case:
// what editors filter symbols by.
bool matchesQuery(std::string_view name, std::string_view query) {
  // Counts the characters of the query matched so far. For "@matmul" and "mml" it goes to 1 at the
  // first m, 2 at the second and 3 at the l, a match. An empty query matches every name.
  size_t at = 0;
  for (char c : name)
    if (at < query.size() &&
        std::tolower(static_cast<unsigned char>(c)) == std::tolower(static_cast<unsigned char>(query[at])))
      ++at;
  return at == query.size();
}

json workspaceSymbols(const Request &request) {
  std::string query = request.params.is_object() && request.params.contains("query")
                          ? stringField(request.params, "query")
                          : std::string();
  json list = json::array();
  request.server.forEachDocument([&](const std::string &uri, const Document &doc) {
    // A std::function, because the lambda calls itself for the children. `container` is the
    // nearest enclosing symbol with an `@` name; a symbol without one is not listed but hands its
    // container on.
    std::function<void(const Document::Symbol &, const std::string &)> visit = [&](const Document::Symbol &symbol,
                                                                                   const std::string &container) {
      bool named = !symbol.name.empty() && symbol.name[0] == '@';
      if (named && matchesQuery(symbol.name, query)) {
        json entry = {{"name", symbol.name},
                      {"kind", symbol.kind},
                      {"location", {{"uri", uri}, {"range", request.range(doc, symbol.selection)}}}};
        if (!container.empty()) entry["containerName"] = container;
        list.push_back(std::move(entry));
      }
      for (const Document::Symbol &child : symbol.children) visit(child, named ? symbol.name : container);
    };
    request.server.checkCancelled();
    for (const Document::Symbol &symbol : doc.symbols()) visit(symbol, "");
  });
  return list;
}

// The edits that turn `before` into `after`: one, of what lies between
// their common beginning and end.
json tokenEdits(const std::vector<uint32_t> &before, const std::vector<uint32_t> &after) {
  // From [1,2,3,4] to [1,9,3,4] the prefix is 1 and the suffix 2, which gives start 1, deleteCount
  // 1 and data [9]. The positions count integers of the encoding, not tokens.
  size_t prefix = 0;
  while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix]) ++prefix;
  size_t suffix = 0;
  // The suffix may not reach into the prefix. From [5,5] to [5] the prefix takes the only 5 of
  // `after`, so the suffix stays 0 and one integer is deleted; otherwise the same 5 would be
  // counted twice.
  while (suffix < before.size() - prefix && suffix < after.size() - prefix &&
         before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
    ++suffix;
  if (prefix == before.size() && prefix == after.size()) return json::array();
  json data(std::vector<uint32_t>(after.begin() + static_cast<std::ptrdiff_t>(prefix),
                                  after.end() - static_cast<std::ptrdiff_t>(suffix)));
  return json::array({{{"start", prefix}, {"deleteCount", before.size() - prefix - suffix}, {"data", data}}});
}

// Carries no resultId and leaves SentTokens alone, so a range request does not change what the
// next delta is taken against.
json semanticTokensRange(const Request &request) {
  const Document *doc = request.document();
  std::optional<Span> range = doc ? request.span(*doc, "range") : std::nullopt;
  if (!range) return {{"data", json::array()}};
  return {{"data", encodeSemanticTokens(request, *doc, range)}};
}

// The semantic tokens last sent for each document.
class SentTokens {
public:
  json answer(const Request &request, bool delta) {
    // What was sent for documents since closed is no longer asked about.
    std::erase_if(sent, [&](const auto &entry) { return !request.server.document(entry.first); });
    const Document *doc = request.document();
    if (!doc) return {{"data", json::array()}};
    // Encoded before the stored entry is touched, so an exception here leaves the document's last
    // sent tokens as they were.
    std::vector<uint32_t> data = encodeSemanticTokens(request, *doc);
    Tokens &last = sent[request.uri()];
    json result = {{"resultId", std::to_string(++nextResultId)}};
    // Edits make sense only to a client that holds exactly the stored tokens. A first request, or
    // one naming an older id, gets the full data instead, even when it asked for a delta.
    if (delta && !last.resultId.empty() && stringField(request.params, "previousResultId") == last.resultId)
      result["edits"] = tokenEdits(last.data, data);
    else result["data"] = data;
    // Must come last: tokenEdits reads the old data, and `data` is moved away here. Full and delta
    // answers both replace the entry, so the next delta builds on whichever was sent last.
    last = {result["resultId"].get<std::string>(), std::move(data)};
    return result;
  }

private:
  struct Tokens {
    std::string resultId;
    std::vector<uint32_t> data;
  };
  std::map<std::string, Tokens> sent;
  // One counter serves every document and never goes back, so an id from before a document was
  // closed cannot match one given after it is reopened.
  uint64_t nextResultId = 0;
};

} // namespace

void registerFeatures(LanguageServer &server) {
  using Answer = json (*)(const Request &);
  // Takes plain functions without state. The handlers keep a reference to `server`, which must
  // therefore outlive them.
  auto add = [&](const char *method, Answer answer, json capabilities) {
    server.addRequest(
        method,
        [&server, answer](const json &params) {
          return answer(Request{server, params});
        },
        capabilities);
  };
  add("textDocument/codeAction", codeAction, {{"codeActionProvider", {{"codeActionKinds", {"quickfix"}}}}});
  add("textDocument/prepareRename", prepareRename, {{"renameProvider", {{"prepareProvider", true}}}});
  // Announces nothing itself, as the renameProvider capability is given with prepareRename above.
  add("textDocument/rename", rename, nullptr);
  add("textDocument/documentHighlight", highlight, {{"documentHighlightProvider", true}});
  add("textDocument/foldingRange", foldingRange, {{"foldingRangeProvider", true}});
  add("textDocument/signatureHelp", signatureHelp,
      {{"signatureHelpProvider", {{"triggerCharacters", {" ", ",", "("}}, {"retriggerCharacters", {","}}}}});
  add("workspace/symbol", workspaceSymbols, {{"workspaceSymbolProvider", true}});
  // This capability also announces the full and delta requests, which are registered below without
  // one.
  add("textDocument/semanticTokens/range", semanticTokensRange,
      {{"semanticTokensProvider", {{"legend", semanticTokensLegend()}, {"full", {{"delta", true}}}, {"range", true}}}});
  // Both handlers must share one object, or a delta would not find what the full request sent.
  // Their captured pointers keep it alive after this function returns.
  auto sent = std::make_shared<SentTokens>();
  server.addRequest("textDocument/semanticTokens/full", [&server, sent](const json &params) {
    return sent->answer(Request{server, params}, false);
  });
  server.addRequest("textDocument/semanticTokens/full/delta", [&server, sent](const json &params) {
    return sent->answer(Request{server, params}, true);
  });
}

} // namespace omta::lsp
