// SPDX-License-Identifier: Apache-2.0
// Output streams: to a std::string and to a file descriptor. Buffered; the fd
// stream flushes when destroyed and when asked. A stream is used by one thread
// at a time, except the process's standard streams (outs(), errs()), which any
// thread may write: each write call on them goes out whole.
#pragma once

#include <cstdint>
#include <string>
#include <system_error>

#include "vorn/StringRef.h"
#include "vorn/Twine.h"

namespace vorn {

struct SharedStreamLock;

class raw_ostream {
public:
  raw_ostream() = default;
  raw_ostream(const raw_ostream &) = delete;
  raw_ostream &operator=(const raw_ostream &) = delete;
  virtual ~raw_ostream() = default;

  raw_ostream &write(const char *data, size_t size) {
    if (sharedLock) [[unlikely]]
      return writeShared(data, size);
    writeImpl(data, size);
    written += size;
    return *this;
  }
  // Bytes written so far through this stream.
  uint64_t tell() const { return written; }
  raw_ostream &operator<<(StringRef s) { return write(s.data(), s.size()); }
  raw_ostream &operator<<(const char *s) { return *this << StringRef(s); }
  raw_ostream &operator<<(const std::string &s) { return write(s.data(), s.size()); }
  raw_ostream &operator<<(std::string_view s) { return write(s.data(), s.size()); }
  raw_ostream &operator<<(const Twine &t) { return *this << t.str(); }
  raw_ostream &operator<<(char c) { return write(&c, 1); }
  raw_ostream &operator<<(unsigned char c) { return *this << static_cast<char>(c); }
  raw_ostream &operator<<(int v) { return *this << static_cast<long long>(v); }
  raw_ostream &operator<<(long v) { return *this << static_cast<long long>(v); }
  raw_ostream &operator<<(long long v);
  raw_ostream &operator<<(unsigned v) { return *this << static_cast<unsigned long long>(v); }
  raw_ostream &operator<<(unsigned long v) { return *this << static_cast<unsigned long long>(v); }
  raw_ostream &operator<<(unsigned long long v);
  raw_ostream &operator<<(double v);
  raw_ostream &operator<<(const void *p);

  raw_ostream &indent(unsigned n);
  // Writes `text` with the IR's string escapes (\" \\ \n \t and \XX); no quotes.
  raw_ostream &write_escaped(StringRef text);
  raw_ostream &write_hex(uint64_t value);

  virtual void flush() {}

protected:
  virtual void writeImpl(const char *data, size_t size) = 0;
  // For a stream that threads share: from now on every write call holds
  // `lock`, so that the text of one call (a whole diagnostic) never
  // interleaves with another thread's.
  void shareBetweenThreads(SharedStreamLock &lock) { sharedLock = &lock; }

private:
  raw_ostream &writeShared(const char *data, size_t size);
  uint64_t written = 0;
  SharedStreamLock *sharedLock = nullptr;
};

class raw_string_ostream : public raw_ostream {
public:
  explicit raw_string_ostream(std::string &out) : out(out) {}
  std::string &str() { return out; }

private:
  void writeImpl(const char *data, size_t size) override { out.append(data, size); }
  std::string &out;
};

class raw_fd_ostream : public raw_ostream {
public:
  explicit raw_fd_ostream(int fd, bool ownsFd = false) : fd(fd), ownsFd(ownsFd) {}
  ~raw_fd_ostream() override;
  void flush() override;
  bool hasError() const { return errorNumber != 0; }
  // The system's error of the first write that failed, or none.
  std::error_code getError() const { return std::error_code(errorNumber, std::generic_category()); }

protected:
  void writeImpl(const char *data, size_t size) override;
  void flushBuffer();

private:
  int fd;
  bool ownsFd;
  int errorNumber = 0;
  std::string buffer;
};

// The process's standard output and error streams.
raw_ostream &outs();
raw_ostream &errs();

} // namespace vorn
