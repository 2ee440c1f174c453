// SPDX-License-Identifier: Apache-2.0
#include "Server.h"

#include "tazu/Version.h"

namespace omta::lsp {

using nlohmann::json;

namespace {

// A request's parameters of the wrong shape.
struct InvalidParams {
  std::string message;
};

const json &field(const json &object, const char *name) {
  if (!object.is_object() || !object.contains(name)) throw InvalidParams{std::string("missing '") + name + "'"};
  return object.at(name);
}

std::string stringField(const json &object, const char *name) {
  const json &value = field(object, name);
  if (!value.is_string()) throw InvalidParams{std::string("'") + name + "' must be a string"};
  return value.get<std::string>();
}

Position positionOf(const json &params) {
  const json &position = field(params, "position");
  const json &line = field(position, "line"), &character = field(position, "character");
  if (!line.is_number_integer() || !character.is_number_integer())
    throw InvalidParams{"a position's line and character must be integers"};
  return {line.get<int64_t>(), character.get<int64_t>()};
}

} // namespace

void LanguageServer::respondError(const json &id, int code, const std::string &message) {
  send({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

void LanguageServer::reportTransportError(const std::string &message) { respondError(nullptr, kParseError, message); }

void LanguageServer::handleAvailable(MessageReader &reader) {
  std::string error;
  while (!hasExited()) {
    std::optional<std::string> body = reader.next(error);
    if (!error.empty()) reportTransportError(error);
    if (body) handleBody(*body);
    else if (error.empty()) return;
  }
}

void LanguageServer::handleBody(const std::string &body) {
  json message = json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (message.is_discarded()) return respondError(nullptr, kParseError, "the message is not valid JSON");
  handleMessage(message);
}

void LanguageServer::handleMessage(const json &message) {
  if (message.is_array()) {
    // A batch: each member on its own.
    if (message.empty()) return respondError(nullptr, kInvalidRequest, "an empty batch");
    for (const json &member : message) handleMessage(member);
    return;
  }
  json id = message.is_object() && message.contains("id") ? message.at("id") : json();
  bool validId = id.is_null() || id.is_string() || id.is_number_integer();
  if (!message.is_object() || !message.contains("method") || !message.at("method").is_string() || !validId)
    return respondError(validId ? id : json(), kInvalidRequest, "not a JSON-RPC request or notification");
  const std::string method = message.at("method").get<std::string>();
  const json params = message.value("params", json::object());
  const bool isRequest = message.contains("id");

  if (!isRequest) {
    if (method == "exit") {
      exited = true;
      return;
    }
    // Before initialize, notifications are dropped.
    if (initialized) handleNotification(method, params);
    return;
  }
  if (!initialized && method != "initialize")
    return respondError(id, kServerNotInitialized, "the server has not been initialized");
  if (shutDown) return respondError(id, kInvalidRequest, "the server has been shut down");
  try {
    json result = handleRequest(method, params);
    if (result.is_discarded()) return respondError(id, kMethodNotFound, "unknown method '" + method + "'");
    send({{"jsonrpc", "2.0"}, {"id", id}, {"result", result}});
  } catch (const InvalidParams &error) {
    respondError(id, kInvalidParams, error.message);
  } catch (const json::exception &error) {
    respondError(id, kInvalidParams, error.what());
  }
}

json LanguageServer::handleRequest(const std::string &method, const json &params) {
  if (method == "initialize") {
    if (initialized) throw InvalidParams{"the server is already initialized"};
    return initialize(params);
  }
  if (method == "shutdown") {
    shutDown = true;
    return nullptr;
  }
  if (method == "textDocument/hover") return hover(params);
  if (method == "textDocument/definition") return definition(params);
  if (method == "textDocument/references") return references(params);
  if (method == "textDocument/documentSymbol") return documentSymbol(params);
  if (method == "textDocument/completion") return completion(params);
  return json(json::value_t::discarded);
}

void LanguageServer::handleNotification(const std::string &method, const json &params) {
  try {
    if (method == "textDocument/didOpen") {
      const json &doc = field(params, "textDocument");
      std::string uri = stringField(doc, "uri");
      documents[uri] = std::make_unique<Document>(stringField(doc, "text"));
      publishDiagnostics(uri);
    } else if (method == "textDocument/didChange") {
      std::string uri = stringField(field(params, "textDocument"), "uri");
      const json &changes = field(params, "contentChanges");
      auto it = documents.find(uri);
      if (it == documents.end() || !changes.is_array()) return;
      std::string text = it->second->getText();
      for (const json &change : changes) {
        std::string newText = stringField(change, "text");
        if (!change.contains("range")) {
          text = std::move(newText);
          continue;
        }
        // An incremental edit, should a client send one anyway.
        TextLines lines(text);
        const json &range = change.at("range");
        auto begin = lines.toOffset(positionOf({{"position", field(range, "start")}}), encoding);
        auto end = lines.toOffset(positionOf({{"position", field(range, "end")}}), encoding);
        if (!begin || !end || *begin > *end) return;
        text.replace(*begin, *end - *begin, newText);
      }
      it->second = std::make_unique<Document>(std::move(text));
      publishDiagnostics(uri);
    } else if (method == "textDocument/didClose") {
      std::string uri = stringField(field(params, "textDocument"), "uri");
      if (documents.erase(uri))
        send({{"jsonrpc", "2.0"},
              {"method", "textDocument/publishDiagnostics"},
              {"params", {{"uri", uri}, {"diagnostics", json::array()}}}});
    }
    // Other notifications ("initialized", "$/..." and the rest) need nothing.
  } catch (const InvalidParams &) {
    // A notification has no response to carry the error.
  } catch (const json::exception &) {}
}

json LanguageServer::initialize(const json &params) {
  encoding = PositionEncoding::UTF16;
  if (params.is_object() && params.contains("capabilities")) {
    const json &general = params.at("capabilities").value("general", json::object());
    const json offered = general.is_object() ? general.value("positionEncodings", json::array()) : json::array();
    if (offered.is_array())
      for (const json &name : offered)
        if (name == "utf-8") encoding = PositionEncoding::UTF8;
  }
  initialized = true;
  return {
      {"capabilities",
       {{"positionEncoding", encoding == PositionEncoding::UTF8 ? "utf-8" : "utf-16"},
        {"textDocumentSync", {{"openClose", true}, {"change", 1}}},
        {"hoverProvider", true},
        {"definitionProvider", true},
        {"referencesProvider", true},
        {"documentSymbolProvider", true},
        {"completionProvider", {{"triggerCharacters", {".", "<", "{", ",", "#"}}}}}},
      {"serverInfo", {{"name", "tazu-lsp"}, {"version", omta::tazu::kVersionString}}},
  };
}

void LanguageServer::publishDiagnostics(const std::string &uri) {
  const Document &doc = *documents.at(uri);
  json list = json::array();
  for (const DocumentDiagnostic &diag : doc.getDiagnostics()) {
    json entry = {
        {"range", toRange(doc, diag.span)}, {"severity", diag.severity}, {"source", "tazu"}, {"message", diag.message}};
    if (!diag.notes.empty()) {
      json related = json::array();
      for (const DocumentDiagnostic::Note &note : diag.notes)
        related.push_back({{"location", toLocation(uri, doc, note.span)}, {"message", note.message}});
      entry["relatedInformation"] = related;
    }
    list.push_back(entry);
  }
  send({{"jsonrpc", "2.0"},
        {"method", "textDocument/publishDiagnostics"},
        {"params", {{"uri", uri}, {"diagnostics", list}}}});
}

const Document *LanguageServer::documentAt(const json &params, size_t &offset) const {
  std::string uri = stringField(field(params, "textDocument"), "uri");
  Position position = positionOf(params);
  auto it = documents.find(uri);
  if (it == documents.end()) return nullptr;
  std::optional<size_t> at = it->second->getLines().toOffset(position, encoding);
  if (!at) return nullptr;
  offset = *at;
  return it->second.get();
}

json LanguageServer::toRange(const Document &doc, Span span) const {
  Position start = doc.getLines().toPosition(span.begin, encoding);
  Position end = doc.getLines().toPosition(span.end, encoding);
  return {{"start", {{"line", start.line}, {"character", start.character}}},
          {"end", {{"line", end.line}, {"character", end.character}}}};
}

json LanguageServer::toLocation(const std::string &uri, const Document &doc, Span span) const {
  return {{"uri", uri}, {"range", toRange(doc, span)}};
}

json LanguageServer::hover(const json &params) {
  size_t offset = 0;
  const Document *doc = documentAt(params, offset);
  if (!doc) return nullptr;
  std::optional<std::string> text = doc->hover(offset);
  if (!text) return nullptr;
  return {{"contents", {{"kind", "markdown"}, {"value", *text}}}};
}

json LanguageServer::definition(const json &params) {
  size_t offset = 0;
  const Document *doc = documentAt(params, offset);
  if (!doc) return nullptr;
  std::optional<Span> span = doc->definition(offset);
  if (!span) return nullptr;
  return toLocation(stringField(field(params, "textDocument"), "uri"), *doc, *span);
}

json LanguageServer::references(const json &params) {
  size_t offset = 0;
  const Document *doc = documentAt(params, offset);
  json list = json::array();
  if (!doc) return list;
  bool includeDeclaration = true;
  if (params.contains("context") && params.at("context").is_object())
    includeDeclaration = params.at("context").value("includeDeclaration", true);
  std::string uri = stringField(field(params, "textDocument"), "uri");
  for (Span span : doc->references(offset, includeDeclaration)) list.push_back(toLocation(uri, *doc, span));
  return list;
}

json LanguageServer::documentSymbol(const json &params) {
  std::string uri = stringField(field(params, "textDocument"), "uri");
  json list = json::array();
  auto it = documents.find(uri);
  if (it == documents.end()) return list;
  const Document &doc = *it->second;
  std::function<json(const Document::Symbol &)> toJson = [&](const Document::Symbol &symbol) {
    json children = json::array();
    for (const Document::Symbol &child : symbol.children) children.push_back(toJson(child));
    json entry = {{"name", symbol.name},
                  {"kind", symbol.kind},
                  {"range", toRange(doc, symbol.range)},
                  {"selectionRange", toRange(doc, symbol.selection)},
                  {"children", children}};
    if (!symbol.detail.empty()) entry["detail"] = symbol.detail;
    return entry;
  };
  for (const Document::Symbol &symbol : doc.symbols()) list.push_back(toJson(symbol));
  return list;
}

json LanguageServer::completion(const json &params) {
  size_t offset = 0;
  const Document *doc = documentAt(params, offset);
  json items = json::array();
  if (!doc) return items;
  Span replace;
  for (const CompletionCandidate &candidate : doc->complete(offset, replace)) {
    json item = {{"label", candidate.label},
                 {"kind", candidate.kind},
                 {"textEdit", {{"range", toRange(*doc, replace)}, {"newText", candidate.label}}}};
    if (!candidate.detail.empty()) item["detail"] = candidate.detail;
    items.push_back(item);
  }
  return items;
}

} // namespace omta::lsp
