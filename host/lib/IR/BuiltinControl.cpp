// SPDX-License-Identifier: Apache-2.0
// The builtin control flow: for, if, yield, return and call.
#include "omta/IR/BuiltinDialect.h"

namespace omta {

//===-- Shared pieces ---------------------------------------------------------===//

// "-> type" or "-> (type, ...)" when there is an arrow.
static ParseResult parseOptionalResultTypes(OpAsmParser &parser, vorn::SmallVector<Type, 4> &types) {
  // No arrow is a valid case: it succeeds and leaves `types` empty, so callers read an empty list
  // as "no results".
  if (failed(parser.parseOptionalArrow())) return success();
  if (succeeded(parser.parseOptionalLParen())) {
    // "-> ()" is accepted as well and means the same as no arrow at all.
    if (succeeded(parser.parseOptionalRParen())) return success();
    // A parse result counts as true when it failed, so `||` stops at the first failure and the
    // closing parenthesis is read only after a good list.
    return failure(parser.parseTypeList(types) || parser.parseRParen());
  }
  Type type;
  if (parser.parseType(type)) return failure();
  types.push_back(type);
  return success();
}

// As function types print their results: one bare, several in parentheses.
static void printOptionalResultTypes(OpAsmPrinter &printer, TypeRange types) {
  if (types.empty()) return;
  printer << " -> ";
  // A lone function type needs the parentheses. Printed bare, "-> (i32) -> i64" would have its
  // "(i32)" taken by parseOptionalResultTypes as the whole result list, so it is written "->
  // ((i32) -> i64)".
  bool parenthesize = types.size() != 1 || vorn::isa<FunctionType>(types[0]);
  if (parenthesize) printer << "(";
  for (size_t i = 0; i < types.size(); ++i) {
    if (i) printer << ", ";
    printer.printType(types[i]);
  }
  if (parenthesize) printer << ")";
}

// Bodies of unverified IR that have arguments print them, so that nothing is lost.
static bool hasArguments(Region &region) { return !region.empty() && region.front().getNumArguments() != 0; }

// Runs `bodyBuilder` at the end of `block` and adds the yield of what it
// returns, when it returns values.
static void buildBody(OpBuilder &builder, Location loc, Block &block, const BodyBuilderFn &bodyBuilder) {
  // Without a callback the block stays as it is, with no yield. If the operation has results, the
  // caller must fill in the body before verification.
  if (!bodyBuilder) return;
  // A separate builder leaves the caller's insertion point where it was, while sharing the
  // listener lets it hear of the operations created in the body.
  OpBuilder inner(builder.getContext(), builder.getListener());
  inner.setInsertionPointToEnd(&block);
  std::vector<BlockArgument> arguments = block.getArguments();
  vorn::SmallVector<Value, 4> values = bodyBuilder(inner, loc, arguments);
  // A callback that returns no values gets no yield added. One that returns values must not have
  // created its own, as verifyHandedOut accepts a yield only as the last operation of its block.
  if (!values.empty()) inner.create<YieldOp>(loc, ValueRange(vorn::ArrayRef<Value>(values)));
}

// The terminator of a body that must hand out `types`: the last operation,
// a builtin.yield of exactly those types (reported by the yield itself).
static LogicalResult verifyYieldingBody(Operation *op, Region &region, vorn::StringRef which, bool needsYield) {
  // An empty region passes here, so callers that need a block have to test for it first, as both
  // ForOp::verify and IfOp::verify do.
  if (region.empty()) return success();
  Operation *last = region.front().back();
  // `last` is null for a block without operations, hence the test before isa. Without results such
  // a block is accepted and no terminator is required.
  if (needsYield && !(last && vorn::isa<YieldOp>(last)))
    return op->emitOpError() << "has results, so its " << which << " must end in 'builtin.yield'";
  return success();
}

//===-- builtin.for -----------------------------------------------------------===//

void ForOp::build(OpBuilder &builder, OperationState &state, Value lowerBound, Value upperBound, Value step,
                  ValueRange inits, const BodyBuilderFn &bodyBuilder) {
  // Tested up front because the types of these values are read below to shape the body.
  if (!lowerBound || !upperBound || !step) report_fatal_error("builtin.for: a bound or the step is null");
  state.addOperands({lowerBound, upperBound, step});
  // The operand order is fixed: lower bound, upper bound, step, then the inits. Verifier, parser
  // and printer all find the carried values from index 3 on.
  state.addOperands(inits);
  Block &body = state.addRegion()->emplaceBlock();
  // Argument 0 is the induction variable. The loop below appends one argument and one result per
  // init, so carried value i is argument 1 + i and result i.
  body.addArgument(lowerBound.getType(), state.location);
  for (Value init : inits) {
    if (!init) report_fatal_error("builtin.for: an init is null");
    state.addTypes(init.getType());
    body.addArgument(init.getType(), state.location);
  }
  buildBody(builder, state.location, body, bodyBuilder);
}

// Gives the value of a builtin constant as a signed number, or nullopt when the value has no
// defining operation, comes from another kind of operation, or holds no integer attribute. The
// bits are re-read at the fold width of the type and sign-extended: at width 8, the bits 255 give
// -1. The step checks rely on that sign.
static std::optional<int64_t> constantIntOf(Value value) {
  Operation *def = value.getDefiningOp();
  auto constant = def ? vorn::dyn_cast<ConstantOp>(def) : ConstantOp();
  auto attr = constant ? vorn::dyn_cast_or_null<IntegerAttr>(constant.getValue()) : IntegerAttr();
  if (!attr) return std::nullopt;
  return vorn::APInt(detail::getFoldWidth(attr.getType()), attr.getValue().getZExtValue()).getSExtValue();
}

// Known only when both bounds and the step are constants and the step is positive; otherwise
// nullopt. This is distinct from 0, which means the body is known not to run.
std::optional<uint64_t> ForOp::getConstantTripCount() {
  std::optional<int64_t> lb = constantIntOf(getLowerBound()), ub = constantIntOf(getUpperBound()),
                         step = constantIntOf(getStep());
  if (!lb || !ub || !step || *step <= 0) return std::nullopt;
  // Must come before the subtraction, which would wrap around for a lower bound above the upper
  // one, and before `distance - 1`, which would wrap for equal bounds.
  if (*lb >= *ub) return 0;
  // In unsigned 64-bit arithmetic: the distance of two signed values fits.
  uint64_t distance = static_cast<uint64_t>(*ub) - static_cast<uint64_t>(*lb);
  // Division rounded up. From 0 to 10 step 3: (10 - 1) / 3 + 1 = 4, for the values 0, 3, 6 and 9.
  // Adding step - 1 to the distance instead could overflow for large distances.
  return (distance - 1) / static_cast<uint64_t>(*step) + 1;
}

// The checks build on each other: the counts of results, blocks and arguments are settled before
// the loop at the end indexes by them.
LogicalResult ForOp::verify() {
  Operation *op = getOperation();
  Type type = getLowerBound().getType();
  if (!type.isIntOrIndex())
    return emitOpError() << "requires integer or index bounds and step, but the lower bound has type " << type;
  if (getUpperBound().getType() != type || getStep().getType() != type)
    return emitOpError() << "requires the bounds and the step to have one type, but they have types " << type << ", "
                         << getUpperBound().getType() << " and " << getStep().getType();
  // Only a constant step can be judged here. A step computed at run time passes, and
  // getConstantTripCount gives no answer for it.
  if (std::optional<int64_t> step = constantIntOf(getStep()); step && *step <= 0)
    return emitOpError() << "requires a positive step, but the step is " << *step;
  // Three operands are the bounds and the step, so five operands mean two carried values, two
  // results and three body arguments.
  unsigned numCarried = op->getNumOperands() - 3;
  if (op->getNumResults() != numCarried)
    return emitOpError() << "has " << op->getNumResults() << " results but " << numCarried << " carried values";
  Region &region = op->getRegion(0);
  if (region.getNumBlocks() != 1) return emitOpError() << "expects a body of one block";
  Block &body = region.front();
  if (body.getNumArguments() != numCarried + 1)
    return emitOpError() << "expects a body with " << numCarried + 1
                         << " arguments (the induction variable and one per carried value), but it has "
                         << body.getNumArguments();
  if (body.getArgument(0).getType() != type)
    return emitOpError() << "induction variable has type " << body.getArgument(0).getType()
                         << " but the bounds have type " << type;
  // Each carried value appears as operand 3 + i, result i and argument 1 + i, and one type must
  // serve for all three.
  for (unsigned i = 0; i < numCarried; ++i) {
    Type init = op->getOperand(3 + i).getType();
    if (op->getResult(i).getType() != init || body.getArgument(1 + i).getType() != init)
      return emitOpError() << "carried value #" << i << " has init type " << init << ", result type "
                           << op->getResult(i).getType() << " and argument type " << body.getArgument(1 + i).getType()
                           << "; they must be one";
  }
  // Only the presence of the yield is tested here. YieldOp::verify compares its operands with the
  // result types, which ties the yielded values to the init types too.
  return verifyYieldingBody(op, region, "body", numCarried != 0);
}

// "%k = lb to ub step s" ("carry" "(" (%arg "=" init),* ")")? ("->" types)?
// region attr-dict; the bounds and the step take the lower bound's type.
ParseResult ForOp::parse(OpAsmParser &parser, OperationState &state) {
  OpAsmParser::Argument inductionVar;
  OpAsmParser::UnresolvedOperand lb, ub, step;
  // The syntax writes no type for the bounds, so the lower bound is resolved first, from its
  // definition, and its type is then read back from operand 0.
  if (parser.parseArgument(inductionVar, /*allowType=*/false) || parser.parseEqual() || parser.parseOperand(lb) ||
      parser.parseKeyword("to") || parser.parseOperand(ub) || parser.parseKeyword("step") ||
      parser.parseOperand(step) || parser.resolveOperandOfDefinedType(lb, state.operands))
    return failure();
  inductionVar.type = state.operands[0].getType();
  // Resolving appends to state.operands, so the upper bound must come before the step, and both
  // before the inits, to keep the operand order.
  if (parser.resolveOperand(ub, inductionVar.type, state.operands) ||
      parser.resolveOperand(step, inductionVar.type, state.operands))
    return failure();
  // The induction variable takes slot 0, which puts the argument of carried value i at 1 + i, as
  // in the body block.
  vorn::SmallVector<OpAsmParser::Argument, 4> arguments{inductionVar};
  vorn::SmallVector<OpAsmParser::UnresolvedOperand, 4> inits;
  if (succeeded(parser.parseOptionalKeyword("carry"))) {
    if (parser.parseCommaSeparatedList(AsmParser::Delimiter::Paren, [&]() -> ParseResult {
          OpAsmParser::Argument argument;
          OpAsmParser::UnresolvedOperand init;
          if (parser.parseArgument(argument, /*allowType=*/false) || parser.parseEqual() || parser.parseOperand(init))
            return failure();
          arguments.push_back(argument);
          inits.push_back(init);
          return success();
        }))
      return failure();
  }
  // Taken before the arrow is looked for, so that a missing type list is reported at the place
  // where it should start.
  SMLoc typesLoc = parser.getCurrentLocation();
  vorn::SmallVector<Type, 4> types;
  if (parseOptionalResultTypes(parser, types)) return failure();
  // Has to precede the loop, which indexes `types` by init. A "carry" with two values and no arrow
  // ends here with 2 expected and 0 found.
  if (types.size() != inits.size())
    return parser.emitError(typesLoc) << "expected " << inits.size()
                                      << " result types, one per carried value, but found " << types.size();
  for (size_t i = 0; i < inits.size(); ++i) {
    // The carried values have no types of their own in the text. Result type i serves for the
    // argument and the init alike.
    arguments[1 + i].type = types[i];
    if (parser.resolveOperand(inits[i], types[i], state.operands)) return failure();
  }
  state.addTypes(TypeRange(vorn::ArrayRef<Type>(types)));
  // The region comes after all argument types are set, because its body uses these arguments.
  if (parser.parseRegion(*state.addRegion(), arguments) || parser.parseOptionalAttrDict(state.attributes))
    return failure();
  return success();
}

void ForOp::print(OpAsmPrinter &printer) {
  Operation *op = getOperation();
  Region &region = op->getRegion(0);
  // Operands less two is the expected argument count: five operands go with one induction variable
  // and two carried values. The printer may be given unverified IR, so the induction variable is
  // named only when the count fits.
  bool regular = !region.empty() && region.front().getNumArguments() == op->getNumOperands() - 2;
  printer << " ";
  if (regular) printer << getInductionVar();
  printer << " = ";
  printer.printOperand(getLowerBound());
  printer << " to ";
  printer.printOperand(getUpperBound());
  printer << " step ";
  printer.printOperand(getStep());
  if (op->getNumOperands() > 3) {
    printer << " carry(";
    for (unsigned i = 3; i < op->getNumOperands(); ++i) {
      if (i > 3) printer << ", ";
      // Operand i pairs with argument i - 2, so the first init, operand 3, is printed next to
      // argument 1.
      printer.printOperand(region.front().getArgument(i - 2));
      printer << " = ";
      printer.printOperand(op->getOperand(i));
    }
    printer << ")";
  }
  printOptionalResultTypes(printer, op->getResultTypes());
  printer << " ";
  // The header has already named the block arguments, so the region leaves them out.
  printer.printRegion(region, /*printEntryBlockArgs=*/false);
  printer.printOptionalAttrDict(op->getAttrDictionary().getValue());
}

//===-- builtin.if ------------------------------------------------------------===//

void IfOp::build(OpBuilder &builder, OperationState &state, TypeRange resultTypes, Value condition,
                 const BodyBuilderFn &thenBuilder, const BodyBuilderFn &elseBuilder) {
  if (!condition) report_fatal_error("builtin.if: the condition is null");
  state.addOperands(condition);
  state.addTypes(resultTypes);
  buildBody(builder, state.location, state.addRegion()->emplaceBlock(), thenBuilder);
  // The else region is always added, even if it stays empty, since the verifier demands two
  // regions. It gets a block only when there is a builder or there are results; an empty one
  // stands for "no else".
  Region *elseRegion = state.addRegion();
  if (elseBuilder || !resultTypes.empty()) buildBody(builder, state.location, elseRegion->emplaceBlock(), elseBuilder);
}

LogicalResult IfOp::verify() {
  Operation *op = getOperation();
  if (!getCondition().getType().isSignlessInteger(1))
    return emitOpError() << "requires an i1 condition, but got " << getCondition().getType();
  // Comes before the region accessors are used, so that both regions are known to exist.
  if (op->getNumRegions() != 2)
    return emitOpError() << "expects 2 regions (then and else), but has " << op->getNumRegions();
  for (Region *region : {&getThenRegion(), &getElseRegion()}) {
    if (region->getNumBlocks() > 1) return emitOpError() << "expects regions of at most one block";
    if (!region->empty() && region->front().getNumArguments() != 0)
      return emitOpError() << "expects regions without arguments";
  }
  if (getThenRegion().empty()) return emitOpError() << "expects a then region of one block";
  bool hasResults = op->getNumResults() != 0;
  // With results, both branches must yield values. Without them the else region may be empty, and
  // the last check below lets it through.
  if (hasResults && getElseRegion().empty()) return emitOpError() << "has results, so it needs an else region";
  if (failed(verifyYieldingBody(op, getThenRegion(), "then region", hasResults))) return failure();
  return verifyYieldingBody(op, getElseRegion(), "else region", hasResults);
}

// condition ("->" types)? region ("else" region)? attr-dict
ParseResult IfOp::parse(OpAsmParser &parser, OperationState &state) {
  OpAsmParser::UnresolvedOperand condition;
  vorn::SmallVector<Type, 4> types;
  if (parser.parseOperand(condition) ||
      parser.resolveOperand(condition, IntegerType::get(parser.getContext(), 1), state.operands) ||
      parseOptionalResultTypes(parser, types))
    return failure();
  state.addTypes(TypeRange(vorn::ArrayRef<Type>(types)));
  // Both regions are created before either is parsed, so the operation has two even when no "else"
  // follows.
  Region *thenRegion = state.addRegion(), *elseRegion = state.addRegion();
  if (parser.parseRegion(*thenRegion)) return failure();
  // A then region without a block would fail verification, so one that parsed as empty is given an
  // empty block.
  if (thenRegion->empty()) thenRegion->emplaceBlock();
  if (succeeded(parser.parseOptionalKeyword("else"))) {
    if (parser.parseRegion(*elseRegion)) return failure();
    // The block marks that "else" was written. Without it the region would look like an absent
    // one, and the printer would drop the keyword.
    if (elseRegion->empty()) elseRegion->emplaceBlock();
  }
  return parser.parseOptionalAttrDict(state.attributes);
}

void IfOp::print(OpAsmPrinter &printer) {
  Operation *op = getOperation();
  printer << " ";
  printer.printOperand(getCondition());
  printOptionalResultTypes(printer, op->getResultTypes());
  printer << " ";
  printer.printRegion(getThenRegion(), hasArguments(getThenRegion()));
  // An empty else region is not printed, which the parser turns back into an empty region. The
  // count is tested first because the IR may be unverified.
  if (op->getNumRegions() > 1 && !getElseRegion().empty()) {
    printer << " else ";
    printer.printRegion(getElseRegion(), hasArguments(getElseRegion()));
  }
  printer.printOptionalAttrDict(op->getAttrDictionary().getValue());
}

//===-- builtin.yield, builtin.return -----------------------------------------===//

// (operands attr-dict ":" types)? -- or the attribute dictionary alone.
ParseResult detail::parseTerminator(OpAsmParser &parser, OperationState &state) {
  vorn::SmallVector<OpAsmParser::UnresolvedOperand, 4> operands;
  SMLoc operandsLoc = parser.getCurrentLocation();
  if (parser.parseOperandList(operands) || parser.parseOptionalAttrDict(state.attributes)) return failure();
  // Without operands there is no colon and no type list, which matches the early return in
  // printTerminator.
  if (operands.empty()) return success();
  vorn::SmallVector<Type, 4> types;
  if (parser.parseColonTypeList(types)) return failure();
  // Types go to operands by position, so "%a, %b : i32, i64" gives %a the type i32 and %b the type
  // i64.
  return parser.resolveOperands(operands, TypeRange(vorn::ArrayRef<Type>(types)), operandsLoc, state.operands);
}

void detail::printTerminator(Operation *op, OpAsmPrinter &printer) {
  if (op->getNumOperands() != 0) {
    printer << " ";
    printer.printOperands(op->getOperands());
  }
  // The dictionary goes between the operands and the colon, where parseTerminator looks for it.
  printer.printOptionalAttrDict(op->getAttrDictionary().getValue());
  if (op->getNumOperands() == 0) return;
  printer << " : ";
  TypeRange types = op->getOperandTypes();
  for (size_t i = 0; i < types.size(); ++i) {
    if (i) printer << ", ";
    printer.printType(types[i]);
  }
}

// The values a terminator hands out against the types its parent expects.
static LogicalResult verifyHandedOut(Operation *op, Operation *parent, TypeRange expected, vorn::StringRef what) {
  auto mismatch = [&]() {
    InFlightDiagnostic diag = op->emitOpError();
    return diag;
  };
  if (op->getNextNode()) return op->emitOpError() << "must be the last operation of its block";
  // The count is compared first, so that the loop below can index operands and expected types
  // together. `what` leads up to the expected number, as in "has results: 2".
  if (op->getNumOperands() != expected.size()) {
    InFlightDiagnostic diag = mismatch() << "hands out " << op->getNumOperands() << " values but the enclosing '"
                                         << parent->getName().getStringRef() << "' " << what << " " << expected.size();
    // The diagnostic is held in a variable so that the note on the parent can join it before it is
    // returned as the failure.
    diag.attachNote(parent->getLoc()) << "the enclosing operation is here";
    return diag;
  }
  for (unsigned i = 0; i < expected.size(); ++i)
    if (op->getOperand(i).getType() != expected[i]) {
      InFlightDiagnostic diag = mismatch() << "value #" << i << " has type " << op->getOperand(i).getType()
                                           << " but the enclosing '" << parent->getName().getStringRef() << "' expects "
                                           << expected[i];
      diag.attachNote(parent->getLoc()) << "the enclosing operation is here";
      return diag;
    }
  return success();
}

LogicalResult YieldOp::verify() {
  Operation *parent = getOperation()->getParentOp();
  if (!parent || !(vorn::isa<ForOp>(parent) || vorn::isa<IfOp>(parent)))
    return emitOpError() << "must be the terminator of a 'builtin.for' or 'builtin.if' body";
  // The values yielded become the results of the parent, so its result types are what they are
  // compared with.
  return verifyHandedOut(getOperation(), parent, parent->getResultTypes(), "has results:");
}

LogicalResult ReturnOp::verify() {
  Operation *parent = getOperation()->getParentOp();
  auto func = parent ? vorn::dyn_cast<FuncOp>(parent) : FuncOp();
  if (!func) return emitOpError() << "must be the terminator of a 'builtin.func' body";
  // What a function returns is declared in its function type, so the expected types come from
  // there and not from the results of the parent operation, as they do for a yield.
  FunctionType type = func.getFunctionType();
  if (!type) return success(); // the function reports its type
  return verifyHandedOut(getOperation(), parent, type.getResults(), "declares results:");
}

//===-- builtin.call ----------------------------------------------------------===//

void CallOp::build(OpBuilder &builder, OperationState &state, vorn::StringRef callee, TypeRange resultTypes,
                   ValueRange operands) {
  state.addAttribute("callee", builder.getStringAttr(callee));
  state.addOperands(operands);
  // The result types are taken as given, without looking up the callee. A disagreement shows only
  // in CallOp::verify.
  state.addTypes(resultTypes);
}

vorn::StringRef CallOp::getCallee() {
  auto name = vorn::dyn_cast_or_null<StringAttr>(getOperation()->getDiscardableAttr("callee"));
  // A missing or non-string attribute gives an empty name, which lets the printer handle a call
  // that has not been verified.
  return name ? name.getValue() : vorn::StringRef();
}

LogicalResult CallOp::verify() {
  // Reads the attribute itself, since getCallee gives an empty name both for an empty string and
  // for a missing attribute.
  auto callee = vorn::dyn_cast_or_null<StringAttr>(getOperation()->getDiscardableAttr("callee"));
  if (!callee) return emitOpError() << "requires a string attribute 'callee'";
  ModuleOp module = getOperation()->getParentOfType<ModuleOp>();
  if (!module) return emitOpError() << "calls '@" << callee.getValue() << "' but is in no module to find it in";
  FuncOp target;
  // Looks only at the operations directly in the body of the module and stops at the first
  // function with the name. Each verified call makes this walk, so the cost grows with calls times
  // operations in the module.
  for (Operation &nested : *module.getBody())
    if (auto func = vorn::dyn_cast<FuncOp>(&nested);
        func && func->getDiscardableAttr("sym_name") == Attribute(callee)) {
      target = func;
      break;
    }
  if (!target)
    return emitOpError() << "calls '@" << callee.getValue() << "', which is no function of the enclosing module";
  FunctionType expected = target.getFunctionType();
  vorn::SmallVector<Type, 4> inputs, results;
  for (Value operand : getOperation()->getOperands()) inputs.push_back(operand.getType());
  for (Value result : getOperation()->getResults()) results.push_back(result.getType());
  // Building the type from the call lets one comparison cover the count, order and types of
  // operands and results. A call of type (i32) -> i64 fails against a callee of type (i32, i32) ->
  // i64.
  FunctionType actual = FunctionType::get(getContext(), inputs, results);
  if (expected != actual) {
    InFlightDiagnostic diag = emitOpError() << "has type " << Type(actual) << " but its callee '@" << callee.getValue()
                                            << "' has type " << Type(expected);
    diag.attachNote(target->getLoc()) << "the callee is here";
    return diag;
  }
  return success();
}

// "@" callee "(" operands ")" attr-dict ":" function-type
ParseResult CallOp::parse(OpAsmParser &parser, OperationState &state) {
  StringAttr callee;
  vorn::SmallVector<OpAsmParser::UnresolvedOperand, 4> operands;
  if (parser.parseSymbolName(callee)) return failure();
  SMLoc operandsLoc = parser.getCurrentLocation();
  if (parser.parseOperandList(operands, AsmParser::Delimiter::Paren)) return failure();
  SMLoc attrLoc = parser.getCurrentLocation();
  if (parser.parseOptionalAttrDict(state.attributes)) return failure();
  // Tested before the parsed name is added under the same key, so the symbol after the operation
  // name is the only source of 'callee'.
  if (state.attributes.get("callee"))
    return parser.emitError(attrLoc) << "'callee' is written after the operation name, not in the attribute dictionary";
  FunctionType type;
  // The operands are written without types; the inputs of the trailing function type supply them,
  // and its results become the result types.
  if (parser.parseColonType(type) || parser.resolveOperands(operands, type.getInputs(), operandsLoc, state.operands))
    return failure();
  state.addAttribute("callee", callee);
  state.addTypes(type.getResults());
  return success();
}

void CallOp::print(OpAsmPrinter &printer) {
  Operation *op = getOperation();
  printer << " ";
  printer.printSymbolName(getCallee());
  printer << "(";
  printer.printOperands(op->getOperands());
  printer << ")";
  // 'callee' is left out because it is already printed as the symbol, and the parser rejects it in
  // the dictionary.
  printer.printOptionalAttrDict(op->getAttrDictionary().getValue(), {"callee"});
  printer << " : ";
  // The type is built from the operands and results of the call, so printing needs no lookup of
  // the callee.
  printer.printFunctionalType(op->getOperandTypes(), op->getResultTypes());
}

} // namespace omta
