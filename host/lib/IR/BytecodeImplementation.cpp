// SPDX-License-Identifier: Apache-2.0
// The anchors of the bytecode interfaces operations read and write through.
#include "omta/IR/BytecodeImplementation.h"

namespace omta {

DialectBytecodeReader::~DialectBytecodeReader() = default;
DialectBytecodeWriter::~DialectBytecodeWriter() = default;

} // namespace omta
