// SPDX-License-Identifier: Apache-2.0
// The greedy rewrite driver: folds operations and applies patterns to the
// operations of a region tree until nothing changes.
#pragma once

#include <cstdint>

#include "omta/Rewrite/PatternMatch.h"

namespace omta {

class SideEffectTable;

struct GreedyRewriteConfig {
  // Sweeps over the IR before giving up; each sweep works through a worklist
  // until it is empty.
  unsigned maxIterations = 10;
  // Rewrites (folds and patterns) in all before giving up; 0 for no limit.
  uint64_t maxNumRewrites = 0;
  // Whether operations are folded.
  bool fold = true;
  // When given, unused operations the table calls pure are erased.
  const SideEffectTable *sideEffects = nullptr;
};

// Folds and rewrites what is nested in `root` (not `root` itself) until a
// sweep changes nothing. Operations are visited in program order, and each
// change puts the operations it touches back on the worklist, so the result
// is the same from run to run. Fails when the limits were reached first;
// `changed` tells whether anything was changed.
LogicalResult applyPatternsGreedily(Operation *root, const FrozenRewritePatternSet &patterns,
                                    const GreedyRewriteConfig &config = {}, bool *changed = nullptr);

} // namespace omta
