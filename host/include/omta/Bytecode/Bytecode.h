// SPDX-License-Identifier: Apache-2.0
// Reading and writing the bytecode form of IR (see docs/bytecode.md).
#pragma once

#include "omta/IR/BuiltinDialect.h"
#include "omta/IR/NestingLimits.h"
#include "vorn/raw_ostream.h"

namespace omta {

// Regions nest at most this deep in bytecode, and so do attributes and types:
// as deep as text nests them, plus one for what the parser adds around them
// (the module that holds the top-level operations, the dictionary that holds
// an operation's attributes), so that whatever text reads, bytecode carries.
constexpr unsigned kMaxBytecodeNestingDepth = kMaxParserNestingDepth + 1;

// True when `buffer` starts with the bytecode magic bytes.
bool isBytecode(vorn::StringRef buffer);

// The format version that writeBytecode writes (older versions still read).
uint64_t getBytecodeFormatVersion();

// Writes `op` (typically a module) and everything nested in it.
LogicalResult writeBytecode(Operation *op, vorn::raw_ostream &os);

// Reads a module from bytecode. Any malformed input gives an error
// ("malformed bytecode: ..." with the byte offset) and null; `bufferName`
// names the input in messages. `context` must not be null (a fatal error).
OwningOpRef<ModuleOp> readBytecode(vorn::StringRef buffer, OMTAContext *context,
                                   vorn::StringRef bufferName = "<bytecode>");

} // namespace omta
