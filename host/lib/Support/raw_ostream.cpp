// SPDX-License-Identifier: Apache-2.0
#include "vorn/raw_ostream.h"

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <unistd.h>

namespace vorn {

struct SharedStreamLock {
  std::mutex mutex;
};

raw_ostream &raw_ostream::writeShared(const char *data, size_t size) {
  std::lock_guard<std::mutex> guard(sharedLock->mutex);
  writeImpl(data, size);
  written += size;
  return *this;
}

raw_ostream &raw_ostream::operator<<(long long v) { return *this << std::to_string(v); }
raw_ostream &raw_ostream::operator<<(unsigned long long v) { return *this << std::to_string(v); }

raw_ostream &raw_ostream::operator<<(double v) {
  char buf[64];
  int n = std::snprintf(buf, sizeof(buf), "%g", v);
  return write(buf, n > 0 ? static_cast<size_t>(n) : 0);
}

raw_ostream &raw_ostream::operator<<(const void *p) {
  char buf[32];
  int n = std::snprintf(buf, sizeof(buf), "%p", p);
  return write(buf, n > 0 ? static_cast<size_t>(n) : 0);
}

raw_ostream &raw_ostream::indent(unsigned n) {
  static constexpr char spaces[] = "                                ";
  while (n > 0) {
    unsigned chunk = n < 32 ? n : 32;
    write(spaces, chunk);
    n -= chunk;
  }
  return *this;
}

raw_ostream &raw_ostream::write_escaped(StringRef text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    switch (c) {
    case '"': write("\\\"", 2); break;
    case '\\': write("\\\\", 2); break;
    case '\n': write("\\n", 2); break;
    case '\t': write("\\t", 2); break;
    default:
      if (u >= 0x20 && u < 0x7f) {
        write(&c, 1);
      } else {
        char esc[3] = {'\\', hex[u >> 4], hex[u & 15]};
        write(esc, 3);
      }
    }
  }
  return *this;
}

raw_ostream &raw_ostream::write_hex(uint64_t value) {
  char buf[24];
  int n = std::snprintf(buf, sizeof(buf), "0x%llx", static_cast<unsigned long long>(value));
  return write(buf, static_cast<size_t>(n));
}

raw_fd_ostream::~raw_fd_ostream() {
  flush();
  if (ownsFd) ::close(fd);
}

void raw_fd_ostream::writeImpl(const char *data, size_t size) {
  buffer.append(data, size);
  if (buffer.size() >= (1u << 16)) flushBuffer();
}

void raw_fd_ostream::flush() { flushBuffer(); }

void raw_fd_ostream::flushBuffer() {
  const char *p = buffer.data();
  size_t left = buffer.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errorNumber == 0) errorNumber = errno;
      break;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  buffer.clear();
}

namespace {
// Standard output, which any thread may write and flush.
class raw_stdout_ostream final : public raw_fd_ostream {
public:
  raw_stdout_ostream() : raw_fd_ostream(1) { shareBetweenThreads(lock); }
  void flush() override {
    std::lock_guard<std::mutex> guard(lock.mutex);
    flushBuffer();
  }

private:
  SharedStreamLock lock;
};

// Standard error is unbuffered in spirit: every write goes out at once so that
// messages interleave correctly with a crash or with standard output.
class raw_stderr_ostream final : public raw_ostream {
public:
  raw_stderr_ostream() { shareBetweenThreads(lock); }

private:
  SharedStreamLock lock;
  void writeImpl(const char *data, size_t size) override {
    while (size > 0) {
      ssize_t n = ::write(2, data, size);
      if (n < 0) {
        if (errno == EINTR) continue;
        return;
      }
      data += n;
      size -= static_cast<size_t>(n);
    }
  }
};
} // namespace

raw_ostream &outs() {
  static raw_stdout_ostream stream;
  return stream;
}

raw_ostream &errs() {
  static raw_stderr_ostream stream;
  return stream;
}

} // namespace vorn
