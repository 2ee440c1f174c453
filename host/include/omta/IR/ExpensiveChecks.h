// SPDX-License-Identifier: Apache-2.0
// Whether the build checks what costs too much to check always (the CMake
// option TAZU_EXPENSIVE_CHECKS, which defines OMTA_EXPENSIVE_CHECKS for the
// libraries and for every client of the installed package). Under it, an
// erased operation or block is kept, marked, until its context goes, and
// every use of it, of a value it defined, a second erasure and an insertion
// into an erased block are fatal errors naming the operation.
#pragma once

#ifndef OMTA_EXPENSIVE_CHECKS
#define OMTA_EXPENSIVE_CHECKS 0
#endif

namespace omta {
inline constexpr bool kExpensiveChecks = OMTA_EXPENSIVE_CHECKS != 0;
} // namespace omta
