// SPDX-License-Identifier: Apache-2.0
#include <algorithm>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include <xxhash.h>

#include "vorn/Casting.h"
#include "vorn/EditDistance.h"
#include "vorn/FileSystem.h"
#include "vorn/Hashing.h"
#include "vorn/raw_ostream.h"

namespace vorn {

// Small helpers shared across the program: hashing bytes, ending the process with a message,
// suggesting the nearest known name by edit distance, and checking access to a path.
uint64_t xxh3_64bits(const void *data, size_t size) { return XXH3_64bits(data, size); }

[[noreturn]] void report_fatal_error(const char *message) {
  // Flushed first so that earlier output is not left behind the message.
  outs().flush();
  errs() << "fatal error: " + std::string(message) + "\n"; // one write, whole among other threads' output
  std::exit(1);
}

size_t editDistance(StringRef a, StringRef b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    // One row serves the whole table: `diagonal` keeps the value from the previous row that the
    // write to row[j - 1] has overwritten.
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

std::optional<StringRef> findNearestName(StringRef name, ArrayRef<StringRef> candidates) {
  std::optional<std::pair<size_t, StringRef>> best;
  for (StringRef candidate : candidates) {
    // Compared by distance first and then by name, so ties do not depend on candidate order.
    std::pair<size_t, StringRef> key{editDistance(name, candidate), candidate};
    if (!best || key < *best) best = key;
  }
  // Allows one edit per three characters: a name of five accepts distance 1 but not 2.
  if (!best || best->first * 3 > name.size()) return std::nullopt;
  return best->second;
}

namespace sys::fs {
std::error_code access(StringRef path, AccessMode mode) {
  std::string p = path.str();
  if (p.find('\0') != std::string::npos) // an embedded NUL names no file
    return std::make_error_code(std::errc::no_such_file_or_directory);
  int how = mode == AccessMode::Exist ? F_OK : mode == AccessMode::Write ? W_OK : X_OK;
  if (::access(p.c_str(), how) == 0) return {};
  return std::error_code(errno, std::generic_category());
}
} // namespace sys::fs

} // namespace vorn
