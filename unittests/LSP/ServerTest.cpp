// SPDX-License-Identifier: Apache-2.0
// The language server's core, driven without a process: the framing of
// headers whose lines end in "\n" or "\r\n", batches, the queue and its
// cancellations, incremental changes and the diagnostics they publish.
#include <gtest/gtest.h>

#include <thread>

#include "Server.h"
#include "Transport.h"

using namespace omta::lsp;
using nlohmann::json;

namespace {

TEST(MessageReaderTest, HeadersEndAtTheFirstEmptyLineWhateverTheLineEnds) {
  // A bare-newline header before a CRLF one must not run into it.
  MessageReader reader;
  std::string error;
  reader.feed("Content-Length: 2\n\n{}" + frameMessage("[1]") + "Content-Length: 3\r\n\n[2]" +
              "Content-Type: x\nContent-Length: 3\n\r\n[3]");
  std::vector<std::string> bodies;
  while (std::optional<std::string> body = reader.next(error)) bodies.push_back(*body);
  EXPECT_EQ(error, "");
  EXPECT_EQ(bodies, (std::vector<std::string>{"{}", "[1]", "[2]", "[3]"}));
}

TEST(MessageReaderTest, AMalformedHeaderIsReportedOnceWhenComplete) {
  MessageReader reader;
  std::string error;
  reader.feed("Content-Length: x\r\nContent-Type: y");
  EXPECT_EQ(reader.next(error), std::nullopt);
  EXPECT_EQ(error, "");
  reader.feed("\r\n\r\n" + frameMessage("{}"));
  EXPECT_EQ(reader.next(error), std::nullopt);
  EXPECT_EQ(error, "malformed Content-Length header");
  EXPECT_EQ(reader.next(error), std::optional<std::string>("{}"));
}

// A server whose messages are collected.
struct Session {
  std::vector<json> sent;
  LanguageServer server{[this](const json &message) { sent.push_back(message); }};

