// SPDX-License-Identifier: Apache-2.0
// Operations (generic and custom forms), regions, blocks and SSA names.
#include "OperationParser.h"

#include <algorithm>
#include <cstring>

#include "vorn/EditDistance.h"

namespace omta::detail {

// How a value is named in messages: "%x", or "%x#1" within a result group.
static std::string valueDisplayName(vorn::StringRef name, unsigned number, bool inGroup) {
  std::string text(1, '%');
  text.append(name.data(), name.size());
  if (inGroup) text.append(1, '#').append(std::to_string(number));
  return text;
}

//===-- Top level and operations ----------------------------------------------===//

ParseResult OperationParser::parseTopLevel(Block &block) {
  // This scope holds the names defined at the top level of the input. Each way out of the function
  // pops it again.
  pushScope();
  // The aliases a file defines before its first operation are read here,
  // then the operations may be read in parallel.
  bool beforeFirstOperation = true;
  while (getToken().isNot(Token::eof)) {
    // The parallel attempt is made once, at the first token that does not start an alias
    // definition. If it returns true the loop ends, but popScope below still runs; otherwise the
    // loop goes on one operation at a time.
    if (beforeFirstOperation && getToken().isNot(Token::hash_identifier) &&
        getToken().isNot(Token::exclamation_identifier)) {
      beforeFirstOperation = false;
      if (parseOperationsInParallel(block, /*inRegion=*/false)) break;
    }
    ParseResult parsed = success();
    switch (getToken().getKind()) {
    case Token::hash_identifier:
      parsed = parseAliasDefinition(state.attributeAliases, "attribute", [&] { return parseAttribute(); });
      break;
    case Token::exclamation_identifier:
      parsed = parseAliasDefinition(state.typeAliases, "type", [&] { return parseType(); });
      break;
    default:
      // The flag covers just this one operation. parseRegion reads it and clears it when it takes
      // the module's body; it is cleared again below for operations that never get that far.
      topLevelModule = isModuleName(getToken());
      parsed = parseOperation(block);
      topLevelModule = false;
      break;
    }
    // After an error the scope is dropped without a report on undefined names, since their
    // definitions may stand in the part that was not read.
    if (failed(parsed)) {
      (void)popScope(false);
      return failure();
    }
  }
  // Only now can a forward reference at the top level be called undefined; popScope reports each
  // one left and fails.
  return popScope(true);
}

// (result-group ("," result-group)* "=")? (generic-form | custom-form) loc?
// where result-group is `%name` or `%name:count`.
ParseResult OperationParser::parseOperation(Block &block) {
  // Taken before the result names, so the operation's default location is that of its first
  // result, if it has any, and not of its name.
  SMLoc opLoc = getToken().getLoc();
  struct ResultGroup {
    vorn::StringRef name;
    SMLoc loc;
    unsigned count;
  };
  vorn::SmallVector<ResultGroup, 1> groups;
  // Summed in 64 bits, since each group alone may be as large as UINT32_MAX and a 32-bit total
  // could wrap round to a matching count.
  uint64_t numBound = 0;
  if (getToken().is(Token::percent_identifier)) {
    do {
      // A copy, because the token's name and location are still needed after consumeToken() has
      // moved on.
      const Token tok = getToken();
      if (tok.isNot(Token::percent_identifier)) return emitError("expected SSA value name");
      if (tok.hasResultNumber()) return emitError("a result name may not carry a result number");
      consumeToken();
      uint64_t count = 1;
      if (consumeIf(Token::colon)) {
        const Token countTok = getToken();
        std::optional<uint64_t> value = countTok.is(Token::integer) ? countTok.getUInt64IntegerValue() : std::nullopt;
        if (!value || *value == 0 || *value > UINT32_MAX)
          return emitError("expected the number of results in the group (a positive integer)");
        count = *value;
        consumeToken();
      }
      groups.push_back({tok.getValueName(), tok.getLoc(), static_cast<unsigned>(count)});
      scopes.back().values.prefetch(std::string_view(groups.back().name));
      numBound += count;
    } while (consumeIf(Token::comma));
    if (parseToken(Token::equal, "expected '=' after the result names")) return failure();
  }

  // The names are offered and then parsing fails on purpose: there is no operation to read at the
  // completion point.
  if (atCodeCompletion() && state.codeComplete) {
    state.codeComplete->setExpected(CodeCompleteContext::Expected::OperationName);
    for (vorn::StringRef name : getContext()->getRegisteredOperationNames())
      state.codeComplete->addCompletion(name.str());
    return emitError("expected an operation name");
  }
  Location loc = getEncodedSourceLocation(opLoc);
  // Saved for the index before the parse functions move past the name. In the generic form the
  // spelling includes the quotes.
  const vorn::StringRef nameSpelling = getToken().getSpelling();
  Operation *op = nullptr;
  if (getToken().is(Token::string)) op = parseGenericOperation(loc);
  else if (getToken().is(Token::bare_identifier)) op = parseCustomOperation(loc);
  else return emitError("expected an operation name (in quotes for the generic form)");
  if (!op) return failure();
  // The operation joins the block before its results are checked, so the failure returns below
  // leave it there and do not destroy it.
  block.push_back(op);
  if (state.index) state.index->addOperation(op, {nameSpelling.begin(), nameSpelling.end()});

  // Results may go unbound only as a whole. With any name present the counts must agree: `%a:2,
  // %b` binds 3 and needs exactly three results. This also keeps the slices below in range.
  if (!groups.empty() && numBound != op->getNumResults())
    return emitError(opLoc, "operation defines " + std::to_string(op->getNumResults()) + " results but was provided " +
                                std::to_string(numBound) + " to bind");
  std::optional<Location> trailing;
  if (parseOptionalLocation(trailing)) return failure();
  // A written location replaces the one derived from opLoc. It has to be read before
  // setOperationEnd(), so that the operation's recorded end lies behind it.
  if (trailing) op->setLoc(*trailing);
  if (state.index) state.index->setOperationEnd(state.prevTokenEnd);
  // Hands the results out in order: for `%a:2, %b`, `%a` gets results 0 and 1 and `%b` gets result
  // 2.
  unsigned next = 0;
  for (const ResultGroup &group : groups) {
    // Names are bound only after the whole operation has been read. A use of its own result among
    // its operands or in its regions is by now a forward reference in this scope, and defineValues
    // resolves it.
    if (defineValues(group.name, group.loc, op->getResults().slice(next, group.count))) return failure();
    next += group.count;
  }
  return success();
}

void OperationParser::suggestOperationName(InFlightDiagnostic &diag, vorn::StringRef name, const Dialect &dialect) {
  if (!state.suggestOperationNames) return;
  // The dot is part of the prefix, so that names of a dialect whose namespace merely begins with
  // the same letters are not candidates.
  std::string prefix = dialect.getNamespace().str() + ".";
  std::vector<vorn::StringRef> candidates = getContext()->getRegisteredOperationNames();
  std::erase_if(candidates, [&](vorn::StringRef candidate) { return !candidate.starts_with(prefix); });
  if (std::optional<vorn::StringRef> nearest = vorn::findNearestName(name, candidates))
    diag.attachNote() << "did you mean '" << *nearest << "'?";
}

// Tries the registered operations first, then loads the dialect named before the first dot and
// tries again. On failure it has already reported the error, so the caller just stops.
std::optional<OperationName> OperationParser::resolveGenericOperationName(vorn::StringRef name, SMLoc loc) {
  if (name.empty()) {
    (void)emitError(loc, "empty operation name");
    return std::nullopt;
  }
  OMTAContext *ctx = getContext();
  if (auto registered = RegisteredOperationName::lookup(name, ctx)) return *registered;
  size_t dot = name.find('.');
  // A name without a dot has no dialect part, so it goes straight to the check for unregistered
  // names.
  Dialect *dialect = dot == vorn::StringRef::npos ? nullptr : getOrLoadDialect(name.take_front(dot));
  if (dialect) {
    // Loading the dialect may just have registered the operation.
    if (auto registered = RegisteredOperationName::lookup(name, ctx)) return *registered;
    InFlightDiagnostic diag = emitError(loc, vorn::Twine("unregistered operation '") + name + "' found in dialect ('" +
                                                 dialect->getNamespace() + "') that does not allow unknown operations");
    suggestOperationName(diag, name, *dialect);
    return std::nullopt;
  }
  // Reached only when no dialect was found. An unknown operation of a known dialect was rejected
  // above, whatever this setting says.
  if (ctx->allowsUnregisteredDialects()) return getOperationName(name);
  (void)emitError(loc, vorn::Twine("operation being parsed with an unregistered dialect: '") + name +
                           "' (use --allow-unregistered-dialect to accept it)");
  return std::nullopt;
}

// "name" "(" operands ")" ("<" properties ">")? ("(" regions ")")? attr-dict?
//   ":" function-type
Operation *OperationParser::parseGenericOperation(Location loc) {
  // The operand types come last in this form, in the function type. Operands are therefore
  // collected as bare names first and resolved once the type is known, after any regions have been
  // read.
  const Token nameTok = getToken();
  SMLoc nameLoc = nameTok.getLoc();
  // The name may point into storage when its literal has escapes, so storage has to live as long
  // as name is used.
  std::string storage;
  vorn::StringRef name = nameTok.getStringValue(storage);
  consumeToken();
  std::optional<OperationName> opName = resolveGenericOperationName(name, nameLoc);
  if (!opName) return nullptr;

  OperationState result(loc, *opName);
  OpAsmParserImpl opParser(nameLoc, *this);
  vorn::SmallVector<UnresolvedOperand, 4> operands;
  SMLoc operandsLoc = getToken().getLoc();
  if (getToken().isNot(Token::l_paren)) return nullAfter(emitWrongTokenError("expected '(' to start the operand list"));
  if (opParser.parseOperandList(operands, Delimiter::Paren)) return nullptr;
  if (opParser.parseGenericProperties(result.propertiesAttr)) return nullptr;
  if (consumeIf(Token::l_paren)) {
    do {
      // The unique_ptr owns the region until it is handed to the operation state, so an error
      // inside the region frees it. No entry arguments are passed: this form writes them after a
      // block label.
      auto region = std::make_unique<Region>();
      if (parseRegion(*region, {})) return nullptr;
      result.addRegion(std::move(region));
    } while (consumeIf(Token::comma));
    if (parseToken(Token::r_paren, "expected ')' to end the region list")) return nullptr;
  }
  SMLoc attrLoc = getToken().getLoc();
  if (opParser.parseOptionalAttrDict(result.attributes)) return nullptr;
  if (parseToken(Token::colon, "expected ':' followed by the operation's function type")) return nullptr;
  FunctionType type;
  if (opParser.parseType(type)) return nullptr;
  // Must follow the regions and the type. The names are looked up in the scope around the
  // operation, since the scopes of its own regions have been popped by now.
  if (opParser.resolveOperands(operands, type.getInputs(), operandsLoc, result.operands)) return nullptr;
  result.addTypes(type.getResults());

  // A name without a model has nothing to check its attributes against, so they are taken as
  // written.
  if (const OperationModel *model = opName->getModel()) {
    // A function rather than a ready diagnostic, so that an error is created only if the check
    // asks for one. The location is that of the attribute dictionary, which has already been
    // passed.
    auto emitAttrError = [&]() -> InFlightDiagnostic {
      InFlightDiagnostic diag = emitError(attrLoc);
      diag << "'" << opName->getStringRef() << "' op ";
      return diag;
    };
    if (failed(model->verifyInherentAttrs(*opName, result.attributes, emitAttrError))) return nullptr;
  }
  return Operation::create(result);
}

Operation *OperationParser::parseCustomOperation(Location loc) {
  const Token nameTok = getToken();
  SMLoc nameLoc = nameTok.getLoc();
  vorn::StringRef name = nameTok.getSpelling();
  OMTAContext *ctx = getContext();

  std::optional<OperationName> opName;
  ParseAssemblyFn parseFn = nullptr;
  // Sets the name and its parse function together, or leaves both alone. The function can still be
  // null, for an operation registered without a custom form, which is why both are tested further
  // down.
  auto useRegistered = [&](vorn::StringRef fullName) {
    if (auto registered = RegisteredOperationName::lookup(fullName, ctx)) {
      opName = *registered;
      parseFn = registered->getModel()->getParseAssemblyFn();
    }
  };
  useRegistered(name);
  size_t dot = name.find('.');
  if (!opName && dot == vorn::StringRef::npos) {
    // Operations of the builtin dialect may be written without its prefix.
    static constexpr vorn::StringRef prefix = "builtin.";
    // The prefix takes 8 of the 64 characters, so bare names of up to 56 fit: `module` makes 8 + 6
    // = 14. A longer name skips the lookup and is reported as unknown.
    char fullName[64];
    if (prefix.size() + name.size() <= sizeof(fullName)) {
      std::memcpy(fullName, prefix.data(), prefix.size());
      std::memcpy(fullName + prefix.size(), name.data(), name.size());
      useRegistered(vorn::StringRef(fullName, prefix.size() + name.size()));
    }
  } else if (!opName) {
    // Loading a dialect can register its operations, hence the second lookup. If that finds
    // nothing, the dialect's hook may still supply a parser for the name.
    if (Dialect *dialect = getOrLoadDialect(name.take_front(dot))) {
      useRegistered(name);
      if (!opName)
        if (std::optional<ParseAssemblyFn> hook = dialect->getParseOperationHook(name)) {
          opName = getOperationName(name);
          parseFn = *hook;
        }
    }
  }
  // Also reached by a registered operation that has no custom parser. The name token has not been
  // consumed yet, so the error is reported at the name.
  if (!opName || !parseFn) {
    InFlightDiagnostic diag = emitError(vorn::Twine("custom op '") + name + "' is unknown");
    // Only a dialect that is already loaded is asked here; the attempt to load it was made above.
    if (Dialect *dialect = dot == vorn::StringRef::npos ? nullptr : ctx->getLoadedDialect(name.take_front(dot)))
      suggestOperationName(diag, name, *dialect);
    return nullAfter(std::move(diag));
  }
  consumeToken();

  OperationState result(loc, *opName);
  OpAsmParserImpl opParser(nameLoc, *this);
  // A parse function may fail without saying why. Comparing the error count ensures that a failure
  // gives at least one message, without adding a general one to a specific one.
  unsigned errorsBefore = state.errorCount();
  if (failed(parseFn(opParser, result))) {
    if (state.errorCount() == errorsBefore)
      (void)emitError(nameLoc, vorn::Twine("failed to parse custom op '") + name + "'");
    return nullptr;
  }
  return Operation::create(result);
}

//===-- Regions and blocks ----------------------------------------------------===//

// `module`, `builtin.module` or "builtin.module", as a top-level operation starts.
bool OperationParser::isModuleName(const Token &token) {
  // Both spellings count in the bare form, but the quoted form needs the full name. getStringValue
  // decodes escapes, so the comparison is with the name itself and not its spelling.
  if (token.is(Token::bare_identifier))
    return token.getSpelling() == "module" || token.getSpelling() == ModuleOp::getOperationName();
  std::string storage;
  return token.is(Token::string) && token.getStringValue(storage) == ModuleOp::getOperationName();
}

ParseResult OperationParser::parseRegion(Region &region, vorn::ArrayRef<Argument> entryArguments) {
  // The region of a top-level module stands for the module the parser adds
  // around top-level operations, so it takes no level of its own: a file and
  // its printed form (always one module) nest alike.
  std::optional<NestingScope> nesting;
  // Both conditions are needed: the flag tells that the operation is a module at the top level,
  // the depth that no region is open around it. Clearing the flag makes the regions inside the
  // module take a level as usual.
  const bool moduleBody = topLevelModule && state.nestingDepth == 0;
  if (moduleBody) topLevelModule = false;
  else if (nesting.emplace(*this); nesting->tooDeep()) return emitNestingError();
  if (parseToken(Token::l_brace, "expected '{' to begin a region")) return failure();
  // Each region has a scope of its own, so the names and block labels defined in it end with it.
  // It is pushed after the brace, so a missing brace leaves nothing to pop.
  pushScope();
  if (parseRegionBody(region, entryArguments, moduleBody)) {
    (void)popScope(false);
    return failure();
  }
  // Names still undefined here are not errors yet: popScope passes them to the enclosing scope.
  return popScope(true);
}

ParseResult OperationParser::parseRegionBody(Region &region, vorn::ArrayRef<Argument> entryArguments, bool moduleBody) {
  // Named entry arguments replace the label of the first block, so a label there is refused.
  // Without them the region may start with unlabelled operations, with a label, or be empty; `{}`
  // gets no block at all.
  if (!entryArguments.empty()) {
    if (getToken().is(Token::caret_identifier)) return emitError("invalid block name in a region with named arguments");
    Block &entry = region.emplaceBlock();
    // The arguments are defined before the body is read, so uses in the body find them directly
    // and need no placeholder.
    for (const Argument &argument : entryArguments)
      if (defineArgument(entry, argument)) return failure();
    if (parseBlockBody(entry)) return failure();
  } else if (getToken().isNot(Token::r_brace) && getToken().isNot(Token::caret_identifier)) {
    Block &body = region.emplaceBlock();
    // The result is ignored because parseBlockBody runs in either case: it reads whatever
    // operations are left, and returns at once if the next token is already the closing brace.
    if (moduleBody) (void)parseOperationsInParallel(body, /*inRegion=*/true);
    if (parseBlockBody(body)) return failure();
  }
  // Each definition stops in front of the next label or the closing brace, so this loop reads the
  // remaining blocks one after another.
  while (getToken().is(Token::caret_identifier))
    if (parseBlockDefinition(region)) return failure();
  return parseToken(Token::r_brace, "expected '}' to end the region");
}

ParseResult OperationParser::parseBlockBody(Block &block) {
  // Stops at '}' or a label without consuming it; the caller decides what follows.
  while (getToken().isNot(Token::r_brace) && getToken().isNot(Token::caret_identifier)) {
    // Without this test the end of the input would reach parseOperation and be reported as a
    // missing operation name instead of an unclosed region.
    if (getToken().is(Token::eof)) return emitWrongTokenError("expected '}' to end the region");
    if (parseOperation(block)) return failure();
  }
  return success();
}

// "^label" ("(" arguments ")")? ":" operations
ParseResult OperationParser::parseBlockDefinition(Region &region) {
  const Token label = getToken();
  // Labels are kept per scope, so a nested region may reuse one. A failed try_emplace leaves the
  // first location in place, which the note then points to.
  auto [it, inserted] = scopes.back().blockLabels.try_emplace(std::string_view(label.getSpelling()), label.getLoc());
  if (!inserted) {
    InFlightDiagnostic diag = emitError(vorn::Twine("redefinition of block '") + label.getSpelling() + "'");
    diag.attachNote(getEncodedSourceLocation(it->second)) << "previously defined here";
    return diag;
  }
  consumeToken();
  // The block is created before its arguments are read, because each argument is added to it as
  // soon as it has been parsed.
  Block &block = region.emplaceBlock();
  // The parentheses are optional, so both `^bb0:` and `^bb0(%a: type):` are accepted.
  if (parseCommaSeparatedList(
          Delimiter::OptionalParen,
          [&]() -> ParseResult {
            Argument argument;
            if (parseArgument(argument, /*allowType=*/true)) return failure();
            return defineArgument(block, argument);
          },
          " in the block arguments"))
    return failure();
  if (parseToken(Token::colon, "expected ':' after the block label")) return failure();
  return parseBlockBody(block);
}

ParseResult OperationParser::defineArgument(Block &block, const Argument &argument) {
  // The type can be missing when the argument was parsed with allowType false and nobody filled it
  // in afterwards.
  if (!argument.type)
    return emitError(argument.ssaName.location,
                     vorn::Twine("region argument '%") + argument.ssaName.name + "' has no type");
  Location loc = argument.sourceLoc ? *argument.sourceLoc : getEncodedSourceLocation(argument.ssaName.location);
  Value value = block.addArgument(argument.type, loc);
  return defineValues(argument.ssaName.name, argument.ssaName.location, ValueRange(value));
}

// With allowType false the type is left untouched, and the caller has to set it before
// defineArgument sees the argument. The location is optional either way.
ParseResult OperationParser::parseArgument(Argument &result, bool allowType) {
  const Token tok = getToken();
  if (tok.isNot(Token::percent_identifier)) return emitError("expected SSA value name");
  if (tok.hasResultNumber()) return emitError("an argument name may not carry a result number");
  result.ssaName = UnresolvedOperand{tok.getLoc(), tok.getValueName(), 0};
  consumeToken();
  if (allowType) {
    if (parseToken(Token::colon, "expected ':' and the argument's type")) return failure();
    result.type = parseType();
    if (!result.type) return failure();
  }
  return parseOptionalLocation(result.sourceLoc);
}

//===-- SSA names -------------------------------------------------------------===//

ParseResult OperationParser::parseSSAUse(UnresolvedOperand &result) {
  // Records only the name, number and position. Nothing is looked up here, because the type may be
  // known only later; resolveSSAUse does the rest.
  const Token tok = getToken();
  if (tok.isNot(Token::percent_identifier)) return emitError("expected SSA operand");
  std::optional<unsigned> number = tok.getResultNumber();
  if (!number) return emitError("result number too large");
  result = UnresolvedOperand{tok.getLoc(), tok.getValueName(), *number};
  scopes.back().values.prefetch(std::string_view(result.name));
  consumeToken();
  return success();
}

// A use refers to its own region's definition of the name, wherever in the
// region that is; only a name the region never defines refers to the
// enclosing region's. Until the region ends, a name it has not defined yet
// stands for a placeholder. (This is what lets a function body number its
// values from %0 again, shadowing the names around it.)
Value OperationParser::resolveSSAUse(const UnresolvedOperand &operand, Type type) {
  Value value = resolveSSAUseUnindexed(operand, type);
  // The range covers the '%' and the name but not a result number: for `%x#1` it is the two
  // characters `%x`. The value may be a placeholder, which resolvePlaceholder exchanges later.
  if (value && state.index)
    state.index->addUse(value, {operand.location.ptr, operand.location.ptr + 1 + operand.name.size()});
  return value;
}

Value OperationParser::resolveSSAUseUnindexed(const UnresolvedOperand &operand, Type type) {
  if (!type) return nullAfter(emitError(operand.location, "an operand needs a type"));
  // Only the innermost scope is searched, even if an enclosing one already defines the name,
  // because this region may still define it further on. popScope settles such names when the
  // region ends.
  Scope &scope = scopes.back();
  std::string_view name(operand.name);
  if (const SSANameTable::Entry *def = scope.values.find(name)) {
    // The name is defined but has too few results: `%x#2` is an error for a group of two, whose
    // numbers are 0 and 1.
    if (operand.number >= def->size())
      return nullAfter(emitError(operand.location, "reference to invalid result number"));
    Value value = (*def)[operand.number];
    if (failed(checkUseType(operand, type, value, scope.definitionLoc(*def), def->size() > 1))) return Value();
    return value;
  }
  // Name and number together form the key, so `%x#0` and `%x#1` get separate placeholders, each
  // with its own type.
  auto key = std::make_pair(name, operand.number);
  auto it = scope.forwardRefs.find(key);
  if (it != scope.forwardRefs.end()) {
    // The first use fixed the placeholder's type, and later uses must agree with it. The size of
    // the group is not known yet, so the message shows the number only when it is not 0.
    if (failed(checkUseType(operand, type, it->second.placeholder, it->second.loc, operand.number != 0)))
      return Value();
    return it->second.placeholder;
  }
  // The placeholder is a real value, an argument of a block kept by the parser state. Operations
  // can use it like any other value until replaceAllUsesWith exchanges it.
  Value placeholder = state.forwardRefPlaceholders.addArgument(type, UnknownLoc::get(getContext()));
  scope.forwardRefs.emplace(key, ForwardRef{placeholder, operand.location});
  // Counts the distinct result numbers waiting under this name, not the uses: a repeated use
  // returns above. defineValues relies on this count matching the entries in forwardRefs.
  ++scope.forwardRefCounts[name];
  return placeholder;
}

// Unlike resolveSSAUse this searches outwards through all open scopes. The innermost one that
// defines the name decides: if its group is too small the answer is a null type, not a look
// further out.
Type OperationParser::lookupDefinedType(const UnresolvedOperand &operand) {
  std::string_view name(operand.name);
  for (auto scope = scopes.rbegin(); scope != scopes.rend(); ++scope)
    if (const SSANameTable::Entry *def = scope->values.find(name))
      return operand.number < def->size() ? (*def)[operand.number].getType() : Type();
  return Type();
}

ParseResult OperationParser::checkUseType(const UnresolvedOperand &operand, Type type, Value prior, SMLoc priorLoc,
                                          bool inGroup) {
  if (prior.getType() == type) return success();
  InFlightDiagnostic diag = emitError(operand.location);
  diag << "use of value '" << valueDisplayName(operand.name, operand.number, inGroup)
       << "' expects different type than prior uses: " << type << " vs " << prior.getType();
  // The note points at priorLoc, which is the definition if there is one and otherwise the use
  // that created the placeholder.
  diag.attachNote(getEncodedSourceLocation(priorLoc)) << "prior use here";
  return diag;
}

// Binds a name in the innermost scope, then replaces the placeholders that earlier uses of it left
// there. A name may be defined once per scope; the same name in an enclosing scope is no conflict.
ParseResult OperationParser::defineValues(vorn::StringRef name, SMLoc loc, ValueRange values) {
  Scope &scope = scopes.back();
  std::string_view key(name);
  auto [entry, added] = scope.values.insert(key);
  if (!added) {
    InFlightDiagnostic diag = emitError(loc, vorn::Twine("redefinition of SSA value '%") + name + "'");
    diag.attachNote(getEncodedSourceLocation(scope.definitionLoc(*entry))) << "previously defined here";
    return diag;
  }
  // Normally loc is the '%' directly before the name, so it follows from the name's address. When
  // it is not, it is recorded separately under that address.
  if (loc.ptr + 1 != name.data()) scope.detachedDefinitions.emplace(name.data(), loc);
  // The entry keeps just the first value and the count, so values has to be one consecutive run,
  // such as a slice of an operation's results or a single block argument.
  entry->first = values.empty() ? Value() : values[0];
  entry->count = static_cast<uint32_t>(values.size());
  if (state.index)
    for (Value value : values) state.index->addDefinition(value, {loc.ptr, loc.ptr + 1 + name.size()});
  // The number of placeholders waiting for this name. If `%x#0` and `%x#2` were used before `%x:2`
  // is defined, it starts at 2, the loop resolves number 0, and the 1 left over means a use of a
  // result that does not exist.
  uint32_t pending = 0;
  if (!scope.forwardRefCounts.empty()) {
    auto counted = scope.forwardRefCounts.find(key);
    if (counted != scope.forwardRefCounts.end()) {
      pending = counted->second;
      scope.forwardRefCounts.erase(counted);
    }
  }
  bool inGroup = values.size() > 1;
  // Ends as soon as nothing is pending, so a large group used early only by its first number costs
  // one step.
  for (unsigned i = 0; pending != 0 && i < values.size(); ++i) {
    auto it = scope.forwardRefs.find(std::make_pair(key, i));
    if (it == scope.forwardRefs.end()) continue;
    // Copied because erasing the entry destroys the original, while its placeholder and location
    // are still needed.
    ForwardRef ref = it->second;
    scope.forwardRefs.erase(it);
    --pending;
    // Checked before the replacement, since the operations already built around the placeholder
    // were given its type.
    if (ref.placeholder.getType() != values[i].getType()) {
      InFlightDiagnostic diag = emitError(loc);
      diag << "definition of SSA value '" << valueDisplayName(name, i, inGroup) << "' has type " << values[i].getType();
      diag.attachNote(getEncodedSourceLocation(ref.loc))
          << "previously used here with type " << ref.placeholder.getType();
      return diag;
    }
    if (state.index) state.index->resolvePlaceholder(ref.placeholder, values[i]);
    ref.placeholder.replaceAllUsesWith(values[i]);
  }
  if (pending == 0) return success();
  // Uses of result numbers the definition does not have: the first one.
  const ForwardRef *first = nullptr;
  // The map's order need not be that of the source, so the earliest use is found by comparing
  // positions in the buffer.
  for (const auto &[refKey, ref] : scope.forwardRefs)
    if (refKey.first == key && (!first || ref.loc.ptr < first->loc.ptr)) first = &ref;
  return emitError(first->loc, "reference to invalid result number");
}

// The names a region used but never defined belong to the region around it:
// to its definition, to its own placeholder, or they become its forward
// references. At the top level they are errors.
ParseResult OperationParser::popScope(bool reportUndefined) {
  // Moved out and popped first, so that scopes.back() below is the enclosing scope and an empty
  // stack means the top level.
  Scope scope = std::move(scopes.back());
  scopes.pop_back();
  if (!reportUndefined || scope.forwardRefs.empty()) return success();
  struct Pending {
    std::pair<std::string_view, unsigned> key;
    ForwardRef ref;
  };
  vorn::SmallVector<Pending, 4> pending;
  for (const auto &[key, ref] : scope.forwardRefs) pending.push_back({key, ref});
  // Sorted by position so that errors come in source order and do not depend on the order of the
  // map.
  std::sort(pending.begin(), pending.end(),
            [](const Pending &a, const Pending &b) { return a.ref.loc.ptr < b.ref.loc.ptr; });

  if (scopes.empty()) {
    // Each undeclared name is reported, not just the first. A name used several times gives one
    // error, at its first use, because those uses share a placeholder.
    for (const Pending &p : pending) (void)emitError(p.ref.loc, "use of undeclared SSA value name");
    return failure();
  }
  Scope &outer = scopes.back();
  for (const Pending &p : pending) {
    // Rebuilds an operand from the key and the first use, so the checks below report at that use
    // inside the region.
    UnresolvedOperand use{p.ref.loc, vorn::StringRef(p.key.first.data(), p.key.first.size()), p.key.second};
    Type type = p.ref.placeholder.getType();
    // A definition is looked for before a placeholder; defineValues has already removed the
    // placeholders of a name it defined.
    if (const SSANameTable::Entry *def = outer.values.find(p.key.first)) {
      if (use.number >= def->size()) return emitError(use.location, "reference to invalid result number");
      Value value = (*def)[use.number];
      // The type assumed inside the region is compared with the real one only here, as the use
      // could not be tied to this definition earlier.
      if (checkUseType(use, type, value, outer.definitionLoc(*def), def->size() > 1)) return failure();
      if (state.index) state.index->resolvePlaceholder(p.ref.placeholder, value);
      p.ref.placeholder.replaceAllUsesWith(value);
      continue;
    }
    auto it = outer.forwardRefs.find(p.key);
    if (it != outer.forwardRefs.end()) {
      // Both scopes wait for the same value, so their types must agree. The inner placeholder's
      // uses then move to the outer one, leaving a single placeholder to resolve.
      if (checkUseType(use, type, it->second.placeholder, it->second.loc, use.number != 0)) return failure();
      if (state.index) state.index->resolvePlaceholder(p.ref.placeholder, it->second.placeholder);
      p.ref.placeholder.replaceAllUsesWith(it->second.placeholder);
      continue;
    }
    // The enclosing scope takes over the same placeholder with its first use, and the count has to
    // grow with it or defineValues would miss it. This repeats outwards until some scope defines
    // the name or the top level reports it.
    outer.forwardRefs.emplace(p.key, p.ref);
    ++outer.forwardRefCounts[p.key.first];
  }
  return success();
}

//===-- OpAsmParserImpl -------------------------------------------------------===//

ParseResult OpAsmParserImpl::parseOperand(UnresolvedOperand &result) { return opParser.parseSSAUse(result); }

OptionalParseResult OpAsmParserImpl::parseOptionalOperand(UnresolvedOperand &result) {
  // nullopt means that there was no operand and nothing was consumed, which callers can tell apart
  // from an operand that failed to parse.
  if (parser.getToken().isNot(Token::percent_identifier)) return std::nullopt;
  return parseOperand(result);
}

ParseResult OpAsmParserImpl::parseOperandList(vorn::SmallVector<UnresolvedOperand, 4> &result, Delimiter delimiter) {
  // Without delimiters no closing token marks an empty list, so the absence of a '%' has to stand
  // for it.
  if (delimiter == Delimiter::None && parser.getToken().isNot(Token::percent_identifier)) return success();
  return parser.parseCommaSeparatedList(
      delimiter,
      [&]() -> ParseResult {
        UnresolvedOperand operand;
        if (parseOperand(operand)) return failure();
        result.push_back(operand);
        return success();
      },
      " in the operand list");
}

ParseResult OpAsmParserImpl::resolveOperand(const UnresolvedOperand &operand, Type type,
                                            vorn::SmallVector<Value, 4> &result) {
  Value value = opParser.resolveSSAUse(operand, type);
  // resolveSSAUse has already reported the error, so nothing is added here.
  if (!value) return failure();
  result.push_back(value);
  return success();
}

ParseResult OpAsmParserImpl::resolveOperandOfDefinedType(const UnresolvedOperand &operand,
                                                         vorn::SmallVector<Value, 4> &result) {
  // For forms that do not write the operand's type. A placeholder cannot be made without one, so
  // the definition must come earlier in the text, in this region or an enclosing one.
  Type type = opParser.lookupDefinedType(operand);
  if (!type)
    return emitError(operand.location) << "use of value '%" << operand.name
                                       << "' before its definition: its type is that of the definition, which must "
                                          "come first";
  // Goes through the usual resolution even though a definition was found. If that lies in an
  // enclosing region, the use gets a placeholder of its type, since this region may still define
  // the name itself.
  return resolveOperand(operand, type, result);
}

ParseResult OpAsmParserImpl::parseGenericProperties(Attribute &result) {
  // Cleared first, so that success with a null attribute means that no properties were written.
  result = Attribute();
  if (!parser.consumeIf(Token::less)) return success();
  result = parser.parseAttribute();
  if (!result) return failure();
  return parser.parseToken(Token::greater, "expected '>' to end the properties");
}

ParseResult OpAsmParserImpl::parseArgument(Argument &result, bool allowType) {
  return opParser.parseArgument(result, allowType);
}

ParseResult OpAsmParserImpl::parseArgumentList(vorn::SmallVector<Argument, 4> &result, Delimiter delimiter,
                                               bool allowType) {
  // As for operands, a list without delimiters is empty unless a '%' comes next.
  if (delimiter == Delimiter::None && parser.getToken().isNot(Token::percent_identifier)) return success();
  return parser.parseCommaSeparatedList(
      delimiter,
      [&]() -> ParseResult {
        Argument argument;
        if (parseArgument(argument, allowType)) return failure();
        result.push_back(argument);
        return success();
      },
      " in the argument list");
}

ParseResult OpAsmParserImpl::parseRegion(Region &region, vorn::ArrayRef<Argument> arguments) {
  return opParser.parseRegion(region, arguments);
}

ParseResult OpAsmParserImpl::parseSymbolName(StringAttr &result) {
  // Works because parseOptionalSymbolName neither reports nor consumes anything when the token
  // does not fit, so the error below is the only one and stands at that token.
  if (succeeded(parseOptionalSymbolName(result))) return success();
  return parser.emitError("expected valid '@'-identifier for symbol name");
}

ParseResult OpAsmParserImpl::parseOptionalSymbolName(StringAttr &result) {
  const Token &tok = parser.getToken();
  if (tok.isNot(Token::at_identifier)) return failure();
  std::string storage;
  // tok refers to the parser's current token, so its text has to be read before consumeToken().
  // The text may also lie in storage, which ends with this function.
  result = StringAttr::get(getContext(), tok.getStringValue(storage));
  parser.consumeToken();
  return success();
}

} // namespace omta::detail
