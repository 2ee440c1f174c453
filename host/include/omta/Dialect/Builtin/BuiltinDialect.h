// SPDX-License-Identifier: Apache-2.0
// The builtin dialect belongs to the IR core, which needs its module and
// function to hold IR; this path stays for code written against it.
#pragma once

#include "omta/IR/BuiltinDialect.h"
