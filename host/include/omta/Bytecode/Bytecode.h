// Reading and writing the bytecode form of IR (see docs/bytecode.md).
#pragma once

#include "omta/Dialect/Builtin/BuiltinDialect.h"
#include "vorn/raw_ostream.h"

namespace omta {

// True when `buffer` starts with the bytecode magic bytes.
bool isBytecode(vorn::StringRef buffer);

// Writes `op` (typically a module) and everything nested in it.
LogicalResult writeBytecode(Operation *op, vorn::raw_ostream &os);

// Reads a module from bytecode. Any malformed input gives an error
// ("malformed bytecode: ..." with the byte offset) and null; `bufferName`
// names the input in messages.
OwningOpRef<ModuleOp> readBytecode(vorn::StringRef buffer, OMTAContext *context,
                                   vorn::StringRef bufferName = "<bytecode>");

} // namespace omta