  void send(const json &message) { server.handleBody(message.dump()); }
  json request(const std::string &method, const json &params) {
    send({{"jsonrpc", "2.0"}, {"id", ++lastId}, {"method", method}, {"params", params}});
    return sent.back();
  }
  void notify(const std::string &method, const json &params) {
    send({{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
  }
  void initialize() { request("initialize", {{"capabilities", json::object()}}); }
  void open(const std::string &text, int version = 1) {
    notify(
        "textDocument/didOpen",
        {{"textDocument", {{"uri", "file:///a.omta"}, {"languageId", "omta"}, {"version", version}, {"text", text}}}});
  }
  json position(int line, int character) const {
    return {{"textDocument", {{"uri", "file:///a.omta"}}}, {"position", {{"line", line}, {"character", character}}}};
  }
  int lastId = 0;
};

TEST(ServerTest, ANestedBatchIsRefusedNotEntered) {
  Session s;
  // Deep enough that entering it, or copying it, would exhaust the stack.
  const size_t depth = 100000;
  s.server.handleBody(std::string(depth, '[') + std::string(depth, ']'));
  ASSERT_EQ(s.sent.size(), 1u);
  EXPECT_EQ(s.sent[0]["error"]["code"], kInvalidRequest);
  EXPECT_EQ(s.sent[0]["error"]["message"], "a batch inside a batch");
  // Members beside it are handled (a fault answered as it is seen); an id of
  // the wrong kind is not echoed.
  s.sent.clear();
  s.server.handleBody(R"([[1], {"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": {}},)"
                      R"( {"jsonrpc": "2.0", "id": [[[0]]], "method": "shutdown"}])");
  ASSERT_EQ(s.sent.size(), 3u);
  EXPECT_EQ(s.sent[0]["error"]["message"], "a batch inside a batch");
  EXPECT_EQ(s.sent[1]["error"]["code"], kInvalidRequest);
  EXPECT_TRUE(s.sent[1]["id"].is_null());
  EXPECT_TRUE(s.sent[2].contains("result"));
  // Deep parameters are read, never copied.
  s.sent.clear();
  s.server.handleBody(R"({"jsonrpc": "2.0", "id": 2, "method": "textDocument/hover", "params": {"position": )" +
                      std::string(depth, '[') + std::string(depth, ']') + "}}");
  ASSERT_EQ(s.sent.size(), 1u);
  EXPECT_EQ(s.sent[0]["error"]["code"], kInvalidParams);
}

TEST(ServerTest, CancelledRequestsAnswerWithTheCancellationErrorQueuedOrRunning) {
  Session s;
  s.initialize();
  // A handler that is told, while it runs, that it was cancelled (as the
  // reading thread would tell it) and looks.
  bool ranOn = false;
  s.server.addRequest("test/long", [&](const json &) {
    s.server.receive(R"({"jsonrpc": "2.0", "method": "$/cancelRequest", "params": {"id": "long"}})");
    s.server.checkCancelled();
    ranOn = true;
    return json(1);
  });
  s.sent.clear();
  s.send({{"jsonrpc", "2.0"}, {"id", "long"}, {"method", "test/long"}});
  EXPECT_FALSE(ranOn);
  ASSERT_EQ(s.sent.size(), 1u);
  EXPECT_EQ(s.sent[0], json::parse(R"({"jsonrpc": "2.0", "id": "long",
      "error": {"code": -32800, "message": "the request was cancelled"}})"));

  // Queued requests: the cancelled one is answered at once and leaves the
  // queue; the others are answered in order after it.
  s.sent.clear();
  s.open("%0 = builtin.constant 1 : i32\n");
  s.sent.clear();
  for (int id : {10, 11, 12})
    s.server.receive(
        json{{"jsonrpc", "2.0"}, {"id", id}, {"method", "textDocument/hover"}, {"params", s.position(0, 6)}}.dump());
  s.server.receive(R"({"jsonrpc": "2.0", "method": "$/cancelRequest", "params": {"id": 11}})");
  ASSERT_EQ(s.sent.size(), 1u);
  EXPECT_EQ(s.sent[0]["id"], 11);
  EXPECT_EQ(s.sent[0]["error"]["code"], kRequestCancelled);
  s.server.handleBody(R"({"jsonrpc": "2.0", "method": "$/cancelRequest", "params": {"id": 99}})");
  ASSERT_EQ(s.sent.size(), 3u);
  EXPECT_EQ(s.sent[1]["id"], 10);
  EXPECT_EQ(s.sent[2]["id"], 12);
  EXPECT_TRUE(s.sent[2]["result"]["contents"]["value"].get<std::string>().starts_with("**builtin.constant**"));
}

// As the program runs it: one thread receives while another handles.
TEST(ServerTest, AReadingThreadAndAHandlingThread) {
  std::mutex mutex;
  std::vector<json> sent;
  LanguageServer server([&](const json &message) {
    std::lock_guard lock(mutex);
    sent.push_back(message);
  });
  std::thread handler([&] { server.run(); });
  server.receive(R"({"jsonrpc": "2.0", "id": 0, "method": "initialize", "params": {}})");
  server.receive(json{
      {"jsonrpc", "2.0"},
      {"method", "textDocument/didOpen"},
      {"params",
       {{"textDocument", {{"uri", "file:///a.omta"}, {"version", 1}, {"text", "%0 = builtin.constant 1 : i32\n"}}}}}}
                     .dump());
  for (int id = 1; id <= 50; ++id) {
    server.receive(
        json{{"jsonrpc", "2.0"},
             {"id", id},
             {"method", "textDocument/hover"},
             {"params", {{"textDocument", {{"uri", "file:///a.omta"}}}, {"position", {{"line", 0}, {"character", 6}}}}}}
            .dump());
    if (id % 5 == 0)
      server.receive(json{{"jsonrpc", "2.0"}, {"method", "$/cancelRequest"}, {"params", {{"id", id}}}}.dump());
  }
  server.receive(R"({"jsonrpc": "2.0", "id": 51, "method": "shutdown"})");
  server.receive(R"({"jsonrpc": "2.0", "method": "exit"})");
  handler.join();
  EXPECT_TRUE(server.hasExited());
  EXPECT_EQ(server.exitStatus(), 0);
  // Every request is answered once: with its result, or cancelled.
  std::map<int, int> answers;
  for (const json &message : sent)
    if (message.contains("id")) ++answers[message["id"].get<int>()];
  EXPECT_EQ(answers.size(), 52u);
  for (auto [id, count] : answers) EXPECT_EQ(count, 1) << id;
}

TEST(ServerTest, IncrementalChangesPublishWithTheirVersion) {
  Session s;
  json init = s.request("initialize", {{"capabilities", json::object()}});
  EXPECT_EQ(init["result"]["capabilities"]["textDocumentSync"]["change"], 2);
  s.open("%0 = builtin.constant 1 : i32\n%1 = builtin.constant 2 : i32\n", 4);
  EXPECT_EQ(s.sent.back()["params"]["version"], 4);
  EXPECT_EQ(s.sent.back()["params"]["diagnostics"], json::array());
  // Two edits in one message, the second in the text the first left; the
  // misspelt name gets its did-you-mean as related information.
  s.notify("textDocument/didChange",
           {{"textDocument", {{"uri", "file:///a.omta"}, {"version", 5}}},
            {"contentChanges",
             {{{"range", {{"start", {{"line", 1}, {"character", 5}}}, {"end", {{"line", 1}, {"character", 21}}}}},
               {"text", "tazu.blockload2e"}},
              {{"range", {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", 0}, {"character", 0}}}}},
               {"text", "// top\n"}}}}});
  const json &published = s.sent.back()["params"];
  EXPECT_EQ(published["version"], 5);
  ASSERT_EQ(published["diagnostics"].size(), 1u);
  const json &diag = published["diagnostics"][0];
  EXPECT_EQ(diag["message"], "custom op 'tazu.blockload2e' is unknown");
  EXPECT_EQ(diag["range"]["start"], json::parse(R"({"line": 2, "character": 5})"));
  ASSERT_EQ(diag["relatedInformation"].size(), 1u);
  EXPECT_EQ(diag["relatedInformation"][0]["message"], "did you mean 'tazu.blockload2d'?");
  // A run of queued changes is analysed once, for the last of them.
  s.sent.clear();
  for (int version : {6, 7})
    s.server.receive(json{{"jsonrpc", "2.0"},
                          {"method", "textDocument/didChange"},
                          {"params",
                           {{"textDocument", {{"uri", "file:///a.omta"}, {"version", version}}},
                            {"contentChanges", {{{"text", "%0 = builtin.constant 1 : i32\n"}}}}}}}
                         .dump());
  s.server.handleBody(R"({"jsonrpc": "2.0", "method": "initialized", "params": {}})");
  ASSERT_EQ(s.sent.size(), 1u);
  EXPECT_EQ(s.sent[0]["params"]["version"], 7);
}

} // namespace
