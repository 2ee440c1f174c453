// SPDX-License-Identifier: Apache-2.0
// tazu-lsp: the Tazu language server, speaking the Language Server Protocol
// over standard input and output.
#include <cstdio>
#include <unistd.h>

#include "Server.h"
#include "Transport.h"

int main() {
  omta::lsp::LanguageServer server([](const nlohmann::json &message) {
    std::string framed =
        omta::lsp::frameMessage(message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    std::fwrite(framed.data(), 1, framed.size(), stdout);
    std::fflush(stdout);
  });
  omta::lsp::MessageReader reader;
  char chunk[1 << 16];
  while (!server.hasExited()) {
    ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (n < 0) continue;
    if (n == 0) break; // the client went away without `exit`
    reader.feed(std::string_view(chunk, static_cast<size_t>(n)));
    server.handleAvailable(reader);
  }
  return server.hasExited() ? server.exitStatus() : 1;
}
