// SPDX-License-Identifier: Apache-2.0
// Locations: where an operation or a diagnostic comes from.
#pragma once

#include <cstdint>
#include <optional>
#include <type_traits>
#include <vector>

#include "omta/IR/BuiltinAttributes.h"

namespace omta {

namespace detail {
// Declared ahead because FileLineColLoc names it as a template argument; the definition has to
// wait until StringAttr and the class are in place.
struct FileLineColLocStorage;
}

class LocationAttr : public Attribute {
public:
  using Attribute::Attribute;
  static bool classof(Attribute attr);
};

class UnknownLoc : public AttrBase<UnknownLoc, LocationAttr, detail::UnitAttrStorage> {
public:
  using Base::Base;
  static constexpr vorn::StringRef name = "builtin.unknown_loc";
  static UnknownLoc get(OMTAContext *context);
};

class FileLineColLoc : public AttrBase<FileLineColLoc, LocationAttr, detail::FileLineColLocStorage> {
public:
  using Base::Base;
  static constexpr vorn::StringRef name = "builtin.file_line_col_loc";
  static FileLineColLoc get(OMTAContext *context, vorn::StringRef filename, unsigned line, unsigned column);
  static FileLineColLoc get(StringAttr filename, unsigned line, unsigned column);
  StringAttr getFilename() const;
  unsigned getLine() const;
  unsigned getColumn() const;
};

// A file, line and column: what a file location says, however it is held.
struct FilePosition {
  StringAttr filename;
  unsigned line, column;
  bool operator==(const FilePosition &) const = default;
  template <typename H> friend H AbslHashValue(H h, const FilePosition &p) {
    return H::combine(std::move(h), p.filename, p.line, p.column);
  }
};

// A buffer of parsed text as its locations see it: the buffer's name and
// where its lines start, so that an offset into it gives a line and column
// long after the text itself is gone. Made by the context
// (OMTAContext::addLocationBuffer) and never changed afterwards, so read from
// any thread without a lock.
class LocationBuffer {
public:
  // `lineOffset` lines come before the text in its file (a part of a split
  // input), so that lines count from the start of the file.
  LocationBuffer(StringAttr name, vorn::StringRef text, unsigned lineOffset);
  StringAttr getName() const { return name; }
  // The line (0-based within the text) holding `offset`; `hint` is a line at
  // or before it to count forward from, when the caller knows one.
  size_t findLine(uint64_t offset, size_t hint = 0) const;
  FilePosition getPosition(uint64_t offset, size_t line) const;

private:
  template <typename Starts> size_t findLineIn(const Starts &starts, uint64_t offset, size_t hint) const;
  uint64_t lineStart(size_t line) const { return wide.empty() ? narrow[line] : wide[line]; }

  StringAttr name;
  unsigned lineOffset;
  // Offsets of the line starts: 32 bits while the text is under 4 GiB.
  std::vector<uint32_t> narrow;
  std::vector<uint64_t> wide;
};

// Remembers the last line found, so that positions asked for in text order
// (printing or writing a parsed module) are found by counting forward
// instead of searching. One per thread: it is the caller's, not shared.
struct LocationCursor {
  const LocationBuffer *buffer = nullptr;
  size_t line = 0;
};

// Where an operation, a block argument or a diagnostic comes from: a value of
// 16 bytes, copied freely, that is one of
//  - a location attribute (UnknownLoc, FileLineColLoc);
//  - a position in a buffer of parsed text (LocationBuffer, offset): what the
//    parser gives every operation, at the cost of two stores;
//  - a file position (filename, line, column) held inline, not uniqued: what
//    the bytecode reader gives.
// The last two are file locations: their line and column are worked out when
// asked for (getFilePosition, or on conversion to a FileLineColLoc, which is
// then uniqued). Two locations are equal when they name the same place,
// whatever their kinds. Never null once made from a LocationAttr.
class Location {
public:
  Location(LocationAttr loc) : tagged(reinterpret_cast<uintptr_t>(loc.getAsOpaquePointer())) {}
  Location(UnknownLoc loc) : Location(LocationAttr(loc)) {}
  Location(FileLineColLoc loc) : Location(LocationAttr(loc)) {}
  static Location inBuffer(const LocationBuffer *buffer, uint64_t offset) {
    return Location(reinterpret_cast<uintptr_t>(buffer) | kBuffer, offset);
  }
  static Location atFilePosition(StringAttr filename, unsigned line, unsigned column) {
    return Location(reinterpret_cast<uintptr_t>(filename.getAsOpaquePointer()) | kFile, uint64_t(line) << 32 | column);
  }

  // The attribute form: a file location becomes a uniqued FileLineColLoc.
  operator LocationAttr() const { return isAttribute() ? getAttribute() : materialize(); }
  LocationAttr operator*() const { return *this; }
  struct AttrArrow {
    LocationAttr attr;
    const LocationAttr *operator->() const { return &attr; }
  };
  AttrArrow operator->() const { return {*this}; }

  OMTAContext *getContext() const;
  // The file, line and column of a file location (of whichever kind); none
  // for the others. `cursor` makes requests in text order cheap.
  std::optional<FilePosition> getFilePosition() const;
  std::optional<FilePosition> getFilePosition(LocationCursor &cursor) const;

  template <typename T> bool isa() const {
    if (isAttribute()) return getAttribute().isa<T>();
    return std::is_base_of_v<T, FileLineColLoc>;
  }
  template <typename T> T dyn_cast() const {
    if (isAttribute()) return getAttribute().dyn_cast<T>();
    if constexpr (std::is_base_of_v<T, FileLineColLoc>) return T(materialize().getImpl());
    else return T();
  }
  friend bool operator==(Location a, Location b) {
    return (a.tagged == b.tagged && a.payload == b.payload) ||
           (!(a.isAttribute() && b.isAttribute()) && a.samePlace(b));
  }
  void print(vorn::raw_ostream &os) const;

private:
  // The kind is in the low bits of the pointer: storages and buffers are
  // aligned to at least 8.
  static constexpr uintptr_t kAttribute = 0, kBuffer = 1, kFile = 2, kKindMask = 7;
  Location(uintptr_t tagged, uint64_t payload) : tagged(tagged), payload(payload) {}
  bool isAttribute() const { return (tagged & kKindMask) == kAttribute; }
  LocationAttr getAttribute() const { return LocationAttr(reinterpret_cast<const detail::AttributeStorage *>(tagged)); }
  const void *getPointer() const { return reinterpret_cast<const void *>(tagged & ~kKindMask); }
  LocationAttr materialize() const;
  bool samePlace(Location other) const;

  uintptr_t tagged;
  uint64_t payload = 0; // the buffer offset, or line << 32 | column
};
static_assert(sizeof(Location) == 16 && std::is_trivially_copyable_v<Location>);

namespace detail {
struct FileLineColLocStorage : AttributeStorage {
  struct KeyTy {
    StringAttr filename;
    unsigned line, column;
  };
  StringAttr filename;
  unsigned line, column;
  static uint64_t hashKey(const KeyTy &k) { return vorn::hash_combine(k.filename, k.line, k.column); }
  bool operator==(const KeyTy &k) const { return filename == k.filename && line == k.line && column == k.column; }
  static FileLineColLocStorage *construct(StorageAllocator &a, const KeyTy &k) {
    auto *s = new (a.allocate<FileLineColLocStorage>()) FileLineColLocStorage();
    s->filename = k.filename;
    s->line = k.line;
    s->column = k.column;
    return s;
  }
};
} // namespace detail

} // namespace omta
