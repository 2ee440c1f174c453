// SPDX-License-Identifier: Apache-2.0
// Hashing on xxh3_64bits: a hash of bytes, and a combiner for several values.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "vorn/StringRef.h"

namespace vorn {

using hash_code = uint64_t;

uint64_t xxh3_64bits(const void *data, size_t size);
inline uint64_t xxh3_64bits(StringRef text) { return xxh3_64bits(text.data(), text.size()); }

namespace detail {
template <typename T> uint64_t toWord(const T &value) {
  if constexpr (std::is_pointer_v<T>) {
    return reinterpret_cast<uintptr_t>(value);
  } else if constexpr (std::is_enum_v<T>) {
    return static_cast<uint64_t>(value);
  } else if constexpr (std::is_integral_v<T>) {
    return static_cast<uint64_t>(value);
  } else if constexpr (std::is_convertible_v<const T &, StringRef>) {
    return xxh3_64bits(StringRef(value));
  } else {
    return hash_value(value); // found by argument-dependent lookup
  }
}
} // namespace detail

// Combines the hashes of all arguments, in order: their words are hashed
// together by one xxh3 call, which is what uniquing spends its time on.
template <typename... Ts> hash_code hash_combine(const Ts &...values) {
  const uint64_t words[] = {0x9e3779b97f4a7c15ull, detail::toWord(values)...};
  return xxh3_64bits(words, sizeof(words));
}

} // namespace vorn
