// SPDX-License-Identifier: Apache-2.0
// Reading textual IR.
#pragma once

#include "omta/IR/BuiltinDialect.h"
#include "omta/IR/NestingLimits.h"
#include "omta/Parser/SourceMgr.h"

namespace omta {

// Code completion: a parser told a position in its buffer stops there; a
// keyword read at that position comes out empty, and what the reader would
// have accepted there is collected here.
class CodeCompleteContext {
public:
  explicit CodeCompleteContext(SMLoc completeLoc) : completeLoc(completeLoc) {}
  SMLoc getCodeCompleteLoc() const { return completeLoc; }
  const std::vector<std::string> &getCompletions() const { return completions; }
  void addCompletions(vorn::ArrayRef<vorn::StringRef> tokens) {
    for (vorn::StringRef token : tokens) completions.push_back(token.str());
  }

private:
  SMLoc completeLoc;
  std::vector<std::string> completions;
};

struct ParserConfig {
  CodeCompleteContext *codeComplete = nullptr;
  // An unknown operation of a known dialect gets the note "did you mean
  // 'dialect.op'?": the dialect's registered name at the smallest edit
  // distance, when that is at most a third of the written name's length.
  bool suggestOperationNames = false;
};

// Every entry point needs a context (a null one is a fatal error), which must
// outlive the IR, attributes and types it returns.

// Parses the buffer `bufferId` of `mgr`. The top-level operations go into a
// new builtin.module, unless the buffer holds exactly one builtin.module,
// which is returned as it is. On failure the errors have been reported and
// the result is null. The IR is not verified.
OwningOpRef<ModuleOp> parseSourceBuffer(SourceMgr &mgr, unsigned bufferId, OMTAContext *context,
                                        const ParserConfig &config = {});

// Convenience: parses `source` as a buffer named `bufferName`.
OwningOpRef<ModuleOp> parseSourceString(vorn::StringRef source, OMTAContext *context,
                                        vorn::StringRef bufferName = "<string>");

// Parses one attribute or type from `text`, read in place (the whole text
// must be consumed). Errors are located in a buffer named "<string>".
Attribute parseAttribute(vorn::StringRef text, OMTAContext *context, const ParserConfig &config = {});
Type parseType(vorn::StringRef text, OMTAContext *context, const ParserConfig &config = {});

} // namespace omta
