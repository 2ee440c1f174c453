// SPDX-License-Identifier: Apache-2.0
// The declaration machinery as a host dialect uses it, with nothing of Tazu:
// a same-type result and a folder (decl.add), an enumeration property and a
// syntax of the operation's own (decl.cmp), purity without speculatability
// (decl.div), a region with carried values and variadic groups (decl.loop)
// ended by a terminator (decl.yield), and two variadic groups with their
// sizes stored beside a list of integers (decl.pack).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "omta/IR/Builders.h"
#include "omta/IR/BuiltinDialect.h"
#include "omta/IR/DeclaredOp.h"
#include "omta/IR/OpSyntax.h"
#include "omta/IR/Verifier.h"
#include "omta/Parser/Parser.h"
#include "vorn/raw_ostream.h"

namespace decl {

using namespace omta;

// Declares a small dialect with the declaration machinery and checks what is derived from it. Each
// operation is a facts struct, giving its name, syntax, purity, operands and results, plus a thin
// class that passes itself and those facts to `DeclaredOp`. The dialect registers the classes,
// after which the parser, printer, verifier, builders, folder and declaration lookup all work from
// the same facts. The hand-written parse and print functions must mirror each other, since printed
// text is read back. The fixture loads the dialect and collects diagnostics, which the tests
// compare with exact messages.
enum class Predicate : uint8_t { eq, slt };
// The one table for the enumeration: `parseCmp` turns keywords into cases with it, `printCmp` does
// the reverse, and the property's constraint uses it to refuse other values. A new case needs an
// entry here and a larger count.
inline constexpr EnumCases<Predicate, 2> kPredicates{"comparison predicate",
                                                     {{{Predicate::eq, "eq"}, {Predicate::slt, "slt"}}}};
using PredicateAttr = EnumPropAttr<kPredicates>;

// Accepts integers of any width and signedness. Because it names the class, an operation's single
// result can be typed as `IntegerType`, as the traits test shows for `PackOp`.
inline constexpr ClassConstraint<IntegerType> kInteger{
    {"integer", [](Type type) { return vorn::isa<IntegerType>(type); }}};
inline constexpr TypeConstraint kI1{"1-bit integer", [](Type type) { return type.isSignlessInteger(1); }};

// Declared ahead because the facts take the addresses of functions whose signatures name these
// classes, and the classes in turn need the facts.
class AddOp;
class DeclCmpOp;
class LoopOp;
OpFoldResult foldAdd(AddOp op, vorn::ArrayRef<Attribute> operands);
ParseResult parseCmp(OpAsmParser &parser, OperationState &state);
void printCmp(OpAsmPrinter &printer, DeclCmpOp op);
ParseResult parseLoop(OpAsmParser &parser, OperationState &state);
void printLoop(OpAsmPrinter &printer, LoopOp op);

// Used by operations without properties. Two of them always compare equal, as there are no members
// to differ.
struct NoProperties {
  bool operator==(const NoProperties &) const = default;
};

// Facts are compile-time constants and type aliases, and no object of this struct is needed. The
// result is tied to the operand named "lhs", so the verifier refuses, say, an i16 result for i32
// operands.
struct AddOpFacts {
  static constexpr vorn::StringRef name = "decl.add";
  static constexpr vorn::StringRef summary = "Adds two integers.";
  static constexpr vorn::StringRef description = "";
  static constexpr vorn::StringRef example = "";
  using Syntax = OperandsForm;
  static constexpr Purity purity = Purity::Pure;
  using Properties = NoProperties;
  using Arguments = List<Operand<kInteger, "lhs">, Operand<kInteger, "rhs">>;
  using Results = List<SameTypeResult<"lhs", "res">>;
  static constexpr auto fold = &foldAdd;
};
// Only the constructors and a named accessor are written here, while the rest comes from the base.
// `getLhs` finds the operand by its declared name and not by its index, so the name has to match
// the facts.
class AddOp : public DeclaredOp<AddOp, AddOpFacts> {
public:
  using DeclaredOp::DeclaredOp;
  Value getLhs() const { return operand<"lhs">(); }
};

// Starts from the facts of `AddOp` and hides the ones that differ. Syntax, purity, operands and
// the result rule are shared, so changing them there changes division too.
struct DivOpFacts : AddOpFacts {
  static constexpr vorn::StringRef name = "decl.div";
  static constexpr bool speculatable = false; // faults on a zero divisor
  // Hides the inherited folder, which takes an `AddOp` and applies a rule that holds for addition
  // but not for division: x / 0 is not x.
  static constexpr std::nullptr_t fold = nullptr;
};
class DivOp : public DeclaredOp<DivOp, DivOpFacts> {
public:
  using DeclaredOp::DeclaredOp;
};

// The predicate is a property and not an operand, and it is written as a bare keyword. The syntax
// string only describes what `parseCmp` and `printCmp` do by hand, so a change to either function
// has to be repeated in it.
struct CmpOpFacts {
  static constexpr vorn::StringRef name = "decl.cmp";
  static constexpr vorn::StringRef summary = "Compares two integers.";
  static constexpr vorn::StringRef description = "";
  static constexpr vorn::StringRef example = "";
  using Syntax = CustomForm<&parseCmp, &printCmp, "predicate `,` operand `,` operand attr-dict `:` type">;
  static constexpr Purity purity = Purity::Pure;
  struct Properties {
    PredicateAttr predicate;
    bool operator==(const Properties &) const = default;
  };
  using Arguments =
      List<Prop<&Properties::predicate, kEnumCaseOf<kPredicates>>, Operand<kInteger, "lhs">, Operand<kInteger, "rhs">>;
  using Results = List<Result<kI1, "res">>;
  // Mixed into the operation class, which is how `DeclCmpOp` has `getPredicate()` although its own
  // body declares no accessor.
  template <typename Self> struct Accessors {
    Predicate getPredicate() const { return valueOf<&Properties::predicate>(*this); }
  };
};
class DeclCmpOp : public DeclaredOp<DeclCmpOp, CmpOpFacts> {
public:
  using DeclaredOp::DeclaredOp;
};

// One fixed operand is followed by one variadic group, so no group sizes need storing: the group
// is whatever follows the count. With operands %a, %x, %b the count is %a and the carried values
// are %x, %b. The body has to end in a terminator, which `decl.yield` provides.
struct LoopOpFacts {
  static constexpr vorn::StringRef name = "decl.loop";
  static constexpr vorn::StringRef summary = "Runs its body `count` times, carrying values.";
  static constexpr vorn::StringRef description = "";
  static constexpr vorn::StringRef example = "";
  using Syntax = CustomForm<&parseLoop, &printLoop, "operands `:` functional-type region-arguments region">;
  // The operation adds no effects of its own, so the answer depends on what is inside its body.
  static constexpr Purity purity = Purity::OfItsRegions;
  using Properties = NoProperties;
  using Arguments = List<Operand<kInteger, "count">, VariadicOperand<kAnyType, "inits">>;
  using Results = List<VariadicResult<kAnyType, "results">>;
  using Regions = List<Body<"body", Terminator::Required, Presence::Required, "one argument per carried value">>;
};
class LoopOp : public DeclaredOp<LoopOp, LoopOpFacts> {
public:
  using DeclaredOp::DeclaredOp;
};

struct YieldOpFacts {
  static constexpr vorn::StringRef name = "decl.yield";
  static constexpr vorn::StringRef summary = "Ends a loop's body with the values it carries on.";
  static constexpr vorn::StringRef description = "";
  static constexpr vorn::StringRef example = "";
  using Syntax = OperandsForm;
  static constexpr Purity purity = Purity::Pinned;
  // Gives the operation the terminator trait. It may then stand only at the end of a block, and it
  // satisfies the rule of the loop's body.
  static constexpr bool terminator = true;
  using Properties = NoProperties;
  using Arguments = List<VariadicOperand<kAnyType, "values">>;
  using Results = List<>;
};
class DeclYieldOp : public DeclaredOp<DeclYieldOp, YieldOpFacts> {
public:
  using DeclaredOp::DeclaredOp;
};

// With two variadic groups, the operand count alone does not show where the first ends, so the
// sizes are stored as a property. For operands %a, %b, %0 and sizes [1, 2], `firsts` is %a and
// `rest` is %b, %0.
struct PackOpFacts {
  static constexpr vorn::StringRef name = "decl.pack";
  static constexpr vorn::StringRef summary = "Packs two lists of values in the order of its indices.";
  static constexpr vorn::StringRef description = "";
  static constexpr vorn::StringRef example = "";
  using Syntax = MemoryForm<DictionaryParsing::Deferred>;
  static constexpr Purity purity = Purity::Pure;
  struct Properties {
    IntegerListAttr indices;
    IntegerListAttr operand_segment_sizes;
    bool operator==(const Properties &) const = default;
  };
  // Tells the machinery which property holds the group sizes. It is left out of `Arguments`, so
  // the builder works it out from the ranges instead of taking it as a parameter.
  static constexpr auto operandSegments = &Properties::operand_segment_sizes;
  using Arguments = List<VariadicOperand<kInteger, "firsts">, Prop<&Properties::indices, kIntegerListAttr>,
                         VariadicOperand<kInteger, "rest">>;
  using Results = List<Result<kInteger, "res">>;
};
class PackOp : public DeclaredOp<PackOp, PackOpFacts> {
public:
  using DeclaredOp::DeclaredOp;
  std::vector<int64_t> getIndices() const { return getProperties().indices.getValues(); }
};

// Folds x + 0 to x. There is one attribute per operand, null where the value is not a known
// constant, hence the cast that accepts null. The result is the existing left operand and not a
// new constant. Only the right side is examined, so 0 + x stays as it is, and an empty result
// means that nothing was folded.
OpFoldResult foldAdd(AddOp op, vorn::ArrayRef<Attribute> operands) {
  auto rhs = vorn::dyn_cast_or_null<IntegerAttr>(operands[1]);
  if (rhs && rhs.getInt() == 0) return op.getLhs();
  return {};
}

// Reads for example `slt, %0, %b : i32`. The parser's calls convert to true on failure, so a chain
// joined by `||` stops at the first part that does not fit.
ParseResult parseCmp(OpAsmParser &parser, OperationState &state) {
  // Taken before the keyword is consumed, so that an unknown predicate is reported at the word
  // itself and not behind it.
  SMLoc keywordLoc = parser.getCurrentLocation();
  vorn::StringRef keyword;
  if (parser.parseKeyword(&keyword)) return failure();
  std::optional<Predicate> predicate = kPredicates.symbolize(keyword);
  if (!predicate) return parser.emitError(keywordLoc) << "unknown predicate '" << keyword << "'";
  // Creates the properties in the state if they are not there yet, then sets the predicate.
  state.getOrAddProperties<DeclCmpOp::Properties>().predicate = PredicateAttr::get(parser.getContext(), *predicate);
  UnresolvedOperands operands;
  SMLoc operandsLoc;
  Type type;
  if (parser.parseComma() || parseOperandList(parser, operands, operandsLoc) || parseAttrDict(parser, state) ||
      parser.parseColonType(type))
    return failure();
  // The text has a single type for all operands, so it is repeated once per operand. Resolving
  // needs types and operands in equal number.
  std::vector<Type> types(operands.size(), type);
  if (parser.resolveOperands(operands, vorn::ArrayRef<Type>(types.data(), types.size()), operandsLoc, state.operands))
    return failure();
  // The result type is not written in the text. It has to be i1 to meet the constraint on `res`.
  state.addTypes(IntegerType::get(parser.getContext(), 1));
  return success();
}

// The exact reverse of `parseCmp`, starting with a space because the operation's name has already
// been printed. One type is printed, that of the first operand, and the parser gives it to all of
// them.
void printCmp(OpAsmPrinter &printer, DeclCmpOp op) {
  printer << ' ' << kPredicates.stringify(op.getPredicate()) << ", ";
  printOperandList(printer, op->getOperands());
  printAttrDict(printer, op);
  printer << " : " << op->getOperand(0).getType();
}

// Reads the operands, their types with the result types, the region's arguments in parentheses and
// then the body. The functional type comes after the operands because it resolves them and adds
// the results to the state.
ParseResult parseLoop(OpAsmParser &parser, OperationState &state) {
  UnresolvedOperands operands;
  SMLoc operandsLoc;
  vorn::SmallVector<OpAsmParser::Argument, 4> arguments;
  if (parseOperandList(parser, operands, operandsLoc) || parser.parseColon() ||
      parseFunctionalType(parser, operands, operandsLoc, state) ||
      parser.parseArgumentList(arguments, AsmParser::Delimiter::Paren))
    return failure();
  // The arguments are handed over so that they become the entry block's arguments and their names
  // can be used inside the body. The new region belongs to the state.
  return parser.parseRegion(*state.addRegion(), arguments);
}

void printLoop(OpAsmPrinter &printer, LoopOp op) {
  printer << ' ';
  printOperandList(printer, op->getOperands());
  printer << " : ";
  printFunctionalType(printer, op);
  printer << " (";
  // The header is printed from the entry block's arguments, so the region must already have a
  // block.
  Block &body = op->getRegion(0).front();
  for (unsigned i = 0; i < body.getNumArguments(); ++i) {
    if (i) printer << ", ";
    printer.printRegionArgument(body.getArgument(i));
  }
  printer << ") ";
  // The arguments are already in the header, so they are not printed a second time in front of the
  // block.
  printer.printRegion(op->getRegion(0), /*printEntryBlockArgs=*/false);
}

// Registers the six operations under the namespace "decl". The name passed to the base, the one
// returned by `getDialectNamespace` and the prefix of each operation's name have to agree.
class DeclDialect : public Dialect {
public:
  explicit DeclDialect(OMTAContext *context) : Dialect("decl", context, TypeID::get<DeclDialect>()) {
    addOperations<AddOp, DeclCmpOp, DivOp, LoopOp, PackOp, DeclYieldOp>();
  }
  static constexpr vorn::StringRef getDialectNamespace() { return "decl"; }
};

} // namespace decl

