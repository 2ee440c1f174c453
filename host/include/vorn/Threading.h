// SPDX-License-Identifier: Apache-2.0
// What a thread the project starts needs.
#pragma once

#include <cstddef>

namespace vorn {

// The stack size every thread the project starts must be given. The deepest
// nesting the parser accepts (256 levels; nested functions are the costliest
// kind) takes about 640 KiB of stack to parse, verify, print and write as
// bytecode in a release build (docs/performance.md), and several times that
// in sanitizer and debug builds. 8 MiB, the usual stack of a main thread,
// leaves room for all of them. A thread made with default attributes gets
// whatever the C library chooses, which can be far less, so set it.
inline constexpr size_t kThreadStackSize = size_t(8) << 20;

} // namespace vorn
