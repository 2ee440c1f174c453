// SPDX-License-Identifier: Apache-2.0
// Every operation of the dialect, in registration order: their class names in
// alphabetical order (checked where the list is read, Registration.cpp). The
// dialect registers them and getOpDeclarations() lists them from this list;
// TazuOp refuses to compile for a class that is not in it. The list declares
// the classes, so that the operations' headers can read it.
#pragma once

#include "omta/IR/OpFacts.h"

namespace omta::tazu {

using TazuOperations =
    List<class BlockLoad2dOp, class BlockLoadOp, class BlockPrefetch2dOp, class BlockStore2dOp, class BlockStoreOp,
         class ExtfOp, class GridDimXOp, class GridDimYOp, class GridDimZOp, class LaneIdOp, class MMAMxOp, class MMAOp,
         class MemfenceOp, class PrefetchOp, class SubgroupIdOp, class SubgroupSizeOp, class TruncfOp,
         class WorkgroupDimXOp, class WorkgroupDimYOp, class WorkgroupDimZOp, class WorkgroupIdXOp,
         class WorkgroupIdYOp, class WorkgroupIdZOp, class WorkitemIdXOp, class WorkitemIdYOp, class WorkitemIdZOp>;

} // namespace omta::tazu
