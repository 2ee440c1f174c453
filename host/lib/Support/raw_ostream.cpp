// SPDX-License-Identifier: Apache-2.0
#include "vorn/raw_ostream.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <mutex>
#include <unistd.h>

namespace vorn {

// Turns text and numbers into bytes for memory, file descriptors and the two standard streams. The
// formatting operators build their characters in a local array and pass them to write; writeSlow
// hands bytes to the stream's writeImpl, holding the shared mutex when one is set. The growing
// stream makes room in its own storage there, while the descriptor stream sends its buffered bytes
// out before the new ones. outs() and errs() each return one shared instance whose writes from
// several threads are serialized by its lock.
struct SharedStreamLock {
  std::mutex mutex;
};

raw_ostream &raw_ostream::writeSlow(const char *data, size_t size) {
  // An empty guard owns no mutex, so unshared streams skip locking. It is declared outside the if
  // so that the lock lasts through writeImpl and the count below.
  std::unique_lock<std::mutex> guard;
  if (sharedLock) guard = std::unique_lock<std::mutex>(sharedLock->mutex);
  writeImpl(data, size);
  written += size;
  return *this;
}

raw_ostream &raw_ostream::operator<<(long long v) {
  // The longest value, -9223372036854775808, takes 20 characters, so to_chars cannot run out of
  // room and its error code needs no check.
  char buf[24];
  return write(buf, static_cast<size_t>(std::to_chars(buf, buf + sizeof(buf), v).ptr - buf));
}
raw_ostream &raw_ostream::operator<<(unsigned long long v) {
  char buf[24];
  return write(buf, static_cast<size_t>(std::to_chars(buf, buf + sizeof(buf), v).ptr - buf));
}

raw_ostream &raw_ostream::operator<<(double v) {
  char buf[64];
  // %g keeps six significant digits: 1234567.0 prints as 1.23457e+06, so the text may not read
  // back as the same value.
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
    // Goes out in pieces of at most 32: n = 70 writes 32, 32 and 6 blanks.
    unsigned chunk = n < 32 ? n : 32;
    write(spaces, chunk);
    n -= chunk;
  }
  return *this;
}

raw_ostream &raw_ostream::write_escaped(StringRef text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  for (char c : text) {
    // char may be signed; without this conversion a byte such as 0xE9 could be negative and index
    // outside `hex`.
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
        // Two digits in every case, with no 'x': byte 0x07 becomes \07, and a two-byte UTF-8
        // character becomes two escapes, such as \C3\A9.
        char esc[3] = {'\\', hex[u >> 4], hex[u & 15]};
        write(esc, 3);
      }
    }
  }
  return *this;
}

raw_ostream &raw_ostream::write_hex(uint64_t value) {
  // "0x", at most 16 digits and the terminator need 19 bytes, so the text is never cut.
  char buf[24];
  int n = std::snprintf(buf, sizeof(buf), "0x%llx", static_cast<unsigned long long>(value));
  return write(buf, static_cast<size_t>(n));
}

void raw_growing_ostream::writeImpl(const char *data, size_t size) {
  // What is in the buffer stays where it is: the buffer is the storage.
  takeBuffered();
  size_t used = static_cast<size_t>(tell());
  size_t needed = used + size;
  if (needed > capacity) {
    // Doubling keeps the total copying linear in the final size. With capacity 4096 and 4000 bytes
    // used, 200 more give 8192, while 10000 more give exactly 14000.
    size_t grown = std::max<size_t>({needed, 2 * capacity, 4096});
    auto bigger = std::make_unique_for_overwrite<char[]>(grown);
    if (used) std::memcpy(bigger.get(), storage.get(), used);
    storage = std::move(bigger);
    capacity = grown;
  }
  std::memcpy(storage.get() + used, data, size);
  // The free tail of the storage becomes the stream's buffer, so later short writes can land
  // directly in their final place.
  setBuffer(storage.get() + needed, storage.get() + capacity);
}

namespace {
constexpr size_t kFdBufferSize = size_t(1) << 16;
} // namespace

raw_buffered_ostream::raw_buffered_ostream(raw_ostream &target)
    : target(target), buffer(std::make_unique_for_overwrite<char[]>(kFdBufferSize)) {
  setBuffer(buffer.get(), buffer.get() + kFdBufferSize);
}

raw_fd_ostream::raw_fd_ostream(int fd, bool ownsFd)
    : fd(fd), ownsFd(ownsFd), buffer(std::make_unique_for_overwrite<char[]>(kFdBufferSize)) {
  setBuffer(buffer.get(), buffer.get() + kFdBufferSize);
}

raw_fd_ostream::~raw_fd_ostream() {
  // In a destructor this call reaches this class's flush, not an override, so a derived stream
  // with bytes of its own must flush them in its own destructor. It has to come before the close.
  flush();
  if (ownsFd) ::close(fd);
}

// What does not fit goes out after the buffer, without a copy.
void raw_fd_ostream::writeImpl(const char *data, size_t size) {
  writeToFd(takeBuffered());
  writeToFd(StringRef(data, size));
}

void raw_fd_ostream::flush() { writeToFd(takeBuffered()); }

void raw_fd_ostream::writeToFd(StringRef data) {
  const char *p = data.data();
  size_t left = data.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      // The first error is the one kept. The rest of `data` is dropped, but later calls still try
      // to write.
      if (errorNumber == 0) errorNumber = errno;
      break;
    }
    // A write may take only part: 400 of 1000 bytes leaves 600 for the next round.
    p += n;
    left -= static_cast<size_t>(n);
  }
}

namespace {
// Standard output, which any thread may write and flush: buffered here,
// under the lock, rather than in the stream's buffer.
class raw_stdout_ostream final : public raw_fd_ostream {
public:
  raw_stdout_ostream() : raw_fd_ostream(1) {
    // Takes away the buffer the base constructor has just set, so that bytes collect in `pending`
    // instead.
    setBuffer(nullptr, nullptr);
    shareBetweenThreads(lock);
  }
  ~raw_stdout_ostream() override { flush(); }
  void flush() override {
    std::lock_guard<std::mutex> guard(lock.mutex);
    writeToFd(pending);
    pending.clear();
  }

private:
  void writeImpl(const char *data, size_t size) override {
    pending.append(data, size);
    // writeSlow already holds the mutex here, so `pending` is drained directly; calling flush()
    // would lock the same mutex twice.
    if (pending.size() >= kFdBufferSize) {
      writeToFd(pending);
      pending.clear();
    }
  }
  SharedStreamLock lock;
  std::string pending;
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
  // Built on the first call and destroyed at normal exit, when its destructor writes out what is
  // still pending.
  static raw_stdout_ostream stream;
  return stream;
}

raw_ostream &errs() {
  static raw_stderr_ostream stream;
  return stream;
}

} // namespace vorn
