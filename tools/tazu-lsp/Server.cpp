// SPDX-License-Identifier: Apache-2.0
#include "Server.h"

#include "Features.h"
#include "tazu/Version.h"

namespace omta::lsp {

using nlohmann::json;

// The result refers into `object`, so it lasts only as long as that value does. A member that is
// present but null is returned like any other; the callers check the type themselves.
const json &field(const json &object, const char *name) {
  if (!object.is_object() || !object.contains(name)) throw InvalidParams{std::string("missing '") + name + "'"};
  return object.at(name);
}

std::string stringField(const json &object, const char *name) {
  const json &value = field(object, name);
  if (!value.is_string()) throw InvalidParams{std::string("'") + name + "' must be a string"};
  return value.get<std::string>();
}

// Only the types are checked here: a float such as 1.0 is refused, while a negative number passes
// through to whoever converts the position.
Position toPosition(const json &position) {
  const json &line = field(position, "line"), &character = field(position, "character");
  if (!line.is_number_integer() || !character.is_number_integer())
    throw InvalidParams{"a position's line and character must be integers"};
  return {line.get<int64_t>(), character.get<int64_t>()};
}

namespace {

// An id JSON-RPC allows: a request's (a string or an integer), or null.
bool isValidId(const json &id) { return id.is_null() || id.is_string() || id.is_number_integer(); }

// Merges `extra` into `into`, object members recursively (capabilities are
// a few levels deep at most).
void mergeInto(json &into, const json &extra) {
  // A request added without capabilities hands over something that is not an object, and then
  // nothing changes.
  if (!extra.is_object()) return;
  for (const auto &[key, value] : extra.items()) {
    // Only two objects are merged; any other clash is won by the later value, arrays included.
    // Merging {"a":{"y":2}} into {"a":{"x":1}} keeps both x and y, while {"a":true} would replace
    // the inner object.
    if (value.is_object() && into.contains(key) && into[key].is_object()) mergeInto(into[key], value);
    else into[key] = value;
  }
}

} // namespace

// Each handler captures `this`, so the server must stay at one address for as long as its handlers
// can be called.
LanguageServer::LanguageServer(std::function<void(const json &)> send) : send(std::move(send)) {
  // The flag is set while this request is being answered, after handleMessage has tested it, so
  // the shutdown itself gets its null result and only later requests are refused. The "exit"
  // notification still gets through.
  addRequest("shutdown", [this](const json &) {
    shutDown = true;
    return json(nullptr);
  });
  addRequest("textDocument/hover", [this](const json &params) { return hover(params); }, {{"hoverProvider", true}});
  addRequest("textDocument/definition", [this](const json &params) { return definition(params); },
             {{"definitionProvider", true}});
  addRequest("textDocument/references", [this](const json &params) { return references(params); },
             {{"referencesProvider", true}});
  addRequest("textDocument/documentSymbol", [this](const json &params) { return documentSymbol(params); },
             {{"documentSymbolProvider", true}});
  addRequest("textDocument/completion", [this](const json &params) { return completion(params); },
             {{"completionProvider", {{"triggerCharacters", {".", "<", "{", ",", "#"}}}}});
  // Comes after the built-in requests, so a feature that registers one of the same methods
  // replaces its handler, and its capabilities are merged over those already there.
  registerFeatures(*this);
}

// Must run before "initialize" is answered, as the answer takes a copy of the merged capabilities.
// The handler table is read without a lock, so it must not change while another thread handles
// messages.
void LanguageServer::addRequest(std::string method, Handler handler, const json &extra) {
  handlers[std::move(method)] = std::move(handler);
  mergeInto(capabilities, extra);
}

//===-- Messages in, responses out --------------------------------------------===//

void LanguageServer::emit(const json &message) {
  // Responses can come from the thread that receives (refusals, cancelled requests) as well as
  // from the one that runs the handlers. Sending under the lock lets one message finish before the
  // next begins.
  std::lock_guard lock(sendMutex);
  send(message);
}

void LanguageServer::respondError(const json &id, int code, const std::string &message) {
  emit({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

void LanguageServer::reportTransportError(const std::string &message) { respondError(nullptr, kParseError, message); }

// An error without a body is reported and the loop goes on, so one bad message does not stop those
// behind it. Neither a body nor an error ends the loop.
void LanguageServer::handleAvailable(MessageReader &reader) {
  std::string error;
  while (!hasExited()) {
    std::optional<std::string> body = reader.next(error);
    if (!error.empty()) reportTransportError(error);
    if (body) handleBody(*body);
    else if (error.empty()) return;
  }
}

// The way in for a single thread: the message is queued and the queue emptied before returning.
// With a thread of its own in run(), the reading side calls receive() alone. A whole batch is
// queued before anything runs, so in a batch of request 5 followed by a cancel of 5, the request
// is taken out again and answered as cancelled without running.
void LanguageServer::handleBody(const std::string &body) {
  if (hasExited()) return;
  receive(body);
  drain();
}

void LanguageServer::receive(const std::string &body) {
  // With exceptions off, bad JSON comes back as a discarded value. Its id cannot be known, hence
  // the null id in the response.
  json message = json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (message.is_discarded()) return respondError(nullptr, kParseError, "the message is not valid JSON");
  if (!message.is_array()) return accept(std::move(message));
  // A batch: each member on its own. The protocol nests no further, and a
  // member that is itself a batch is refused, not entered, so that no depth
  // of brackets costs more than its bytes.
  if (message.empty()) return respondError(nullptr, kInvalidRequest, "an empty batch");
  // Members are accepted one by one and their responses go out as separate messages, not gathered
  // into an array.
  for (json &member : message) {
    if (member.is_array()) respondError(nullptr, kInvalidRequest, "a batch inside a batch");
    else accept(std::move(member));
  }
}

void LanguageServer::accept(json message) {
  // Points into `message`, so it may be used only until the message is moved into the queue. No
  // "id" at all means a notification; an "id" of null still counts as a request.
  const json *id = message.is_object() && message.contains("id") ? &message.at("id") : nullptr;
  bool validId = !id || isValidId(*id);
  // What passes here is an object with a string "method", which the queue's readers rely on when
  // they call at("method") unchecked. The refusal repeats the id if it is a valid one: {"id":7} is
  // answered with id 7, {"id":1.5,"method":"x"} with null.
  if (!message.is_object() || !message.contains("method") || !message.at("method").is_string() || !validId)
    return respondError(validId && id ? *id : json(), kInvalidRequest, "not a JSON-RPC request or notification");
  // Acted on at once and not queued: in the queue it would wait behind the very request it is
  // meant to stop.
  if (!id && message.at("method") == "$/cancelRequest") {
    const json *params = message.contains("params") ? &message.at("params") : nullptr;
    if (params && params->is_object() && params->contains("id")) cancel(params->at("id"));
    return;
  }
  {
    std::lock_guard lock(queueMutex);
    // Each message gets a cancel flag of its own, shared so that cancel() can set it from another
    // thread while the handler runs.
    queue.push_back({std::move(message), std::make_shared<std::atomic<bool>>(false)});
  }
  queueChanged.notify_one();
}

// Looks first among the waiting requests, then at the running one. An id that matches neither,
// such as one already answered, is ignored without a response.
void LanguageServer::cancel(const json &id) {
  if (id.is_null() || !isValidId(id)) return;
  bool queued = false;
  {
    std::lock_guard lock(queueMutex);
    for (auto it = queue.begin(); it != queue.end(); ++it) {
      // Notifications have no id and so cannot be taken out. The comparison is by JSON value: the
      // number 1 does not match the string "1".
      if (it->message.contains("id") && it->message.at("id") == id) {
        queue.erase(it);
        queued = true;
        break;
      }
    }
    // handleMessage sets the id and the flag together under this same lock, so the flag found here
    // belongs to the id it is compared with.
    if (!queued && runningCancelled && runningId == id) runningCancelled->store(true);
  }
  // A queued request is answered at once; a running one when its handler
  // returns or gives up.
  if (queued) respondError(id, kRequestCancelled, "the request was cancelled");
}

void LanguageServer::close() {
  {
    // Set under the lock so that run() cannot test the condition, miss the change and then sleep
    // through the notification.
    std::lock_guard lock(queueMutex);
    closed = true;
  }
  queueChanged.notify_all();
}

// Handles messages one at a time in order of arrival until the queue is empty or "exit" has been
// handled; what stands behind an "exit" is left alone.
void LanguageServer::drain() {
  while (!hasExited()) {
    Pending next;
    {
      // The lock covers only the removal. handleMessage takes the same mutex itself, and other
      // threads must be able to queue and cancel while a handler runs.
      std::lock_guard lock(queueMutex);
      if (queue.empty()) return;
      next = std::move(queue.front());
      queue.pop_front();
    }
    handleMessage(next);
  }
}

void LanguageServer::run() {
  while (!hasExited()) {
    {
      std::unique_lock lock(queueMutex);
      queueChanged.wait(lock, [&] { return !queue.empty() || closed; });
      // An empty queue after the wait means close() was called. Messages queued before the close
      // are still handled, since the wait also ends for a queue that is not empty.
      if (queue.empty()) return;
    }
    drain();
  }
}

// Only the front of the queue counts, the message to be handled next. With changes 1 and 2, a
// hover and change 3 queued for one document, change 1 skips its diagnostics, while change 2
// publishes because the hover comes next, and so does change 3 at the end. Thus no request is
// answered between a skipped change and the one that follows it.
bool LanguageServer::anotherChangeQueued(const std::string &uri) {
  std::lock_guard lock(queueMutex);
  if (queue.empty()) return false;
  const json &next = queue.front().message;
  if (next.contains("id") || next.at("method") != "textDocument/didChange") return false;
  const json *params = next.contains("params") ? &next.at("params") : nullptr;
  if (!params || !params->is_object() || !params->contains("textDocument")) return false;
  const json &doc = params->at("textDocument");
  return doc.is_object() && doc.contains("uri") && doc.at("uri") == uri;
}

// Long handlers call this in their loops; the exception unwinds to handleMessage, which sends the
// response. Outside a request the pointer is null and nothing happens. Relaxed order is enough, as
// the flag guards no other data.
void LanguageServer::checkCancelled() const {
  if (currentCancelled && currentCancelled->load(std::memory_order_relaxed)) throw RequestCancelled{};
}

void LanguageServer::handleMessage(Pending &pending) {
  const json &message = pending.message;
  const std::string method = message.at("method").get<std::string>();
  // A message without "params" is handled as if it had an empty object, so a handler that needs a
  // member reports it as missing.
  static const json noParams = json::object();
  const json &params = message.contains("params") ? message.at("params") : noParams;

  if (!message.contains("id")) {
    // Tested ahead of the `initialized` check, so a client can end the server without having
    // initialized it.
    if (method == "exit") {
      exited = true;
      return;
    }
    // Before initialize, notifications are dropped.
    if (initialized) handleNotification(method, params);
    return;
  }
  const json id = message.at("id");
  if (!initialized && method != "initialize")
    return respondError(id, kServerNotInitialized, "the server has not been initialized");
  if (shutDown) return respondError(id, kInvalidRequest, "the server has been shut down");
  auto handler = handlers.find(method);
  // "initialize" has no entry in the table, so `handler` may be the end iterator for it; the
  // branch below does not use it in that case.
  if (method != "initialize" && handler == handlers.end())
    return respondError(id, kMethodNotFound, "unknown method '" + method + "'");

  {
    std::lock_guard lock(queueMutex);
    runningId = id;
    runningCancelled = pending.cancelled;
  }
  // A plain pointer for the handler's own thread, read without the lock. `pending` holds a share
  // of the flag until this call returns, and the pointer is cleared before that.
  currentCancelled = pending.cancelled.get();
  std::optional<json> result;
  int code = 0;
  std::string error;
  try {
    if (method == "initialize") {
      if (initialized) throw InvalidParams{"the server is already initialized"};
      result = initialize(params);
    } else {
      result = handler->second(params);
    }
    // A cancel that arrived during the handler's work counts even if the handler did not notice:
    // the finished result is dropped and the error sent.
    checkCancelled();
  } catch (const InvalidParams &fault) {
    code = kInvalidParams, error = fault.message;
  } catch (const RequestFailed &fault) {
    code = kRequestFailed, error = fault.message;
  } catch (const RequestCancelled &) {
    // The order of the handlers below matters: json::exception derives from std::exception, so it
    // must be caught first for badly typed parameters to be reported as invalid and not as an
    // internal error.
    code = kRequestCancelled, error = "the request was cancelled";
  } catch (const json::exception &fault) {
    code = kInvalidParams, error = fault.what();
  } catch (const std::exception &fault) {
    code = kInternalError, error = fault.what();
  }
  currentCancelled = nullptr;
  {
    std::lock_guard lock(queueMutex);
    // Forgotten before the response is sent, so a late cancel for this id finds nothing to mark.
    runningId = nullptr;
    runningCancelled.reset();
  }
  if (code) return respondError(id, code, error);
  emit({{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(*result)}});
}

void LanguageServer::handleNotification(const std::string &method, const json &params) {
  try {
    if (method == "textDocument/didOpen") {
      const json &doc = field(params, "textDocument");
      std::string uri = stringField(doc, "uri");
      // The text is read before the entry is made: a didOpen without one
      // leaves no document behind.
      auto opened = std::make_unique<Document>(stringField(doc, "text"));
      // Opening a URI that is already open replaces its text, and the version is reset so that the
      // old number is not published with the new text.
      OpenDocument &open = documents[uri];
      open.doc = std::move(opened);
      open.version.reset();
      if (doc.contains("version") && doc.at("version").is_number_integer()) open.version = doc.at("version");
      publishDiagnostics(uri);
    } else if (method == "textDocument/didChange") {
      const json &doc = field(params, "textDocument");
      std::string uri = stringField(doc, "uri");
      const json &changes = field(params, "contentChanges");
      auto it = documents.find(uri);
      if (it == documents.end() || !changes.is_array()) return;
      OpenDocument &open = it->second;
      if (doc.contains("version") && doc.at("version").is_number_integer()) open.version = doc.at("version");
      // The changes are all read before the first is applied: a malformed one throws out of this
      // loop with the text untouched.
      std::vector<TextChange> edits;
      for (const json &change : changes) {
        TextChange &edit = edits.emplace_back();
        edit.text = stringField(change, "text");
        // Without a "range" the edit's range stays unset, and its text stands for the whole
        // document.
        if (change.contains("range")) {
          const json &range = change.at("range");
          edit.range = {toPosition(field(range, "start")), toPosition(field(range, "end"))};
        }
      }
      // A range outside the text leaves the edits up to it applied, as the
      // client cannot be told; the next full text puts things right.
      (void)open.doc->change(edits, encoding);
      // While typing, changes come faster than a large document is
      // analysed: the last of a run publishes for all of them.
      if (anotherChangeQueued(uri)) return;
      publishDiagnostics(uri);
    } else if (method == "textDocument/didClose") {
      std::string uri = stringField(field(params, "textDocument"), "uri");
      // The empty list clears the diagnostics the client still shows. For a URI that was not open
      // nothing is sent.
      if (documents.erase(uri))
        emit({{"jsonrpc", "2.0"},
              {"method", "textDocument/publishDiagnostics"},
              {"params", {{"uri", uri}, {"diagnostics", json::array()}}}});
    }
    // Other notifications ("initialized", "$/..." and the rest) need nothing.
  } catch (const InvalidParams &) {
    // A notification has no response to carry the error.
  } catch (const json::exception &) {}
}

json LanguageServer::initialize(const json &params) {
  // UTF-16 is the protocol's default and holds unless the client lists "utf-8", at whatever place
  // in its list. A second "initialize" is refused, so the choice stands for the whole session.
  encoding = PositionEncoding::UTF16;
  if (params.is_object() && params.contains("capabilities") && params.at("capabilities").is_object()) {
    const json &client = params.at("capabilities");
    const json *general = client.contains("general") ? &client.at("general") : nullptr;
    if (general && general->is_object() && general->contains("positionEncodings") &&
        general->at("positionEncodings").is_array())
      for (const json &name : general->at("positionEncodings"))
        if (name == "utf-8") encoding = PositionEncoding::UTF8;
  }
  initialized = true;
  json answer = capabilities;
  answer["positionEncoding"] = encoding == PositionEncoding::UTF8 ? "utf-8" : "utf-16";
  // Changes come as the edited ranges (2), not the whole text.
  answer["textDocumentSync"] = {{"openClose", true}, {"change", 2}};
  return {
      {"capabilities", answer},
      {"serverInfo", {{"name", "tazu-lsp"}, {"version", omta::tazu::kVersionString}}},
  };
}

// The URI must be open, as at() throws otherwise; both callers have just found or made the entry.
// The text is analysed anew here, before the diagnostics are read.
void LanguageServer::publishDiagnostics(const std::string &uri) {
  const OpenDocument &open = documents.at(uri);
  Document &doc = *open.doc;
  doc.analyse();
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
  json params = {{"uri", uri}, {"diagnostics", list}};
  // Tells the client which state of the text the ranges refer to; left out if the client gave no
  // integer version.
  if (open.version) params["version"] = *open.version;
  emit({{"jsonrpc", "2.0"}, {"method", "textDocument/publishDiagnostics"}, {"params", params}});
}

//===-- Positions -------------------------------------------------------------===//

const Document *LanguageServer::document(const std::string &uri) const {
  // The pointer is good until the document is closed or opened again, as the entry owns it.
  auto it = documents.find(uri);
  return it == documents.end() ? nullptr : it->second.doc.get();
}

void LanguageServer::forEachDocument(const std::function<void(const std::string &, const Document &)> &each) const {
  for (const auto &[uri, open] : documents) each(uri, *open.doc);
}

// Null means either that the document is not open or that the position lies outside its text, and
// `offset` is then left as it was. Malformed parameters throw instead. The callers answer null
// with an empty result, not an error.
const Document *LanguageServer::documentAt(const json &params, size_t &offset) const {
  std::string uri = stringField(field(params, "textDocument"), "uri");
  Position position = toPosition(field(params, "position"));
  const Document *doc = document(uri);
  if (!doc) return nullptr;
  std::optional<size_t> at = doc->getLines().toOffset(position, encoding);
  if (!at) return nullptr;
  offset = *at;
  return doc;
}

// Turns byte offsets into the agreed units: a token after "é " at the start of a line begins at
// byte 3, which is character 3 in UTF-8 but 2 in UTF-16.
json LanguageServer::toRange(const Document &doc, Span span) const {
  Position start = doc.getLines().toPosition(span.begin, encoding);
  Position end = doc.getLines().toPosition(span.end, encoding);
  return {{"start", {{"line", start.line}, {"character", start.character}}},
          {"end", {{"line", end.line}, {"character", end.character}}}};
}

json LanguageServer::toLocation(const std::string &uri, const Document &doc, Span span) const {
  return {{"uri", uri}, {"range", toRange(doc, span)}};
}

//===-- Requests --------------------------------------------------------------===//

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
  // Without a context the declaration is included. A value of the wrong type makes value() throw a
  // json::exception, which is answered as invalid parameters.
  if (params.contains("context") && params.at("context").is_object())
    includeDeclaration = params.at("context").value("includeDeclaration", true);
  std::string uri = stringField(field(params, "textDocument"), "uri");
  for (Span span : doc->references(offset, includeDeclaration)) {
    checkCancelled();
    list.push_back(toLocation(uri, *doc, span));
  }
  return list;
}

json LanguageServer::documentSymbol(const json &params) {
  std::string uri = stringField(field(params, "textDocument"), "uri");
  json list = json::array();
  const Document *doc = document(uri);
  if (!doc) return list;
  // Symbols nest as deep as the IR does: built with a stack of the entries
  // still open, not by recursion.
  struct Open {
    // `next` is the index of the child to visit next; once it reaches the number of children, the
    // entry is complete. For a root A with children B and C, B is pushed, finished and added to A,
    // then C likewise, and only then does A go into the list.
    const Document::Symbol *symbol;
    json entry;
    size_t next = 0;
  };
  auto entryOf = [&](const Document::Symbol &symbol) {
    checkCancelled();
    json entry = {{"name", symbol.name},
                  {"kind", symbol.kind},
                  {"range", toRange(*doc, symbol.range)},
                  {"selectionRange", toRange(*doc, symbol.selection)},
                  {"children", json::array()}};
    if (!symbol.detail.empty()) entry["detail"] = symbol.detail;
    return entry;
  };
  for (const Document::Symbol &root : doc->symbols()) {
    std::vector<Open> stack;
    stack.push_back({&root, entryOf(root)});
    while (true) {
      Open &top = stack.back();
      if (top.next < top.symbol->children.size()) {
        // The index moves on before the push, because push_back may reallocate the stack and leave
        // `top` dangling. `child` lives in the symbol tree, not in the stack, so it stays valid.
        const Document::Symbol &child = top.symbol->children[top.next++];
        stack.push_back({&child, entryOf(child)});
        continue;
      }
      // Moved out first, as pop_back destroys the entry that `top` refers to.
      json done = std::move(top.entry);
      stack.pop_back();
      if (stack.empty()) {
        list.push_back(std::move(done));
        break;
      }
      stack.back().entry["children"].push_back(std::move(done));
    }
  }
  return list;
}

json LanguageServer::completion(const json &params) {
  size_t offset = 0;
  const Document *doc = documentAt(params, offset);
  json items = json::array();
  if (!doc) return items;
  // Filled in by complete(), which runs once before the loop body, so all candidates replace the
  // same stretch of text.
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
