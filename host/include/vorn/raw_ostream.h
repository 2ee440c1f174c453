// SPDX-License-Identifier: Apache-2.0
// Output streams: to a std::string, to a growing buffer of their own and to a
// file descriptor. The fd stream is buffered and flushes when destroyed and
// when asked. A stream is used by one thread at a time, except the process's
// standard streams (outs(), errs()), which any thread may write: each write
// call on them goes out whole.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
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

  // A write that fits the stream's buffer is a copy into it; the rest goes
  // to writeImpl.
  raw_ostream &write(const char *data, size_t size) {
    if (size <= static_cast<size_t>(bufferEnd - bufferCur)) [[likely]] {
      if (size) std::memcpy(bufferCur, data, size);
      bufferCur += size;
      return *this;
    }
    return writeSlow(data, size);
  }
  // Bytes written so far through this stream.
  uint64_t tell() const { return written + static_cast<size_t>(bufferCur - bufferStart); }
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
  // Whether writes are copied into a buffer of the stream's own.
  bool isBuffered() const { return bufferStart != nullptr; }

protected:
  // Bytes that did not fit the buffer (all of them, for a stream without
  // one).
  virtual void writeImpl(const char *data, size_t size) = 0;
  // For a stream that threads share: from now on every write call holds
  // `lock`, so that the text of one call (a whole diagnostic) never
  // interleaves with another thread's. Such a stream has no buffer here.
  void shareBetweenThreads(SharedStreamLock &lock) { sharedLock = &lock; }
  // The space that writes are copied into, until it is full.
  void setBuffer(char *start, char *end) {
    bufferStart = bufferCur = start;
    bufferEnd = end;
  }
  // The bytes copied into the buffer since it was set or last taken, now
  // counted as written; the buffer is empty again.
  StringRef takeBuffered() {
    StringRef pending(bufferStart, static_cast<size_t>(bufferCur - bufferStart));
    written += pending.size();
    bufferCur = bufferStart;
    return pending;
  }

private:
  raw_ostream &writeSlow(const char *data, size_t size);
  uint64_t written = 0;
  SharedStreamLock *sharedLock = nullptr;
  char *bufferStart = nullptr, *bufferCur = nullptr, *bufferEnd = nullptr;
};

class raw_string_ostream : public raw_ostream {
public:
  // Only a reference is kept, so `out` must outlive the stream. Text already in it stays, and
  // tell() does not count it.
  explicit raw_string_ostream(std::string &out) : out(out) {}
  std::string &str() { return out; }

private:
  void writeImpl(const char *data, size_t size) override { out.append(data, size); }
  std::string &out;
};

// Text in memory of its own, grown as needed: no call per write until it
// fills.
class raw_growing_ostream final : public raw_ostream {
public:
  raw_growing_ostream() = default;
  // What was written.
  StringRef str() const { return StringRef(storage.get(), static_cast<size_t>(tell())); }

private:
  void writeImpl(const char *data, size_t size) override;
  std::unique_ptr<char[]> storage;
  size_t capacity = 0;
};

// A buffer in front of another stream (one without a buffer of its own): the
// text goes to it in large pieces, at the latest when this one is flushed or
// destroyed.
class raw_buffered_ostream final : public raw_ostream {
public:
  explicit raw_buffered_ostream(raw_ostream &target);
  ~raw_buffered_ostream() override { flush(); }
  void flush() override { target << takeBuffered(); }

private:
  void writeImpl(const char *data, size_t size) override {
    flush();
    target.write(data, size);
  }
  raw_ostream &target;
  std::unique_ptr<char[]> buffer;
};

class raw_fd_ostream : public raw_ostream {
public:
  explicit raw_fd_ostream(int fd, bool ownsFd = false);
  ~raw_fd_ostream() override;
  void flush() override;
  bool hasError() const { return errorNumber != 0; }
  // The system's error of the first write that failed, or none.
  std::error_code getError() const { return std::error_code(errorNumber, std::generic_category()); }

protected:
  void writeImpl(const char *data, size_t size) override;
  void writeToFd(StringRef data);

private:
  int fd;
  bool ownsFd;
  int errorNumber = 0;
  std::unique_ptr<char[]> buffer;
};

// The process's standard output and error streams.
raw_ostream &outs();
raw_ostream &errs();

} // namespace vorn
