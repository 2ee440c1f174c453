// SPDX-License-Identifier: Apache-2.0
// Reading textual IR.
#pragma once

#include <optional>
#include <vector>

#include "omta/IR/BuiltinDialect.h"
#include "omta/IR/NestingLimits.h"
#include "omta/Parser/SourceMgr.h"

namespace vorn {
class ThreadPool;
} // namespace vorn

namespace omta {

// Code completion: a parser told a position in its buffer stops there; a
// keyword read at that position comes out empty, and what the reader would
// have accepted there is collected here.
class CodeCompleteContext {
public:
  // What the parser expected at the completion point when that was more than
  // a list of keywords: an operation's name, an attribute, or a dictionary's
  // next key (whose candidates only the dictionary's user knows).
  enum class Expected { Tokens, OperationName, Attribute, DictionaryKey };

  explicit CodeCompleteContext(SMLoc completeLoc) : completeLoc(completeLoc) {}
  SMLoc getCodeCompleteLoc() const { return completeLoc; }
  const std::vector<std::string> &getCompletions() const { return completions; }
  void addCompletions(vorn::ArrayRef<vorn::StringRef> tokens) {
    for (vorn::StringRef token : tokens) completions.push_back(token.str());
  }
  void addCompletion(std::string token) { completions.push_back(std::move(token)); }

  Expected getExpected() const { return expected; }
  void setExpected(Expected what) { expected = what; }
  // The keys a dictionary had before the completion point.
  const std::vector<std::string> &getPresentKeys() const { return presentKeys; }
  void setPresentKeys(std::vector<std::string> keys) { presentKeys = std::move(keys); }

private:
  SMLoc completeLoc;
  Expected expected = Expected::Tokens;
  std::vector<std::string> completions;
  std::vector<std::string> presentKeys;
};

// Where a parse found things, for tools that navigate the text (an editor):
// each operation with the range of its name, and each value with the range
// of its definition and of every use. Ranges point into the parsed buffer.
class SourceIndex {
public:
  struct Range {
    const char *begin = nullptr, *end = nullptr;
    bool contains(const char *p) const { return begin <= p && p < end; }
  };
  struct OperationEntry {
    Operation *op;
    Range name;
    // Just past the operation's last token (its regions and trailing
    // location included); null until the parser has read that far.
    const char *end = nullptr;
  };
  struct ValueEntry {
    Value value;
    Range definition;
    std::vector<Range> uses;
  };

  // In the order the parser made them: an operation after those nested in it.
  const std::vector<OperationEntry> &getOperations() const { return operations; }
  const std::vector<ValueEntry> &getValues() const { return values; }

  // For the parser. A use may name a placeholder that stands for a value
  // defined further on; resolvePlaceholder tells what it became, finish()
  // files every use under its definition.
  void addOperation(Operation *op, Range name) { operations.push_back({op, name}); }
  // The end of the operation added last.
  void setOperationEnd(const char *end) { operations.back().end = end; }
  void addDefinition(Value value, Range range);
  void addUse(Value value, Range range) { pendingUses.emplace_back(value, range); }
  void resolvePlaceholder(Value placeholder, Value value) { placeholders[placeholder.getImpl()] = value; }
  void finish();

  // After a failed parse, which leaves no entries: where the last operation
  // read in full ended (null when none was), so that a tool can tell where
  // the one that failed began.
  const char *getLastCompleteEnd() const { return lastCompleteEnd; }
  void setLastCompleteEnd(const char *end) { lastCompleteEnd = end; }

private:
  std::vector<OperationEntry> operations;
  const char *lastCompleteEnd = nullptr;
  std::vector<ValueEntry> values;
  vorn::DenseMap<detail::ValueImpl *, size_t> valueIndex;
  std::vector<std::pair<Value, Range>> pendingUses;
  vorn::DenseMap<detail::ValueImpl *, Value> placeholders;
};

struct ParserConfig {
  CodeCompleteContext *codeComplete = nullptr;
  // An unknown operation of a known dialect gets the note "did you mean
  // 'dialect.op'?": the dialect's registered name at the smallest edit
  // distance, when that is at most a third of the written name's length.
  bool suggestOperationNames = false;
  // When set, filled with where the operations and values are.
  SourceIndex *index = nullptr;
};

// Whether a bare word starts a builtin type: `vector`, a keyword type (f32,
// index, ...) or an integer type (i32, si8, ui16).
bool isBuiltinTypeKeyword(vorn::StringRef spelling);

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

// Where the top-level operations of `text` start (offsets of their first
// tokens), judged by brackets, strings and comments alone: an operation
// starts at the first token of a line outside every bracket when that token
// is a word or a string, and lines beginning otherwise continue the one
// before. None when the text is not plainly a list of operations (brackets
// that do not balance, a string left open, a line at the top level that
// binds results or defines an alias). A guess the parser checks: it reads
// the operations on the context's threads only when each one ends exactly
// where the next is said to begin. With a pool, slices of about `sliceBytes`
// are scanned on its threads; the result is the same. With `regionEnd`, the
// text starts inside the braces of a region (a module's body), the
// operations are those of the region, and the offset of its closing brace
// goes to `regionEnd`.
std::optional<std::vector<size_t>> findTopLevelOperations(vorn::StringRef text, vorn::ThreadPool *pool = nullptr,
                                                          size_t sliceBytes = size_t(1) << 20,
                                                          size_t *regionEnd = nullptr);

// Parses one attribute or type from `text`, read in place (the whole text
// must be consumed). Errors are located in a buffer named "<string>".
Attribute parseAttribute(vorn::StringRef text, OMTAContext *context, const ParserConfig &config = {});
Type parseType(vorn::StringRef text, OMTAContext *context, const ParserConfig &config = {});

} // namespace omta
