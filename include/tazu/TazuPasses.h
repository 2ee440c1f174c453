// SPDX-License-Identifier: Apache-2.0
// What the Tazu library adds to a pass pipeline: its passes, its pattern for
// canonicalize and the side effects of its operations.
#pragma once

#include <memory>

#include "omta/Pass/Pass.h"
#include "omta/Pass/PassRegistry.h"
#include "omta/Pass/SideEffects.h"

namespace omta::tazu {

// Runs the target attribute's verifier on every #tazu.target that an
// operation under `root` holds, in its attributes or properties at any depth,
// and reports each failure at that operation.
[[nodiscard]] LogicalResult verifyTargets(Operation *root);

std::unique_ptr<Pass> createAttachTargetPass();
std::unique_ptr<Pass> createVerifyTargetsPass();

// A query whose range admits exactly one value becomes a builtin.constant of
// that value (when the range is as wide as the result).
void populateCanonicalizationPatterns(RewritePatternSet &patterns, OMTAContext *context);

// The side effects of the Tazu operations, read from their declarations.
void addSideEffects(SideEffectTable &table, OMTAContext *context);

// tazu-attach-target and tazu-verify-targets, and the contributions above to
// the registry's standard passes.
void registerTazuPasses(PassRegistry &registry);

} // namespace omta::tazu
