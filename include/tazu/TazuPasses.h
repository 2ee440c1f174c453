// SPDX-License-Identifier: Apache-2.0
// What the Tazu library adds to a pass pipeline: its passes, its pattern for
// canonicalize and the side effects of its operations.
#pragma once

#include <memory>
#include <string>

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
// tazu-serialize{out-dir=DIR}: for each builtin.module with a 'targets'
// array, and each target in it, writes what the target's GPU target
// interface implementation makes of the module to
// DIR/getSerializedFileName(module name, index of the target).
std::unique_ptr<Pass> createSerializePass();
// "NAME.INDEX.bin": the module's sym_name ("module0", "module1"... for
// modules without one, in the order they come) with every character other
// than letters, digits, '_', '-' and an inner '.' replaced by '_'.
std::string getSerializedFileName(vorn::StringRef moduleName, size_t targetIndex);

// A query whose range admits exactly one value becomes a builtin.constant of
// that value (when the range is as wide as the result).
void populateCanonicalizationPatterns(RewritePatternSet &patterns, OMTAContext *context);

// The side effects of the Tazu operations, read from their declarations.
void addSideEffects(SideEffectTable &table, OMTAContext *context);

// tazu-attach-target and tazu-verify-targets, and the contributions above to
// the registry's standard passes.
void registerTazuPasses(PassRegistry &registry);

} // namespace omta::tazu
