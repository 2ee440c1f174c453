// SPDX-License-Identifier: Apache-2.0
// The language server's answer to an edit: a didChange of a whole document
// and the diagnostics it publishes (the document parsed and verified again),
// on one thread. The editor-side target is 0.5 s for 100k operations.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "BenchSupport.h"
#include "Server.h"

namespace {

using namespace omta::tazu::bench;

void BM_DiagnosticsAfterChange(benchmark::State &state, const Workload &workload) {
  size_t published = 0;
  omta::lsp::LanguageServer server([&](const nlohmann::json &message) {
    if (message.value("method", "") == "textDocument/publishDiagnostics") ++published;
  });
  server.handleBody(R"({"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": {"capabilities": {}}})");
  nlohmann::json open = {
      {"jsonrpc", "2.0"},
      {"method", "textDocument/didOpen"},
      {"params",
       {{"textDocument", {{"uri", "file:///w.omta"}, {"languageId", "omta"}, {"version", 1}, {"text", ""}}}}}};
  server.handleBody(open.dump());
  // Alternate two texts so that each change is a real one.
  const std::string texts[2] = {workload.text, workload.text + "\n// edited\n"};
  std::string changes[2];
  for (int i = 0; i < 2; ++i)
    changes[i] = nlohmann::json{{"jsonrpc", "2.0"},
                                {"method", "textDocument/didChange"},
                                {"params",
                                 {{"textDocument", {{"uri", "file:///w.omta"}, {"version", i + 2}}},
                                  {"contentChanges", {{{"text", texts[i]}}}}}}}
                     .dump();
  int next = 0;
  for (auto _ : state) {
    server.handleBody(changes[next]);
    next ^= 1;
  }
  benchmark::DoNotOptimize(published);
  reportPerOp(state, workload, workload.text.size());
}

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  registerOverWorkloads("diagnostics_after_change", BM_DiagnosticsAfterChange);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
