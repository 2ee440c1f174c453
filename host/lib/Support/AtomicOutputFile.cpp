// SPDX-License-Identifier: Apache-2.0
#include "vorn/AtomicOutputFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "vorn/Casting.h"

namespace vorn {

namespace {

std::error_code lastError() { return std::error_code(errno, std::generic_category()); }

// "dir/.name.tmp-" for "dir/name": hidden, and in the same directory.
std::string temporaryPrefix(const std::string &target) {
  size_t slash = target.rfind('/');
  size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  return target.substr(0, nameStart) + "." + target.substr(nameStart) + ".tmp-";
}

// The name a dangling symbolic link `path` points at in the end, following
// links to links: where the file goes, so that the link stays and leads to
// it, as one to an existing file does. A cycle is reported as the system
// reports it.
std::string followDanglingLink(const std::string &path, std::error_code &error) {
  std::string name = path;
  // The system's own bound on links in one name.
  for (unsigned hops = 0; hops < 40; ++hops) {
    struct stat info;
    if (::lstat(name.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return name;
    std::filesystem::path link = std::filesystem::read_symlink(name, error);
    if (error) return name;
    name = link.is_absolute() ? link.string() : (std::filesystem::path(name).parent_path() / link).string();
  }
  error = std::make_error_code(std::errc::too_many_symbolic_link_levels);
  return name;
}

} // namespace

AtomicOutputFile::AtomicOutputFile(int fd, std::string targetPath, std::string workingPath)
    : fd(fd), targetPath(std::move(targetPath)), workingPath(std::move(workingPath)),
      stream(std::make_unique<raw_fd_ostream>(fd)) {}

std::unique_ptr<AtomicOutputFile> AtomicOutputFile::create(StringRef pathRef, std::error_code &error) {
  std::string path = pathRef.str();
  if (path.empty() || path.find('\0') != std::string::npos) { // names no file
    error = std::make_error_code(std::errc::no_such_file_or_directory);
    return nullptr;
  }
  struct stat info;
  bool exists = ::stat(path.c_str(), &info) == 0;
  if (exists && !S_ISREG(info.st_mode)) {
    // A device or a pipe is written as it is; renaming over it would replace
    // it (or fail) rather than write to it.
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
      error = lastError();
      return nullptr;
    }
    return std::unique_ptr<AtomicOutputFile>(new AtomicOutputFile(fd, path, path));
  }
  // Through a symbolic link it is the file linked to that is replaced, so
  // that the link stays.
  std::string target = path;
  if (exists) {
    std::error_code ignored;
    std::filesystem::path resolved = std::filesystem::canonical(path, ignored);
    if (!ignored) target = resolved.string();
  } else {
    target = followDanglingLink(path, error);
    if (error) return nullptr;
  }

  std::string prefix = temporaryPrefix(target);
  std::random_device random;
  for (unsigned attempt = 0; attempt < 64; ++attempt) {
    char suffix[17];
    std::snprintf(suffix, sizeof(suffix), "%08x%08x", static_cast<unsigned>(random()), static_cast<unsigned>(random()));
    std::string temporary = prefix + suffix;
    // 0666 so that the umask applies as to any file the process creates.
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      error = lastError();
      return nullptr;
    }
    auto file = std::unique_ptr<AtomicOutputFile>(new AtomicOutputFile(fd, target, temporary));
    if (exists && ::fchmod(fd, info.st_mode & 07777) != 0) {
      error = lastError();
      return nullptr; // the destructor removes the temporary
    }
    return file;
  }
  error = std::make_error_code(std::errc::file_exists);
  return nullptr;
}

AtomicOutputFile::~AtomicOutputFile() {
  if (!done) discard();
}

void AtomicOutputFile::discard() {
  done = true;
  stream.reset(); // nothing of it is wanted: no flush matters any more
  ::close(fd);
  if (workingPath != targetPath) ::unlink(workingPath.c_str());
}

void AtomicOutputFile::reportCommitted(const char *caller) const {
  report_fatal_error(
      ("AtomicOutputFile::" + std::string(caller) + ": the output file '" + targetPath + "' was already committed")
          .c_str());
}

std::error_code AtomicOutputFile::commit() {
  if (done) reportCommitted("commit");
  done = true;
  stream->flush();
  std::error_code error = stream->getError();
  stream.reset();
  bool inPlace = workingPath == targetPath;
  // The data reaches the disk before the name does, so that a crash cannot
  // leave the target naming a file whose contents never arrived.
  if (!error && !inPlace && ::fsync(fd) != 0) error = lastError();
  if (::close(fd) != 0 && !error) error = lastError();
  if (!error && !inPlace && ::rename(workingPath.c_str(), targetPath.c_str()) != 0) error = lastError();
  if (error && !inPlace) ::unlink(workingPath.c_str());
  return error;
}

} // namespace vorn
