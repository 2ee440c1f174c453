// SPDX-License-Identifier: Apache-2.0
// Locations: where an operation or a diagnostic comes from.
#pragma once

#include "omta/IR/BuiltinAttributes.h"

namespace omta {

namespace detail {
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

// A location value: never null once made from a LocationAttr.
class Location {
public:
  Location(LocationAttr loc) : impl(loc) {}
  Location(UnknownLoc loc) : impl(loc) {}
  Location(FileLineColLoc loc) : impl(loc) {}
  operator LocationAttr() const { return impl; }
  LocationAttr operator*() const { return impl; }
  const LocationAttr *operator->() const { return &impl; }
  OMTAContext *getContext() const { return impl.getContext(); }
  template <typename T> T dyn_cast() const { return impl.dyn_cast<T>(); }
  template <typename T> bool isa() const { return impl.isa<T>(); }
  friend bool operator==(Location a, Location b) { return a.impl == b.impl; }
  void print(vorn::raw_ostream &os) const;

private:
  LocationAttr impl;
};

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
