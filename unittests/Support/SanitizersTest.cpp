// SPDX-License-Identifier: Apache-2.0
// What vorn/Sanitizers.h reads from the compiler agrees with the sanitizer
// runtimes the program is linked with, however the flags were given
// (TAZU_ENABLE_SANITIZERS, or -fsanitize=... in CMAKE_CXX_FLAGS): tazu-opt
// frees its IR on exit exactly when a leak checker looks.
#include "vorn/Sanitizers.h"

#include <gtest/gtest.h>

// Defined by the runtimes only: null in a program without them.
extern "C" [[gnu::weak]] void __lsan_do_leak_check();
extern "C" [[gnu::weak]] void __tsan_init();

namespace {

TEST(SanitizersTest, CompilerAgreesWithTheLinkedRuntime) {
  EXPECT_EQ(vorn::kLeakSanitizer, __lsan_do_leak_check != nullptr);
  EXPECT_EQ(vorn::kThreadSanitizer, __tsan_init != nullptr);
}

} // namespace
