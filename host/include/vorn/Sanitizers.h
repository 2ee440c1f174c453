// SPDX-License-Identifier: Apache-2.0
// Which sanitizers the code is compiled with, as the compiler says, so that
// flags given any way (the project's options, CMAKE_CXX_FLAGS, a wrapper)
// count alike.
#pragma once

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_HWADDRESS__)
#define VORN_ADDRESS_SANITIZER 1
#endif
#if defined(__SANITIZE_THREAD__)
#define VORN_THREAD_SANITIZER 1
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(hwaddress_sanitizer)
#define VORN_ADDRESS_SANITIZER 1
#endif
#if __has_feature(thread_sanitizer)
#define VORN_THREAD_SANITIZER 1
#endif
#if __has_feature(leak_sanitizer)
#define VORN_LEAK_SANITIZER 1
#endif
#endif

namespace vorn {

#ifdef VORN_ADDRESS_SANITIZER
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#ifdef VORN_THREAD_SANITIZER
inline constexpr bool kThreadSanitizer = true;
#else
inline constexpr bool kThreadSanitizer = false;
#endif
// The address sanitizer checks for leaks too (on Linux, by default).
#if defined(VORN_ADDRESS_SANITIZER) || defined(VORN_LEAK_SANITIZER)
inline constexpr bool kLeakSanitizer = true;
#else
inline constexpr bool kLeakSanitizer = false;
#endif

} // namespace vorn
