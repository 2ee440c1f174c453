// SPDX-License-Identifier: Apache-2.0
// The parser of operations, regions and blocks, with the SSA name scopes,
// and the OpAsmParser that custom operation forms are read through.
#pragma once

#include <vector>

#include "AsmParserImpl.h"
#include "SSANameTable.h"
#include "vorn/Hashing.h"

namespace omta::detail {

class OperationParser : public Parser {
public:
  using UnresolvedOperand = OpAsmParser::UnresolvedOperand;
  using Argument = OpAsmParser::Argument;

  explicit OperationParser(ParserState &state) : Parser(state) {}

  // Operations and alias definitions up to the end of the buffer; the
  // operations are appended to `block`.
  ParseResult parseTopLevel(Block &block);
  // The operations from the current token to the end of the buffer (or,
  // `inRegion`, to the closing brace of the region being read: a top-level
  // module's), each on a worker of the context's pool, appended to `block`
  // in order. Done only when the result is certain to be the one-thread
  // parse's (same IR, no diagnostic): it returns false, and has changed
  // nothing, whenever it cannot tell.
  bool parseOperationsInParallel(Block &block, bool inRegion);
  // On a worker: one operation that uses no value defined outside it and
  // ends where the next one is expected (`next`: the next one's start, or
  // the end of the buffer or region).
  bool parseIsolatedOperation(Block &block, const char *next, bool inRegion);
  // One operation, appended to `block` as soon as it exists, so that a
  // failure after that point leaves every use inside IR that is torn down.
  ParseResult parseOperation(Block &block);
  // "{" blocks "}". With `entryArguments`, the entry block takes them and
  // has no label.
  ParseResult parseRegion(Region &region, vorn::ArrayRef<Argument> entryArguments);

  // `%name` or `%name#N`.
  ParseResult parseSSAUse(UnresolvedOperand &result);
  // The value a use names, which must have `type`. A name its region has not
  // defined (yet) is a forward reference: a placeholder stands in until the
  // definition, or, at the region's end, the enclosing region's value.
  Value resolveSSAUse(const UnresolvedOperand &operand, Type type);
  Value resolveSSAUseUnindexed(const UnresolvedOperand &operand, Type type);
  // The type of the definition a use names, in its region or an enclosing
  // one, when the text has defined it already; else null.
  Type lookupDefinedType(const UnresolvedOperand &operand);
  // `%name` [":" type] [loc(...)]
  ParseResult parseArgument(Argument &result, bool allowType);

private:
  Operation *parseGenericOperation(Location loc);
  Operation *parseCustomOperation(Location loc);
  std::optional<OperationName> resolveGenericOperationName(vorn::StringRef name, SMLoc loc);
  // Attaches "did you mean ...?" to `diag` when the parser is asked to.
  void suggestOperationName(InFlightDiagnostic &diag, vorn::StringRef name, const Dialect &dialect);
  // `moduleBody`: the region is a top-level module's, whose operations may
  // be read in parallel.
  ParseResult parseRegionBody(Region &region, vorn::ArrayRef<Argument> entryArguments, bool moduleBody);
  ParseResult parseBlockBody(Block &block);
  ParseResult parseBlockDefinition(Region &region);
  ParseResult defineArgument(Block &block, const Argument &argument);
  ParseResult checkUseType(const UnresolvedOperand &operand, Type type, Value prior, SMLoc priorLoc, bool inGroup);
  // Binds `name` to `values` (a result group, or one block argument) in the
  // innermost scope, replacing the placeholders of earlier uses.
  ParseResult defineValues(vorn::StringRef name, SMLoc loc, ValueRange values);

  // One scope per region. Names are slices of the buffer.
  struct ForwardRef {
    Value placeholder;
    SMLoc loc; // of the first use
  };
  struct Scope {
    SSANameTable values;
    vorn::DenseMap<std::pair<std::string_view, unsigned>, ForwardRef> forwardRefs;
    // How many of `forwardRefs` each name has, so that a definition knows
    // when it has met them all.
    vorn::DenseMap<std::string_view, uint32_t> forwardRefCounts;
    vorn::DenseMap<std::string_view, SMLoc> blockLabels;
    // Definitions whose name is not the slice after the '%' at their
    // location (an argument a custom form made up): where each was.
    vorn::DenseMap<const char *, SMLoc> detachedDefinitions;
    // Where a name was defined: as a rule the '%' just before the name.
    SMLoc definitionLoc(const SSANameTable::Entry &entry) const {
      if (detachedDefinitions.empty()) return SMLoc{entry.name - 1}; // every use asks
      auto it = detachedDefinitions.find(entry.name);
      return it == detachedDefinitions.end() ? SMLoc{entry.name - 1} : it->second;
    }
  };
  void pushScope() { scopes.emplace_back(); }
  // Leaves the innermost scope, handing the names it used but never defined
  // to the enclosing one; at the top level they are errors (reported only
  // when `reportUndefined`, i.e. when everything parsed).
  ParseResult popScope(bool reportUndefined);

  std::vector<Scope> scopes;
  // Set while a top-level module is read, until its region starts.
  bool topLevelModule = false;
  static bool isModuleName(const Token &token);
};

// The parser custom operation forms (and the generic form) are read with.
class OpAsmParserImpl final : public AsmParserImpl<OpAsmParser> {
public:
  OpAsmParserImpl(SMLoc nameLoc, OperationParser &parser) : AsmParserImpl(nameLoc, parser), opParser(parser) {}

  ParseResult parseOperand(UnresolvedOperand &result) override;
  OptionalParseResult parseOptionalOperand(UnresolvedOperand &result) override;
  ParseResult parseOperandList(vorn::SmallVector<UnresolvedOperand, 4> &result,
                               Delimiter delimiter = Delimiter::None) override;
  ParseResult resolveOperand(const UnresolvedOperand &operand, Type type, vorn::SmallVector<Value, 4> &result) override;
  ParseResult resolveOperandOfDefinedType(const UnresolvedOperand &operand,
                                          vorn::SmallVector<Value, 4> &result) override;
  ParseResult parseGenericProperties(Attribute &result) override;
  ParseResult parseArgument(Argument &result, bool allowType = true) override;
  ParseResult parseArgumentList(vorn::SmallVector<Argument, 4> &result, Delimiter delimiter,
                                bool allowType = true) override;
  ParseResult parseRegion(Region &region, vorn::ArrayRef<Argument> arguments = {}) override;
  ParseResult parseSymbolName(StringAttr &result) override;
  ParseResult parseOptionalSymbolName(StringAttr &result) override;

private:
  OperationParser &opParser;
};

} // namespace omta::detail
