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
#include "tazu/TazuOperationList.h"
