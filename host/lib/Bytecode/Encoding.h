// SPDX-License-Identifier: Apache-2.0
// The bytecode format's constants and integer encodings, shared by the writer
// and the reader. docs/bytecode.md describes the layout these name.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>

#include "omta/IR/BuiltinTypes.h"
#include "vorn/StringRef.h"

namespace omta::bytecode {

// "OMTB" and a byte that is not valid UTF-8, so no text file starts this way.
inline constexpr char kMagicBytes[] = {'O', 'M', 'T', 'B', '\xFE'};
inline constexpr vorn::StringRef kMagic(kMagicBytes, sizeof(kMagicBytes));

// Bumped whenever the layout changes; the reader refuses newer files.
inline constexpr uint64_t kVersion = 3;
// A checksum, the xxh3-64 hash of the contents (a fixed64), so that damage is
// caught before anything is read: in version 2 it follows the version and
// covers the rest of the file; from version 3 on it ends the file and covers
// everything between the version and itself.
inline constexpr uint64_t kFirstChecksumVersion = 2;
inline constexpr uint64_t kTrailingChecksumVersion = 3;
inline constexpr size_t kChecksumBytes = 8;
// From this version on, each scope of operation records (the IR section's top
// level, and each frame) begins with its own tables of references, and the
// regions of an operation may be framed.
inline constexpr uint64_t kFramedVersion = 3;

// Sections, in the order they appear; every one is present.
enum class Section : uint8_t { Strings, Dialects, OpNames, Types, Attributes, IR, Count };
inline constexpr const char *kSectionNames[] = {"string", "dialect", "operation name", "type", "attribute", "IR"};
static_assert(std::size(kSectionNames) == size_t(Section::Count));

enum class TypeKind : uint8_t { Integer, Index, F16, BF16, TF32, F32, F64, Vector, Function, Textual, Count };

enum class AttrKind : uint8_t {
  Integer,
  Float,
  String,
  Array,
  Dictionary,
  Type,
  Unit,
  UnknownLoc,
  FileLineColLoc,
  Textual,
  Count
};

// A keyword type (kKeywordTypes) is encoded by its kind alone: the first entry
// of the table is Index, and the others follow in the table's order.
static_assert(std::size(kKeywordTypes) == size_t(TypeKind::F64) - size_t(TypeKind::Index) + 1,
              "every keyword type needs a bytecode kind");
inline TypeKind keywordTypeKind(const KeywordType &entry) {
  return static_cast<TypeKind>(uint8_t(TypeKind::Index) + (&entry - kKeywordTypes));
}
inline const KeywordType *keywordTypeOfKind(uint8_t kind) {
  size_t index = size_t(kind) - size_t(TypeKind::Index); // wraps for kinds below Index
  return index < std::size(kKeywordTypes) ? &kKeywordTypes[index] : nullptr;
}

// Which optional parts an operation record carries.
namespace OpMask {
enum : uint8_t {
  Attributes = 1 << 0,
  Properties = 1 << 1,
  Results = 1 << 2,
  Operands = 1 << 3,
  Regions = 1 << 4,
  // With Regions: the regions are one length-framed unit, numbered on its own.
  Framed = 1 << 5,
  AllOfVersion1 = (1 << 5) - 1,
  All = (1 << 6) - 1,
};
} // namespace OpMask

// Vector scalability: absent, or one byte (0 or 1) per dimension.
enum class Scalable : uint8_t { None, PerDim };

// The bytes the writer produces: a growing buffer whose appends are a bounds
// check and a store, since the writer appends a few bytes at a time.
class ByteBuffer {
public:
  size_t size() const { return length; }
  bool empty() const { return length == 0; }
  const char *data() const { return bytes.get(); }
  void clear() { length = 0; }
  void push_back(char c) { *reserve(1) = c, ++length; }
  void append(const char *from, size_t n) {
    if (n == 0) return;
    std::memcpy(reserve(n), from, n);
    length += n;
  }
  ByteBuffer &operator+=(const ByteBuffer &other) {
    append(other.data(), other.size());
    return *this;
  }
  // Room for `n` more bytes at the end; commit(k) keeps the first k of them.
  char *reserve(size_t n) {
    if (capacity - length < n) grow(n);
    return bytes.get() + length;
  }
  void commit(size_t n) { length += n; }

private:
  void grow(size_t n) {
    size_t wanted = std::max(length + n, capacity * 2 + 64);
    auto larger = std::make_unique_for_overwrite<char[]>(wanted);
    if (length) std::memcpy(larger.get(), bytes.get(), length);
    bytes = std::move(larger);
    capacity = wanted;
  }
  std::unique_ptr<char[]> bytes;
  size_t length = 0, capacity = 0;
};

// Unsigned LEB128: seven bits per byte, low bits first, high bit = more.
inline constexpr unsigned kMaxVarIntBytes = 10;
inline void appendVarInt(ByteBuffer &out, uint64_t value) {
  char *at = out.reserve(kMaxVarIntBytes);
  unsigned n = 0;
  while (value >= 0x80) {
    at[n++] = static_cast<char>((value & 0x7F) | 0x80);
    value >>= 7;
  }
  at[n++] = static_cast<char>(value);
  out.commit(n);
}

// Signed values are zig-zag mapped so that small negatives stay short.
inline constexpr uint64_t zigZagEncode(int64_t v) {
  return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63);
}
inline constexpr int64_t zigZagDecode(uint64_t v) {
  return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1);
}

inline void appendFixed64(ByteBuffer &out, uint64_t value) {
  for (unsigned i = 0; i < 8; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

} // namespace omta::bytecode
