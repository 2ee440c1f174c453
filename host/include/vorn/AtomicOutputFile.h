// SPDX-License-Identifier: Apache-2.0
// An output file that appears whole or not at all. The data goes to a
// temporary file in the target's directory (so that the final rename stays on
// one file system and is atomic); commit() flushes it to disk and renames it
// over the target. Until then, and whenever anything fails, the target keeps
// its previous contents, and a temporary that is never committed is removed.
#pragma once

#include <memory>
#include <string>
#include <system_error>

#include "vorn/StringRef.h"
#include "vorn/raw_ostream.h"

namespace vorn {

class AtomicOutputFile {
public:
  // Opens a new temporary file for `path`: a unique name beside it, created
  // exclusively, with the permissions of the file it will replace or, for a
  // new file, those the process would give any file it creates (0666 less the
  // umask). A target that exists but is no regular file (a device such as
  // /dev/null, a pipe) cannot be replaced; it is written in place. Returns
  // null and sets `error` when the file cannot be opened.
  static std::unique_ptr<AtomicOutputFile> create(StringRef path, std::error_code &error);

  AtomicOutputFile(const AtomicOutputFile &) = delete;
  AtomicOutputFile &operator=(const AtomicOutputFile &) = delete;
  // Removes the temporary file unless it was committed.
  ~AtomicOutputFile();

  // Where the contents are written, until commit(): asking afterwards is a
  // fatal error naming the file.
  raw_ostream &os() {
    if (done) reportCommitted("os");
    return *stream;
  }

  // Flushes the contents to disk and puts them in place of the target. On
  // failure the temporary is removed, the target is left as it was, and the
  // system's error is returned. At most one call: a second is a fatal error
  // naming the file.
  std::error_code commit();

  // The file written until commit(): the temporary, or the target itself when
  // it is written in place.
  const std::string &getWorkingPath() const { return workingPath; }

private:
  AtomicOutputFile(int fd, std::string targetPath, std::string workingPath);
  void discard();
  [[noreturn]] void reportCommitted(const char *caller) const;

  int fd;
  std::string targetPath;
  std::string workingPath;
  std::unique_ptr<raw_fd_ostream> stream;
  bool done = false;
};

} // namespace vorn
