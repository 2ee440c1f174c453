// SPDX-License-Identifier: Apache-2.0
// A non-owning view of a contiguous array, constructible from the containers
// and brace lists the builders are called with.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <vector>

#include "absl/container/inlined_vector.h"

namespace vorn {

// Pairs a pointer with a length over elements stored elsewhere. The constructors copy no element,
// so a view holds only while that storage lives and stays put; a vector that reallocates leaves
// its views dangling. Indexing and narrowing check no bounds, which leaves the ranges to the
// caller. MutableArrayRef is the writable counterpart and converts to the read-only view, while
// vec() makes a copy that outlives the storage.
template <typename T> class ArrayRef {
public:
  using value_type = T;
  using iterator = const T *;

  constexpr ArrayRef() = default;
  // Lets a single element pass where an array is expected. It keeps the argument's address, so a
  // view of a temporary must not outlive the full expression.
  constexpr ArrayRef(const T &one) : ptr(&one), count(1) {}
  constexpr ArrayRef(const T *data, size_t size) : ptr(data), count(size) {}
  // The list lives until the end of the full expression, which is all a call needs.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winit-list-lifetime"
#endif
  constexpr ArrayRef(std::initializer_list<T> list) : ptr(list.begin()), count(list.size()) {}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
  template <typename A> ArrayRef(const std::vector<T, A> &v) : ptr(v.data()), count(v.size()) {}
  template <size_t N, typename A> ArrayRef(const absl::InlinedVector<T, N, A> &v) : ptr(v.data()), count(v.size()) {}
  template <size_t N> constexpr ArrayRef(const std::array<T, N> &a) : ptr(a.data()), count(N) {}
  template <size_t N> constexpr ArrayRef(const T (&a)[N]) : ptr(a), count(N) {}
  constexpr ArrayRef(std::span<const T> s) : ptr(s.data()), count(s.size()) {}

  constexpr const T *data() const { return ptr; }
  constexpr size_t size() const { return count; }
  constexpr bool empty() const { return count == 0; }
  constexpr const T *begin() const { return ptr; }
  constexpr const T *end() const { return ptr + count; }
  constexpr const T &operator[](size_t i) const { return ptr[i]; }
  constexpr const T &front() const { return ptr[0]; }
  constexpr const T &back() const { return ptr[count - 1]; }
  constexpr ArrayRef slice(size_t start, size_t n) const { return ArrayRef(ptr + start, n); }
  // Needs n <= size(): the subtraction is unsigned, so dropping 3 of 2 elements would give a huge
  // count instead of an empty view.
  constexpr ArrayRef drop_front(size_t n = 1) const { return ArrayRef(ptr + n, count - n); }
  std::vector<T> vec() const { return std::vector<T>(begin(), end()); }

  // Compares contents, not addresses: views of different storage are equal when their elements
  // are, and two empty views are equal whatever their pointers.
  friend bool operator==(ArrayRef a, ArrayRef b) {
    if (a.count != b.count) return false;
    for (size_t i = 0; i < a.count; ++i)
      if (!(a.ptr[i] == b.ptr[i])) return false;
    return true;
  }

private:
  const T *ptr = nullptr;
  size_t count = 0;
};

template <typename T> class MutableArrayRef {
public:
  constexpr MutableArrayRef() = default;
  constexpr MutableArrayRef(T *data, size_t size) : ptr(data), count(size) {}
  constexpr T *data() const { return ptr; }
  constexpr size_t size() const { return count; }
  constexpr bool empty() const { return count == 0; }
  constexpr T *begin() const { return ptr; }
  constexpr T *end() const { return ptr + count; }
  // Const applies to the view, not to the elements, so even a const view hands out writable
  // references.
  constexpr T &operator[](size_t i) const { return ptr[i]; }
  operator ArrayRef<T>() const { return ArrayRef<T>(ptr, count); }

private:
  T *ptr = nullptr;
  size_t count = 0;
};

} // namespace vorn
