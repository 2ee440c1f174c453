// SPDX-License-Identifier: Apache-2.0
// The language server's answers, measured from the arrival of a message to
// the response (or the diagnostics it publishes), on the calling thread:
//  - diagnostics_after_change: a didChange of a whole document (the
//    document parsed and verified again), over the workloads;
//  - on a document of 1,000 functions of 1,000 operations (1M operations):
//    the diagnostics after a one-line edit (a range change), hover,
//    completion, the document symbols, and opening it.
// Run pinned to one core (`taskset -c N`); docs/performance.md has figures.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "BenchSupport.h"
#include "Server.h"

namespace {

using namespace omta::tazu::bench;
using nlohmann::json;

const char *const kUri = "file:///w.omta";

// A server, initialized, with `text` open; it counts what it publishes and
// keeps the last response.
struct Session {
  size_t published = 0, diagnostics = 0; // of the last list
  json last;
  omta::lsp::LanguageServer server{[this](const json &message) {
    if (message.value("method", "") == "textDocument/publishDiagnostics") {
      ++published;
      diagnostics = message["params"]["diagnostics"].size();
    } else {
      last = message;
    }
  }};
  explicit Session(const std::string &text) {
    server.handleBody(R"({"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": {"capabilities": {}}})");
    server.handleBody(
        json{{"jsonrpc", "2.0"},
             {"method", "textDocument/didOpen"},
             {"params", {{"textDocument", {{"uri", kUri}, {"languageId", "omta"}, {"version", 1}, {"text", text}}}}}}
            .dump());
  }
};

void BM_DiagnosticsAfterChange(benchmark::State &state, const Workload &workload) {
  Session session("");
  // Alternate two texts so that each change is a real one.
  const std::string texts[2] = {workload.text, workload.text + "\n// edited\n"};
  std::string changes[2];
  for (int i = 0; i < 2; ++i)
    changes[i] =
        json{{"jsonrpc", "2.0"},
             {"method", "textDocument/didChange"},
             {"params",
              {{"textDocument", {{"uri", kUri}, {"version", i + 2}}}, {"contentChanges", {{{"text", texts[i]}}}}}}}
            .dump();
  int next = 0;
  for (auto _ : state) {
    session.server.handleBody(changes[next]);
    next ^= 1;
  }
  benchmark::DoNotOptimize(session.published);
  reportPerOp(state, workload, workload.text.size());
}

// 1,000 functions, each the one-function workload of 1,000 operations under
// its own name, in one module.
struct ThousandFunctions {
  static constexpr size_t kFunctions = 1000;
  std::string text;
  // Per function, the line of its last operation (a constant nothing uses)
  // and the character of its value, and the line of a tazu.blockload2d.
  std::vector<std::pair<int64_t, int64_t>> constants;
  std::vector<int64_t> loads;

  ThousandFunctions() {
    const std::string &one = getWorkload(1000, WorkloadShape::OneFunction).text;
    size_t begin = one.find("  builtin.func @"), end = one.rfind("}");
    std::string function = one.substr(begin, end - begin);
    size_t nameBegin = function.find('@') + 1, nameEnd = function.find('(', nameBegin);
    std::string name = function.substr(nameBegin, nameEnd - nameBegin);
    text = "builtin.module {\n";
    int64_t line = 1;
    for (size_t i = 0; i < kFunctions; ++i) {
      std::string copy = function;
      copy.replace(nameBegin, name.size(), "f" + std::to_string(i));
      // Lines of this function worth editing and asking about.
      int64_t at = line;
      for (size_t p = 0; p < copy.size(); ++at) {
        size_t eol = copy.find('\n', p);
        std::string_view l(copy.data() + p, eol - p);
        if (l.find("= builtin.constant ") != std::string_view::npos) {
          constants.resize(i + 1);
          constants[i] = {at, static_cast<int64_t>(l.find("constant ") + 9)};
        }
        if (loads.size() == i && l.find("tazu.blockload2d") != std::string_view::npos) loads.push_back(at);
        p = eol + 1;
      }
      line += static_cast<int64_t>(std::count(copy.begin(), copy.end(), '\n'));
      text += copy;
    }
    text += "}\n";
  }
};

const ThousandFunctions &thousandFunctions() {
  static const ThousandFunctions document;
  return document;
}

json position(int64_t line, int64_t character) {
  return {{"textDocument", {{"uri", kUri}}}, {"position", {{"line", line}, {"character", character}}}};
}

void BM_LineChange(benchmark::State &state) {
  const ThousandFunctions &doc = thousandFunctions();
  Session session(doc.text);
  // Each edit changes the value of one function's last constant and back,
  // the functions in turn, so that each re-reads a function that has not
  // just been read.
  std::vector<bool> edited(ThousandFunctions::kFunctions);
  size_t next = 0;
  int64_t version = 2;
  for (auto _ : state) {
    state.PauseTiming();
    auto [line, character] = doc.constants[next];
    json range = {{"start", {{"line", line}, {"character", character}}},
                  {"end", {{"line", line}, {"character", character + 1}}}};
    json edit = {{"range", range}, {"text", edited[next] ? "1" : "2"}};
    json change = {
        {"jsonrpc", "2.0"},
        {"method", "textDocument/didChange"},
        {"params",
         {{"textDocument", {{"uri", kUri}, {"version", version++}}}, {"contentChanges", json::array({edit})}}}};
    std::string body = change.dump();
    edited[next] = !edited[next];
    next = (next + 1) % ThousandFunctions::kFunctions;
    state.ResumeTiming();
    session.server.handleBody(body);
  }
  if (session.published != static_cast<size_t>(state.iterations()) + 1 || session.diagnostics != 0)
    state.SkipWithError("a change published no diagnostics, or some");
}

// A request on the open document, its body made once.
void runRequest(benchmark::State &state, const std::string &method, const json &params) {
  Session session(thousandFunctions().text);
  const std::string body = json{{"jsonrpc", "2.0"}, {"id", 7}, {"method", method}, {"params", params}}.dump();
  for (auto _ : state) session.server.handleBody(body);
  if (!session.last.contains("result")) state.SkipWithError("the request failed");
}

void BM_Hover(benchmark::State &state) {
  const ThousandFunctions &doc = thousandFunctions();
  runRequest(state, "textDocument/hover", position(doc.loads[500], 16));
}

void BM_Completion(benchmark::State &state) {
  // Within the name `tazu.blockload2d`: the operation names.
  const ThousandFunctions &doc = thousandFunctions();
  runRequest(state, "textDocument/completion", position(doc.loads[500], 17));
}

void BM_DocumentSymbols(benchmark::State &state) {
  runRequest(state, "textDocument/documentSymbol", {{"textDocument", {{"uri", kUri}}}});
}

void BM_Open(benchmark::State &state) {
  const std::string &text = thousandFunctions().text;
  for (auto _ : state) Session session(text);
}

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  registerOverWorkloads("diagnostics_after_change", BM_DiagnosticsAfterChange);
  using Body = void (*)(benchmark::State &);
  const std::pair<const char *, Body> large[] = {{"diagnostics_after_line_change", BM_LineChange},
                                                 {"hover", BM_Hover},
                                                 {"completion", BM_Completion},
                                                 {"document_symbols", BM_DocumentSymbols},
                                                 {"open", BM_Open}};
  for (auto [name, body] : large)
    benchmark::RegisterBenchmark((std::string(name) + "/1000_functions/1000000").c_str(), body)
        ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
