// Reading textual IR.
#pragma once

#include "omta/Dialect/Builtin/BuiltinDialect.h"
#include "omta/Parser/SourceMgr.h"

namespace omta {

// Limits on hostile input. Nesting deeper than this (regions, attributes or
// types within one another) is an error, not a stack overflow.
constexpr unsigned kMaxParserNestingDepth = 256;

// Parses the buffer `bufferId` of `mgr`. The top-level operations go into a
// new builtin.module, unless the buffer holds exactly one builtin.module,
// which is returned as it is. On failure the errors have been reported and
// the result is null. The IR is not verified.
OwningOpRef<ModuleOp> parseSourceBuffer(SourceMgr &mgr, unsigned bufferId, OMTAContext *context);

// Convenience: parses `source` as a buffer named `bufferName`.
OwningOpRef<ModuleOp> parseSourceString(vorn::StringRef source, OMTAContext *context,
                                        vorn::StringRef bufferName = "<string>");

// Parses one attribute or type from `text` (the whole text must be consumed).
Attribute parseAttribute(vorn::StringRef text, OMTAContext *context);
Type parseType(vorn::StringRef text, OMTAContext *context);

} // namespace omta
