// SPDX-License-Identifier: Apache-2.0
#include "omta/Pass/PassRegistry.h"

#include "omta/Pass/Pass.h"
#include "omta/Pass/SideEffects.h"

namespace omta {

// Keeps the passes known by name, with the factories that make them, and runs the functions that
// extend the canonicalization patterns and the side effect table.
void PassExtensions::populateCanonicalizationPatterns(RewritePatternSet &patterns, OMTAContext *context) const {
  for (const PatternFn &fn : patternFns) fn(patterns, context);
}

void PassExtensions::populateSideEffects(SideEffectTable &table, OMTAContext *context) const {
  addHostSideEffects(table, context);
  for (const SideEffectFn &fn : sideEffectFns) fn(table, context);
}

void PassRegistry::registerPass(vorn::StringRef argument, vorn::StringRef description, PassFactory factory) {
  // Registering a name again replaces the earlier entry.
  passes.insert_or_assign(argument.str(), Entry{argument.str(), description.str(), std::move(factory)});
}

void PassRegistry::registerPass(PassFactory factory) {
  std::unique_ptr<Pass> sample = factory();
  // The sample, made only to ask for its name and description, must live until both are copied
  // into the entry.
  registerPass(sample->getArgument(), sample->getDescription(), std::move(factory));
}

const PassRegistry::Entry *PassRegistry::lookup(vorn::StringRef argument) const {
  auto it = passes.find(std::string_view(argument));
  return it == passes.end() ? nullptr : &it->second;
}

} // namespace omta
