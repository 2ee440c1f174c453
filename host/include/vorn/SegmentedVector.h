// SPDX-License-Identifier: Apache-2.0
// An array that grows by whole segments instead of copying itself: for
// tables of one entry per value of a module, which may hold millions and are
// at their largest when the module is. Indexing is a shift and a mask. The
// first segment grows by doubling (so that the many small tables, one per
// region, stay small) and moves while it does; the others never move.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

namespace vorn {

template <typename T, unsigned SegmentBits = 12> class SegmentedVector {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                "segments are copied and freed as bytes");

public:
  static constexpr size_t kSegmentSize = size_t(1) << SegmentBits;

  size_t size() const { return count; }
  bool empty() const { return count == 0; }
  T &operator[](size_t i) { return segments[i >> SegmentBits][i & kMask]; }
  const T &operator[](size_t i) const { return segments[i >> SegmentBits][i & kMask]; }
  T &back() { return (*this)[count - 1]; }

  void push_back(const T &value) {
    if (count < kSegmentSize) {
      if (count == firstCapacity) growFirst();
    } else if ((count & kMask) == 0) {
      segments.push_back(std::make_unique_for_overwrite<T[]>(kSegmentSize));
    }
    (*this)[count++] = value;
  }

private:
  static constexpr size_t kMask = kSegmentSize - 1;
  static constexpr size_t kFirstCapacity = kSegmentSize < 16 ? kSegmentSize : 16;

  void growFirst() {
    size_t capacity = firstCapacity ? firstCapacity * 2 : kFirstCapacity;
    auto larger = std::make_unique_for_overwrite<T[]>(capacity);
    if (count) std::memcpy(larger.get(), segments[0].get(), count * sizeof(T));
    if (segments.empty()) segments.push_back(std::move(larger));
    else segments[0] = std::move(larger);
    firstCapacity = capacity;
  }

  std::vector<std::unique_ptr<T[]>> segments;
  size_t count = 0;
  size_t firstCapacity = 0;
};

} // namespace vorn