namespace {

using namespace omta;
using namespace decl;
using ::testing::ElementsAre;

// Gives each test a fresh context with both dialects loaded and gathers diagnostics in `messages`,
// so that a test can compare them or show them on failure.
class DeclaredOpTest : public ::testing::Test {
protected:
  DeclaredOpTest()
      : handler(&context, [this](Diagnostic &diag) {
          messages.push_back(diag.str());
          // Marks the diagnostic as handled, as its text has been stored.
          return success();
        }) {
    context.getOrLoadDialect<BuiltinDialect>();
    context.getOrLoadDialect<DeclDialect>();
  }

  // The module read from `text`, verified; the first message, or "".
  std::string verifyText(vorn::StringRef text) {
    // Drops messages from earlier calls, so the one returned belongs to this text.
    messages.clear();
    OwningOpRef<ModuleOp> module = parseSourceString(text, &context);
    // The prefix keeps a parse error apart from a verifier message, so a case that expects the
    // verifier cannot pass through a failed parse with the same words.
    if (!module) return messages.empty() ? "<no module>" : "parse: " + messages.front();
    if (succeeded(verify(module->getOperation()))) return "";
    return messages.empty() ? "<no message>" : messages.front();
  }
  std::string printed(Operation *op) {
    std::string text;
    vorn::raw_string_ostream os(text);
    op->print(os);
    return os.str();
  }
  // Asks the class itself, so no operation has to be built to test its traits.
  template <template <typename> class Trait, typename OpT> static bool has() {
    return OpT::hasTrait(getTraitID<Trait>());
  }

