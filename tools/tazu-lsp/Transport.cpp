// SPDX-License-Identifier: Apache-2.0
#include "Transport.h"

#include <charconv>

namespace omta::lsp {

namespace {

// Splits the bytes fed to the reader into message bodies and puts the same kind of header on
// outgoing ones. Each call of next() parses a header from `start` in the shared buffer and gives
// the body once all of it is there. An incomplete message leaves `start` alone, so its header is
// parsed again after the next feed(). A fault also returns nothing, so callers go on until both
// the result and `error` are empty.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

} // namespace

std::optional<std::string> MessageReader::next(std::string &error) {
  error.clear();
  std::string_view unread(buffer);
  unread.remove_prefix(start);
  // The header ends at its first empty line. Lines end with "\r\n" or, from
  // some clients, a bare "\n"; either may follow the other.
  size_t length = 0;
  bool hasLength = false;
  std::string_view fault; // reported once the header is complete
  size_t lineStart = 0, bodyOffset = 0;
  while (true) {
    size_t eol = unread.find('\n', lineStart);
    // `eol` counts from the start of the header, so the limit covers all its lines together.
    if (eol == std::string_view::npos || eol > kMaxHeaderBytes) {
      // A header that never ends would grow without bound.
      if (unread.size() > kMaxHeaderBytes) {
        error = "message header longer than 64 KiB";
        buffer.clear();
        start = 0;
      }
      return std::nullopt;
    }
    std::string_view line = unread.substr(lineStart, eol - lineStart);
    lineStart = eol + 1;
    if (line.empty() || line == "\r") {
      bodyOffset = lineStart;
      break;
    }
    // After a fault the scan still looks for the blank line, because `start` must move past it.
    if (!fault.empty()) continue;
    line = trim(line);
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    if (!equalsIgnoringCase(trim(line.substr(0, colon)), "Content-Length")) continue;
    std::string_view value = trim(line.substr(colon + 1));
    size_t parsed = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), parsed);
    // Checking `end` rejects "12x", which from_chars would otherwise read as 12.
    if (ec != std::errc() || end != value.data() + value.size() || value.empty()) {
      fault = "malformed Content-Length header";
      hasLength = false;
      continue;
    }
    length = parsed;
    hasLength = true;
  }
  size_t bodyStart = start + bodyOffset;
  if (!fault.empty() || !hasLength || length > kMaxBodyBytes) {
    error = !fault.empty() ? fault : hasLength ? "message body too large" : "message header without Content-Length";
    start = bodyStart;
    return std::nullopt;
  }
  // Nothing is consumed yet. Subtracting cannot wrap, since `bodyStart` is at most the buffer's
  // size.
  if (buffer.size() - bodyStart < length) return std::nullopt;
  std::string body = buffer.substr(bodyStart, length);
  start = bodyStart + length;
  // Drop what has been read once it is most of the buffer.
  if (start > buffer.size() / 2) {
    buffer.erase(0, start);
    start = 0;
  }
  return body;
}

std::string frameMessage(std::string_view body) {
  std::string message = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  message.append(body);
  return message;
}

} // namespace omta::lsp
