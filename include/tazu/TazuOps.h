// SPDX-License-Identifier: Apache-2.0
// Every operation of the Tazu dialect. Each subsystem's operations live in a
// header of their own; this one includes them all.
#pragma once

#include "tazu/BlockOps1d.h"
#include "tazu/BlockOps2d.h"
#include "tazu/ConversionOps.h"
#include "tazu/FenceOp.h"
#include "tazu/MatrixOps.h"
#include "tazu/QueryOps.h"

namespace omta::tazu {

// Every operation of the dialect, in registration order: their class names in
// alphabetical order (checked where the list is read, Registration.cpp). The
// dialect registers them and getOpDeclarations() lists them from this list.
using TazuOperations =
    List<BlockLoad2dOp, BlockLoadOp, BlockPrefetch2dOp, BlockStore2dOp, BlockStoreOp, ExtfOp, GridDimXOp, GridDimYOp,
         GridDimZOp, LaneIdOp, MMAMxOp, MMAOp, MemfenceOp, PrefetchOp, SubgroupIdOp, SubgroupSizeOp, TruncfOp,
         WorkgroupDimXOp, WorkgroupDimYOp, WorkgroupDimZOp, WorkgroupIdXOp, WorkgroupIdYOp, WorkgroupIdZOp,
         WorkitemIdXOp, WorkitemIdYOp, WorkitemIdZOp>;

} // namespace omta::tazu
