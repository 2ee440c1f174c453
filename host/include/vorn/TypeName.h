// SPDX-License-Identifier: Apache-2.0
// The qualified name of a C++ class, as the compiler spells it
// ("omta::IntegerAttr"), for messages that name an expected kind.
#pragma once

#include "vorn/StringRef.h"

namespace vorn {

template <typename T> StringRef getTypeName() {
  StringRef name = __PRETTY_FUNCTION__;
  // gcc: "... getTypeName() [with T = omta::IntegerAttr; ...]"; clang: "... [T = omta::IntegerAttr]".
  size_t start = name.find("T = ");
  if (start == StringRef::npos) return "unknown";
  name = name.drop_front(start + 4);
  size_t end = name.find(';');
  if (end == StringRef::npos) end = name.find(']');
  return name.take_front(end);
}

} // namespace vorn
