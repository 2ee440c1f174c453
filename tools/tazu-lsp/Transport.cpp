// SPDX-License-Identifier: Apache-2.0
#include "Transport.h"

#include <charconv>

namespace omta::lsp {

namespace {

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
  size_t headerEnd = unread.find("\r\n\r\n");
  size_t separator = 4;
  if (headerEnd == std::string_view::npos) {
    // Some clients end header lines with a bare newline.
    headerEnd = unread.find("\n\n");
    separator = 2;
  }
  if (headerEnd == std::string_view::npos) {
    // A header that never ends would grow without bound.
    if (unread.size() > 64 * 1024) {
      error = "message header longer than 64 KiB";
      buffer.clear();
      start = 0;
    }
    return std::nullopt;
  }
  std::string_view header = unread.substr(0, headerEnd);
  std::optional<size_t> length;
  while (!header.empty()) {
    size_t eol = header.find('\n');
    std::string_view line = trim(header.substr(0, eol));
    header = eol == std::string_view::npos ? std::string_view() : header.substr(eol + 1);
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    if (!equalsIgnoringCase(trim(line.substr(0, colon)), "Content-Length")) continue;
    std::string_view value = trim(line.substr(colon + 1));
    size_t parsed = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), parsed);
    if (ec != std::errc() || end != value.data() + value.size() || value.empty()) {
      error = "malformed Content-Length header";
      length.reset();
      break;
    }
    length = parsed;
  }
  size_t bodyStart = start + headerEnd + separator;
  if (!length || *length > kMaxBodyBytes) {
    if (error.empty()) error = length ? "message body too large" : "message header without Content-Length";
    start = bodyStart;
    return std::nullopt;
  }
  if (buffer.size() - bodyStart < *length) return std::nullopt;
  std::string body = buffer.substr(bodyStart, *length);
  start = bodyStart + *length;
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
