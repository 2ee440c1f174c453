// SPDX-License-Identifier: Apache-2.0
// TypeID: a process-unique identity for a C++ class (types, attributes,
// operations, traits, interfaces, dialects), compared by pointer.
#pragma once

#include <cstdint>
#include <functional>

#include "vorn/StringRef.h"

namespace omta {

class TypeID {
public:
  TypeID() = default;

  // One identity per class: the address of a function-local static, created
  // once per instantiation.
  template <typename T> static TypeID get() {
    static const char anchor = 0;
    return TypeID(&anchor);
  }

  // The identity registered under a qualified class name, for classes that are
  // declared in one library and implemented (or only promised) elsewhere. The
  // first call for a name creates it under a lock; callers keep the result in a
  // function-local static, so the lookup happens once per process.
  static TypeID getFromName(vorn::StringRef qualifiedName);

  const void *getAsOpaquePointer() const { return storage; }
  explicit operator bool() const { return storage != nullptr; }
  friend bool operator==(TypeID a, TypeID b) { return a.storage == b.storage; }
  friend bool operator!=(TypeID a, TypeID b) { return a.storage != b.storage; }
  template <typename H> friend H AbslHashValue(H h, TypeID id) { return H::combine(std::move(h), id.storage); }

private:
  explicit TypeID(const void *storage) : storage(storage) {}
  const void *storage = nullptr;
};

} // namespace omta
