// SPDX-License-Identifier: Apache-2.0
// Small algorithms over ranges that the IR code would otherwise write out
// again and again.
#pragma once

#include <utility>

namespace vorn {

// Calls `each` on every element of `range` in order, writing ", " to `os`
// between two elements: the separated lists of the textual form.
template <typename Range, typename Stream, typename EachFn>
void interleaveComma(const Range &range, Stream &os, EachFn &&each) {
  bool first = true;
  for (auto &&element : range) {
    if (!first) os << ", ";
    first = false;
    each(element);
  }
}

} // namespace vorn
