// SPDX-License-Identifier: Apache-2.0
// tazu-lsp: the Tazu language server, speaking the Language Server Protocol
// over standard input and output. This thread reads; another handles the
// messages, so that a cancellation reaches a request while it is queued or
// running.
#include <cerrno>
#include <cstdio>
#include <poll.h>
#include <thread>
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
  // The handler's thread says through this pipe that `exit` came.
  int done[2];
  if (::pipe(done) != 0) {
    std::perror("tazu-lsp: pipe");
    return 1;
  }
  std::thread handler([&] {
    server.run();
    char byte = 0;
    (void)!::write(done[1], &byte, 1);
  });

  omta::lsp::MessageReader reader;
  char chunk[1 << 16];
  while (true) {
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {done[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[1].revents) break;
    if (!fds[0].revents) continue;
    ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break; // the client went away without `exit`
    reader.feed(std::string_view(chunk, static_cast<size_t>(n)));
    std::string error;
    while (true) {
      std::optional<std::string> body = reader.next(error);
      if (!error.empty()) server.reportTransportError(error);
      if (body) server.receive(*body);
      else if (error.empty()) break;
    }
  }
  server.close();
  handler.join();
  ::close(done[0]);
  ::close(done[1]);
  return server.hasExited() ? server.exitStatus() : 1;
}
