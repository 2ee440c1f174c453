// SPDX-License-Identifier: Apache-2.0
// The Tazu language server: JSON-RPC 2.0 requests and notifications of the
// Language Server Protocol, over documents analysed by parsing and
// verifying them. The transport is the caller's: it hands the server message
// bodies and sends what the server gives back.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "Document.h"
#include "Transport.h"

namespace omta::lsp {

class LanguageServer {
public:
  // `send` writes one message (a response or a notification) to the client.
  explicit LanguageServer(std::function<void(const nlohmann::json &)> send) : send(std::move(send)) {}

  // Handles one message body; bad JSON or a bad request gets an error
  // response, never an exception.
  void handleBody(const std::string &body);
  // Reports a transport fault (a malformed header) as a parse error.
  void reportTransportError(const std::string &message);
  // Handles every complete message `reader` holds (and reports its faults),
  // until it holds no more or `exit` came.
  void handleAvailable(MessageReader &reader);

  // After `exit`: the process ends with exitStatus() (0 after `shutdown`).
  bool hasExited() const { return exited; }
  int exitStatus() const { return shutDown ? 0 : 1; }

private:
  void handleMessage(const nlohmann::json &message);
  nlohmann::json handleRequest(const std::string &method, const nlohmann::json &params);
  void handleNotification(const std::string &method, const nlohmann::json &params);
  void publishDiagnostics(const std::string &uri);
  void respondError(const nlohmann::json &id, int code, const std::string &message);

  nlohmann::json initialize(const nlohmann::json &params);
  nlohmann::json hover(const nlohmann::json &params);
  nlohmann::json definition(const nlohmann::json &params);
  nlohmann::json references(const nlohmann::json &params);
  nlohmann::json documentSymbol(const nlohmann::json &params);
  nlohmann::json completion(const nlohmann::json &params);

  // The document and the offset a text-document position request names, or
  // null when either is unknown or outside the text.
  const Document *documentAt(const nlohmann::json &params, size_t &offset) const;
  nlohmann::json toRange(const Document &doc, Span span) const;
  nlohmann::json toLocation(const std::string &uri, const Document &doc, Span span) const;

  std::function<void(const nlohmann::json &)> send;
  std::map<std::string, std::unique_ptr<Document>> documents;
  PositionEncoding encoding = PositionEncoding::UTF16;
  bool initialized = false, shutDown = false, exited = false;
};

// JSON-RPC and LSP error codes.
enum ErrorCode {
  kParseError = -32700,
  kInvalidRequest = -32600,
  kMethodNotFound = -32601,
  kInvalidParams = -32602,
  kInternalError = -32603,
  kServerNotInitialized = -32002,
};

} // namespace omta::lsp
