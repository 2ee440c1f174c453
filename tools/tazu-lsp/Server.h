// SPDX-License-Identifier: Apache-2.0
// The Tazu language server: JSON-RPC 2.0 requests and notifications of the
// Language Server Protocol, over documents analysed by parsing and
// verifying them. The transport is the caller's: it hands the server message
// bodies and sends what the server gives back.
//
// Messages are handled one at a time, in the order they came. A program
// reads on one thread and hands each body to receive(), while run() handles
// the queue on another; `$/cancelRequest` takes effect as soon as it is
// received, so a cancelled request never waits for the ones before it.
// handleBody() does both on the calling thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "Document.h"
#include "Transport.h"

namespace omta::lsp {

// JSON-RPC and LSP error codes.
enum ErrorCode {
  kParseError = -32700,
  kInvalidRequest = -32600,
  kMethodNotFound = -32601,
  kInvalidParams = -32602,
  kInternalError = -32603,
  kServerNotInitialized = -32002,
  kRequestCancelled = -32800,
  kRequestFailed = -32803,
};

// Thrown by a handler for parameters of the wrong shape: the request is
// answered with kInvalidParams and this message.
struct InvalidParams {
  std::string message;
};

// Thrown by a handler for a well-formed request that cannot be carried out
// (a rename to a name that is taken): kRequestFailed and this message.
struct RequestFailed {
  std::string message;
};

// Thrown by checkCancelled() in a handler whose request the client cancelled.
struct RequestCancelled {};

// Reading parameters: each throws InvalidParams when the field is missing or
// of another kind.
const nlohmann::json &field(const nlohmann::json &object, const char *name);
std::string stringField(const nlohmann::json &object, const char *name);
// A `{line, character}` object.
Position toPosition(const nlohmann::json &position);

class LanguageServer {
public:
  // `send` writes one message (a response or a notification) to the client;
  // it is called by one thread at a time.
  explicit LanguageServer(std::function<void(const nlohmann::json &)> send);

  // Handles one message body now; bad JSON or a bad request gets an error
  // response, never an exception.
  void handleBody(const std::string &body);
  // Reports a transport fault (a malformed header) as a parse error.
  void reportTransportError(const std::string &message);
  // Handles every complete message `reader` holds (and reports its faults),
  // until it holds no more or `exit` came.
  void handleAvailable(MessageReader &reader);

  // For a reading thread: queues one message body for run(). Thread-safe.
  void receive(const std::string &body);
  // For a reading thread: no more input; run() returns once the queue is done.
  void close();
  // Handles queued messages until `exit` or close().
  void run();

  // After `exit`: the process ends with exitStatus() (0 after `shutdown`).
  bool hasExited() const { return exited; }
  int exitStatus() const { return shutDown ? 0 : 1; }

  //===-- For request handlers ----------------------------------------------===//

  // A request handler returns the result of its request or throws
  // InvalidParams. `capabilities` is merged into what `initialize` answers.
  using Handler = std::function<nlohmann::json(const nlohmann::json &params)>;
  void addRequest(std::string method, Handler handler, const nlohmann::json &capabilities = nullptr);

  // Throws RequestCancelled when the client has cancelled the request being
  // handled; long handlers call it now and then.
  void checkCancelled() const;

  // The open document `uri`, or null.
  const Document *document(const std::string &uri) const;
  // Calls `each(uri, document)` for every open document, in the order of
  // their URIs.
  void forEachDocument(const std::function<void(const std::string &, const Document &)> &each) const;
  // The document and the offset a text-document position request names, or
  // null when either is unknown or outside the text.
  const Document *documentAt(const nlohmann::json &params, size_t &offset) const;
  PositionEncoding positionEncoding() const { return encoding; }
  nlohmann::json toRange(const Document &doc, Span span) const;
  nlohmann::json toLocation(const std::string &uri, const Document &doc, Span span) const;

private:
  struct Pending {
    nlohmann::json message;
    std::shared_ptr<std::atomic<bool>> cancelled;
  };
  struct OpenDocument {
    std::unique_ptr<Document> doc;
    std::optional<int64_t> version;
  };

  void emit(const nlohmann::json &message);
  void respondError(const nlohmann::json &id, int code, const std::string &message);
  // Checks a message's shape and queues it, or answers it at once (a fault,
  // a cancellation).
  void accept(nlohmann::json message);
  void cancel(const nlohmann::json &id);
  // Handles what is queued now, on the calling thread.
  void drain();
  void handleMessage(Pending &pending);
  void handleNotification(const std::string &method, const nlohmann::json &params);
  void publishDiagnostics(const std::string &uri);
  // Whether the next queued message changes `uri` again (so that analysing
  // it now would be wasted).
  bool anotherChangeQueued(const std::string &uri);

  nlohmann::json initialize(const nlohmann::json &params);
  nlohmann::json hover(const nlohmann::json &params);
  nlohmann::json definition(const nlohmann::json &params);
  nlohmann::json references(const nlohmann::json &params);
  nlohmann::json documentSymbol(const nlohmann::json &params);
  nlohmann::json completion(const nlohmann::json &params);

  std::function<void(const nlohmann::json &)> send;
  std::mutex sendMutex;

  std::map<std::string, Handler, std::less<>> handlers;
  nlohmann::json capabilities = nlohmann::json::object();

  // The queue, shared with the reading thread.
  std::mutex queueMutex;
  std::condition_variable queueChanged;
  std::deque<Pending> queue;
  nlohmann::json runningId;
  std::shared_ptr<std::atomic<bool>> runningCancelled;
  bool closed = false;

  // The handler's view of the request it is answering.
  const std::atomic<bool> *currentCancelled = nullptr;

  std::map<std::string, OpenDocument, std::less<>> documents;
  PositionEncoding encoding = PositionEncoding::UTF16;
  bool initialized = false, shutDown = false;
  std::atomic<bool> exited = false;
};

} // namespace omta::lsp
