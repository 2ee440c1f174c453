// SPDX-License-Identifier: Apache-2.0
// The framing of the Language Server Protocol: each message is a header of
// `Name: value` lines (Content-Length required), a blank line, and that many
// bytes of JSON. The reader takes bytes as they come, in any pieces.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace omta::lsp {

class MessageReader {
public:
  // Appends bytes read from the client.
  void feed(std::string_view bytes) { buffer.append(bytes); }

  // The next complete message body, if one has arrived. A malformed header
  // (no Content-Length, a length that is not a number or too large) is
  // reported through `error` and its bytes up to the blank line are skipped,
  // so the stream recovers at the next header.
  std::optional<std::string> next(std::string &error);

  // The largest body accepted; larger ones are refused rather than buffered.
  static constexpr size_t kMaxBodyBytes = size_t(256) << 20;
  // The longest header awaited; a longer one without its end is dropped.
  static constexpr size_t kMaxHeaderBytes = size_t(64) << 10;

private:
  std::string buffer;
  size_t start = 0; // of the unread part of `buffer`
};

// A body with its header, ready to write.
std::string frameMessage(std::string_view body);

} // namespace omta::lsp
