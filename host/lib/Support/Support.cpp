// SPDX-License-Identifier: Apache-2.0
#include <cstdlib>
#include <string>
#include <unistd.h>

#include <xxhash.h>

#include "vorn/Casting.h"
#include "vorn/FileSystem.h"
#include "vorn/Hashing.h"
#include "vorn/raw_ostream.h"

namespace vorn {

uint64_t xxh3_64bits(const void *data, size_t size) { return XXH3_64bits(data, size); }

[[noreturn]] void report_fatal_error(const char *message) {
  outs().flush();
  errs() << "fatal error: " + std::string(message) + "\n"; // one write, whole among other threads' output
  std::exit(1);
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
