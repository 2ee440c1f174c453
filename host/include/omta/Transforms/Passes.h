// SPDX-License-Identifier: Apache-2.0
// The host's standard passes, and their registration under their argument
// names.
#pragma once

#include <memory>

#include "omta/Pass/Pass.h"
#include "omta/Pass/PassRegistry.h"

namespace omta {

class RewritePatternSet;

// Passes that read side effects or contributed patterns take them from
// `extensions`; without it they know the host's own operations only.
std::unique_ptr<Pass> createCSEPass(std::shared_ptr<const PassExtensions> extensions = nullptr);
std::unique_ptr<Pass> createCanonicalizerPass(std::shared_ptr<const PassExtensions> extensions = nullptr);
std::unique_ptr<Pass> createStripDebugInfoPass();
// licm: hoists the loop-invariant pure operations out of builtin.for bodies.
std::unique_ptr<Pass> createLICMPass();
std::unique_ptr<Pass> createPrintOpStatsPass();

// The builtin operations' canonicalization patterns (operations on splats
// of constants, bitcasts of bitcasts, loops that never run, ifs on
// constants); canonicalize adds them.
void populateBuiltinCanonicalizationPatterns(RewritePatternSet &patterns, OMTAContext *context);

// cse, canonicalize, licm, strip-debuginfo and print-op-stats, reading the
// registry's extensions.
void registerHostPasses(PassRegistry &registry);

} // namespace omta
