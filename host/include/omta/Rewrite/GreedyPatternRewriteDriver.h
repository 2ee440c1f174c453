// SPDX-License-Identifier: Apache-2.0
// The greedy rewrite driver: folds operations and applies patterns to the
// operations of a region tree until nothing changes.
#pragma once

#include <cstdint>

#include "omta/Rewrite/PatternMatch.h"

namespace omta {

class SideEffectTable;

struct GreedyRewriteConfig {
  // The default of maxNumRewrites: kRewritesPerOperation rewrites for each
  // operation under the root when the driver starts, and at least
  // kMinRewrites. Plenty for patterns that expand an operation many times
  // over; an end for one that never stops (a pattern that replaces an
  // operation by a new one it then rewrites again).
  static constexpr uint64_t kScaledToInput = UINT64_MAX;
  static constexpr uint64_t kRewritesPerOperation = 64;
  static constexpr uint64_t kMinRewrites = 4096;

  // Sweeps over the IR before giving up; each sweep works through a worklist
  // until it is empty.
  unsigned maxIterations = 10;
  // Rewrites (folds, patterns and erasures of unused operations) in all
  // before giving up; 0 for no limit.
  uint64_t maxNumRewrites = kScaledToInput;
  // Whether operations are folded.
  bool fold = true;
  // When given, unused operations the table calls pure are erased.
  const SideEffectTable *sideEffects = nullptr;
};

// What a run of the driver did, for a caller that reports more than
// whether it reached a fixed point.
struct GreedyRewriteOutcome {
  bool changed = false;
  uint64_t numRewrites = 0;
  // When the rewrite limit ended the run: the operation the driver was about
  // to rewrite (still in the IR).
  Operation *limitReachedAt = nullptr;
};

// Folds and rewrites what is nested in `root` (not `root` itself) until a
// sweep changes nothing. Operations are visited in program order, and each
// change puts the operations it touches back on the worklist, so the result
// is the same from run to run. Fails when the limits were reached first;
// `changed` tells whether anything was changed.
//
// Patterns change the IR through the rewriter only, and one that fails
// changes nothing: while the driver runs, the operations under the root are
// guarded (Operation::setEraseGuard), so that erasing one behind the
// rewriter's back is a fatal error naming it, as is a pattern that erases
// its operation and then fails.
LogicalResult applyPatternsGreedily(Operation *root, const FrozenRewritePatternSet &patterns,
                                    const GreedyRewriteConfig &config = {}, bool *changed = nullptr);
LogicalResult applyPatternsGreedily(Operation *root, const FrozenRewritePatternSet &patterns,
                                    const GreedyRewriteConfig &config, GreedyRewriteOutcome &outcome);

} // namespace omta
