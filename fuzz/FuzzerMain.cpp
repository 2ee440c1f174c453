// SPDX-License-Identifier: Apache-2.0
// The libFuzzer entry point of one target; the build compiles this file once
// per target, naming it in TAZU_FUZZ_TARGET.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "FuzzTargets.h"

#ifndef TAZU_FUZZ_TARGET
#error "TAZU_FUZZ_TARGET names the target this fuzzer runs"
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const omta::tazu::fuzz::Target *const target = [] {
    const omta::tazu::fuzz::Target *found = omta::tazu::fuzz::findTarget(TAZU_FUZZ_TARGET);
    if (!found) {
      std::fprintf(stderr, "no fuzz target named '%s'\n", TAZU_FUZZ_TARGET);
      std::abort();
    }
    return found;
  }();
  // libFuzzer calls in with no state of its own: the runner (and its
  // context) lives for the process.
  static omta::tazu::fuzz::Runner runner;
  // A broken property is a crash to libFuzzer, which saves the input.
  if (omta::tazu::fuzz::Fault fault = runner.run(*target, {reinterpret_cast<const char *>(data), size})) {
    std::fprintf(stderr, "fuzz target '%s': %s\n", TAZU_FUZZ_TARGET, fault->c_str());
    std::abort();
  }
  return 0;
}
