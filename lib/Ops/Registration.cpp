// SPDX-License-Identifier: Apache-2.0
// The dialect's twenty-six operations, registered in table order: their class
// names in alphabetical order.
#include "tazu/TazuDialect.h"
#include "tazu/TazuOps.h"

namespace omta::tazu {

void TazuDialect::registerOperations() {
  addOperations<BlockLoad2dOp, BlockLoadOp, BlockPrefetch2dOp, BlockStore2dOp, BlockStoreOp, ExtfOp, GridDimXOp,
                GridDimYOp, GridDimZOp, LaneIdOp, MMAMxOp, MMAOp, MemfenceOp, PrefetchOp, SubgroupIdOp, SubgroupSizeOp,
                TruncfOp, WorkgroupDimXOp, WorkgroupDimYOp, WorkgroupDimZOp, WorkgroupIdXOp, WorkgroupIdYOp,
                WorkgroupIdZOp, WorkitemIdXOp, WorkitemIdYOp, WorkitemIdZOp>();
}

} // namespace omta::tazu
