// SPDX-License-Identifier: Apache-2.0
// isa / cast / dyn_cast over value handles (types, attributes, operations)
// whose classes provide `static bool classof(Base)`.
#pragma once

#include <cstdlib>
#include <type_traits>

namespace vorn {

// Checked conversions between handle kinds, all resting on isa, which tests for null before it
// asks To::classof. A null value therefore matches no kind: cast ends in the fatal error, while
// dyn_cast returns a default-constructed To.
[[noreturn]] void report_fatal_error(const char *message);

template <typename To, typename From> bool isa(const From &value) {
  if constexpr (std::is_pointer_v<From>) {
    return value && To::classof(value);
  } else {
    return static_cast<bool>(value) && To::classof(value);
  }
}
// Peels off one kind per step and stops at the first match, so isa<A, B, C>(v) tests A, then B,
// then C.
template <typename First, typename Second, typename... Rest, typename From> bool isa(const From &value) {
  return isa<First>(value) || isa<Second, Rest...>(value);
}
template <typename... Ts, typename From> bool isa_and_present(const From &value) {
  return static_cast<bool>(value) && isa<Ts...>(value);
}

template <typename To, typename From> To cast(const From &value) {
  if (!isa<To>(value)) report_fatal_error("cast<Ty>() argument of incompatible type");
  if constexpr (std::is_pointer_v<From>) return To(value);
  else return To(value.getImpl());
}
// Pointers convert directly; other handles are rebuilt from getImpl(), so the result refers to the
// same underlying object.
template <typename To, typename From> To dyn_cast(const From &value) {
  if constexpr (std::is_pointer_v<From>) return isa<To>(value) ? To(value) : To();
  else return isa<To>(value) ? To(value.getImpl()) : To();
}
// Same as dyn_cast, which already accepts null.
template <typename To, typename From> To dyn_cast_or_null(const From &value) { return dyn_cast<To>(value); }
template <typename To, typename From> To dyn_cast_if_present(const From &value) { return dyn_cast<To>(value); }

} // namespace vorn
