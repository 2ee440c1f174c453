// SPDX-License-Identifier: Apache-2.0
// The interfaces through which operations read and write their own parts of
// bytecode belong to the IR core, so that operations declared there can use
// them; this path forwards.
#pragma once

#include "omta/IR/BytecodeOpInterface.h"
