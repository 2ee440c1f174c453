// SPDX-License-Identifier: Apache-2.0
// tazu-opt: reads textual IR or bytecode, verifies it and writes it back as
// text or bytecode. The test suite runs everything through it.
#include "omta/Pass/PassRegistry.h"
#include "omta/Transforms/Passes.h"
#include "tazu/TazuOptMain.h"
#include "tazu/TazuPasses.h"

int main(int argc, char **argv) {
  omta::PassRegistry registry;
  omta::registerHostPasses(registry);
  omta::tazu::registerTazuPasses(registry);
  return omta::tazu::tazuOptMain(argc, argv, registry);
}