  OMTAContext context;
  std::vector<std::string> messages;
  // Declared last, so it is built after the context and the message list it refers to and is
  // destroyed before them.
  ScopedDiagnosticHandler handler;
};

// Uses each of the six operations. The loop takes %a as its count and carries %x and %b, so its
// body has two arguments and it has two results of types i16 and i32. In the pack, the sizes 1 and
// 2 add up to its three operands.
constexpr const char *kKernel = "builtin.func @k(%a: i32, %b: i32, %x: i16) {\n"
                                "  %0 = decl.add %a, %b : (i32, i32) -> i32\n"
                                "  %1 = decl.cmp slt, %0, %b : i32\n"
                                "  %2:2 = decl.loop %a, %x, %b : (i32, i16, i32) -> (i16, i32) (%c: i16, %d: i32) {\n"
                                "    %3 = decl.div %d, %b : (i32, i32) -> i32\n"
                                "    decl.yield %c, %3 : (i16, i32)\n"
                                "  }\n"
                                "  %4 = decl.pack %a, %b, %0 <{indices = [2, 0, 1], operand_segment_sizes = [1, 2]}> "
                                ": (i32, i32, i32) -> i32\n"
                                "}";

TEST_F(DeclaredOpTest, ReadsVerifiesAndPrintsBack) {
  OwningOpRef<ModuleOp> module = parseSourceString(kKernel, &context);
  ASSERT_TRUE(module) << (messages.empty() ? "" : messages.front());
  EXPECT_TRUE(succeeded(verify(module->getOperation()))) << (messages.empty() ? "" : messages.front());
  std::string text = printed(module->getOperation());
  // The printer picks its own names: the function's arguments become %arg0 to %arg2, so %b is now
  // %arg1, and the loop's first argument continues as %arg3.
  EXPECT_NE(text.find("decl.cmp slt, %0, %arg1 : i32"), std::string::npos) << text;
  EXPECT_NE(text.find("decl.yield %arg3, %3 : (i16, i32)"), std::string::npos) << text;
  OwningOpRef<ModuleOp> again = parseSourceString(text, &context);
  ASSERT_TRUE(again);
  // After one round the text no longer changes, which shows that everything printed can be read
  // back without loss.
  EXPECT_EQ(printed(again->getOperation()), text);
}

TEST_F(DeclaredOpTest, TraitsFollowTheDeclaration) {
  // The extra parentheses keep the comma between the template arguments from splitting the macro's
  // arguments.
  EXPECT_TRUE((has<OpTrait::NOperands<2>::Impl, AddOp>()));
  EXPECT_TRUE((has<OpTrait::OneTypedResult<Type>::Impl, AddOp>()));
  // A constraint built on a class gives a result of that class. The plain constraint on the
  // comparison's i1 and the same-type rule of the addition give only the general `Type`.
  EXPECT_TRUE((has<OpTrait::OneTypedResult<IntegerType>::Impl, PackOp>()));
  EXPECT_TRUE((has<OpTrait::OneTypedResult<Type>::Impl, DeclCmpOp>()));
  EXPECT_TRUE((has<OpTrait::OneRegion, LoopOp>()));
  EXPECT_TRUE((has<OpTrait::VariadicResults, LoopOp>()));
  // The one is the fixed `count`. The carried values may be absent.
  EXPECT_TRUE((has<OpTrait::AtLeastNOperands<1>::Impl, LoopOp>()));
  EXPECT_TRUE((has<OpTrait::IsTerminator, DeclYieldOp>()));
  EXPECT_TRUE((has<OpTrait::VariadicOperands, DeclYieldOp>()));
  EXPECT_TRUE((has<BytecodeOpInterface::Trait, DeclYieldOp>()));
  EXPECT_FALSE((has<OpTrait::IsTerminator, LoopOp>()));
  EXPECT_FALSE((has<MemoryEffectOpInterface::Trait, AddOp>()));
}

TEST_F(DeclaredOpTest, DeclarationsAreReachedThroughTheContext) {
  const OpDeclaration *loop = lookupOpDeclaration("decl.loop", &context);
  ASSERT_TRUE(loop);
  ASSERT_EQ(loop->regions.size(), 1u);
  EXPECT_EQ(loop->regions[0].name, "body");
  EXPECT_EQ(loop->regions[0].arguments, "one argument per carried value");
  EXPECT_TRUE(loop->regions[0].needsTerminator);
  EXPECT_TRUE(loop->operands[1].variadic);
  EXPECT_TRUE(loop->results[0].variadic);
  EXPECT_EQ(loop->purity, Purity::OfItsRegions);
  // The declaration of the loop does not set speculatable, and with purity taken from its regions
  // the answer is a cautious no.
  EXPECT_FALSE(loop->speculatable);
  EXPECT_TRUE(lookupOpDeclaration("decl.add", &context)->speculatable);
  EXPECT_FALSE(lookupOpDeclaration("decl.div", &context)->speculatable);
  EXPECT_EQ(lookupOpDeclaration("decl.add", &context)->results[0].sameTypeAs, "lhs");
  EXPECT_TRUE(lookupOpDeclaration("decl.yield", &context)->terminator);
  // An operation that was not made with this machinery has no declaration, and the lookup answers
  // null.
  EXPECT_EQ(lookupOpDeclaration("builtin.module", &context), nullptr);
  std::vector<vorn::StringRef> names;
  for (const OpDeclaration *declaration : getOpDeclarations(&context)) names.push_back(declaration->name);
  // The list covers declared operations only: the builtin dialect is loaded as well, but none of
  // its operations appear.
  EXPECT_THAT(names, ElementsAre("decl.add", "decl.cmp", "decl.div", "decl.loop", "decl.pack", "decl.yield"));

  std::string text;
  vorn::raw_string_ostream os(text);
  printOpDeclaration(*loop, os);
  // The empty description still takes up its blank lines after the summary, and the empty example
  // leaves a bare heading at the end.
  EXPECT_EQ(os.str(), "decl.loop: Runs its body `count` times, carrying values.\n\n\n\n"
                      "syntax: decl.loop operands `:` functional-type region-arguments region\n"
                      "operands:\n  count: integer\n  inits (variadic): any type\n"
                      "results:\n  results (variadic): any type\n"
                      "regions:\n  body: one block with one argument per carried value, ending in a terminator\n"
                      "purity: as pure as its regions\n"
                      "strict properties conversion: no\nexample:\n");
}

TEST_F(DeclaredOpTest, InvariantsOfTheNewFacts) {
  struct Case {
    const char *text;
    const char *message;
  };
  // Several cases use the quoted generic form, which goes around the operation's own syntax and so
  // can state IR that the syntax could not. In the second, 7 matches neither enumerator, as these
  // are 0 and 1. In the one with sizes [1, 1], the sum is 2 while there are three operands.
  const Case cases[] = {
      {"builtin.func @k(%a: i32, %b: i32) {\n  %0 = \"decl.add\"(%a, %b) : (i32, i32) -> i16\n}",
       "'decl.add' op result #0 must have the type of operand `lhs` (i32), but got i16"},
      {"builtin.func @k(%a: i32, %b: i32) {\n  %0 = \"decl.cmp\"(%a, %b) <{predicate = 7 : i64}> : (i32, i32) -> i1\n}",
       "'decl.cmp' op attribute 'predicate' failed to satisfy constraint: comparison predicate"},
      {"builtin.func @k(%a: i32) {\n  decl.loop %a : (i32) -> () () {\n    %0 = decl.add %a, %a : (i32, i32) -> "
       "i32\n  }\n}",
       "'decl.loop' op region #0 ('body') must end in a terminator"},
      {"builtin.func @k(%a: i32) {\n  decl.loop %a : (i32) -> () () {\n    decl.yield : ()\n    decl.yield : ()\n  "
       "}\n}",
       "'decl.yield' op must be the last operation of its block"},
      {"builtin.func @k(%a: i32) {\n  \"decl.loop\"(%a) : (i32) -> ()\n}", "'decl.loop' op requires one region"},
      {"builtin.func @k(%a: i32) {\n  %0 = decl.pack %a, %a, %a <{indices = [0], operand_segment_sizes = [1, 1]}> "
       ": (i32, i32, i32) -> i32\n}",
       "'decl.pack' op 'operand_segment_sizes' must hold the sizes of the 2 operand groups, adding up to 3"},
      {"builtin.func @k(%a: i32) {\n  %0 = decl.pack %a <{indices = [0]}> : (i32) -> i32\n}",
       "'decl.pack' op requires attribute 'operand_segment_sizes'"},
  };
  for (const Case &c : cases) EXPECT_EQ(verifyText(c.text), c.message) << c.text;
}

TEST_F(DeclaredOpTest, BuildersTakeRangesAndStoreGroupSizes) {
  OwningOpRef<ModuleOp> module = ModuleOp::create(UnknownLoc::get(&context));
  OpBuilder builder = OpBuilder::atBlockEnd(module.get().getBody());
  Type i32 = builder.getIntegerType(32);
  FuncOp func = FuncOp::create(builder, builder.getUnknownLoc(), "k", builder.getFunctionType({i32, i32}, {}));
  builder.setInsertionPointToEnd(func.getBody());
  Value a = func.getBody()->getArgument(0), b = func.getBody()->getArgument(1);
  Location loc = builder.getUnknownLoc();

  // Parameters follow the declared order after the result type: the first group, the indices, then
  // the second group. The sizes are not passed, but come from the lengths of the two ranges, 1 and
  // 2.
  PackOp pack = PackOp::create(builder, loc, i32, ValueRange{a}, std::vector<int64_t>{1, 0, 2}, ValueRange{b, a});
  ASSERT_TRUE(pack);
  EXPECT_EQ(pack.getProperties().operand_segment_sizes.getValues(), (std::vector<int64_t>{1, 2}));
  EXPECT_EQ(pack.getIndices(), (std::vector<int64_t>{1, 0, 2}));
  EXPECT_EQ(pack.operands<"firsts">().size(), 1u);
  ASSERT_EQ(pack.operands<"rest">().size(), 2u);
  // The second group starts after the one operand of the first, so its element 0 is operand 1 of
  // the operation.
  EXPECT_EQ(pack.operands<"rest">()[0], b);

  LoopOp loop = LoopOp::create(builder, loc, TypeRange{i32}, a, ValueRange{b});
  ASSERT_TRUE(loop);
  ASSERT_EQ(loop->getNumRegions(), 1u);
  // The builder creates the region but no block in it. The caller has to add the block, its
  // arguments and the terminator, as the next steps do.
  EXPECT_TRUE(loop->getRegion(0).empty());
  Block &body = loop.region<"body">().emplaceBlock();
  Value carried = body.addArgument(i32, loc);
  // A second builder fills the body, so the first one keeps its place in the function behind the
  // loop.
  OpBuilder inner = OpBuilder::atBlockEnd(&body);
  // Needed for the final check: a body without a terminator is refused by the verifier.
  DeclYieldOp::create(inner, loc, ValueRange{carried});
  EXPECT_EQ(loop.results<"results">().size(), 1u);

  DeclCmpOp cmp = DeclCmpOp::create(builder, loc, builder.getIntegerType(1), Predicate::slt, a, b);
  EXPECT_EQ(cmp.getPredicate(), Predicate::slt);
  messages.clear();
  EXPECT_TRUE(succeeded(verify(module->getOperation()))) << (messages.empty() ? "" : messages.front());
}

TEST_F(DeclaredOpTest, TheDeclaredFolderFolds) {
  OwningOpRef<ModuleOp> module = parseSourceString("builtin.func @k(%a: i32, %b: i32) {\n"
                                                   "  %0 = decl.add %a, %b : (i32, i32) -> i32\n}",
                                                   &context);
  ASSERT_TRUE(module);
  Operation *add = nullptr;
  module->getOperation()->walk([&](Operation *op) {
    if (vorn::isa<AddOp>(op)) add = op;
  });
  ASSERT_TRUE(add);
  std::vector<OpFoldResult> results;
  Attribute zero = IntegerAttr::get(IntegerType::get(&context, 32), 0);
  // One attribute per operand: the left is unknown and the right is the constant 0, so the folder
  // answers with the left operand as the single result.
  ASSERT_TRUE(succeeded(add->getName().getModel()->foldHook(add, {Attribute(), zero}, results)));
  ASSERT_EQ(results.size(), 1u);
  // With no constant known, the folder returns an empty result, and the hook reports that as
  // failure.
  EXPECT_TRUE(succeeded(add->getName().getModel()->foldHook(add, {Attribute(), Attribute()}, results)) == false);
}

} // namespace
