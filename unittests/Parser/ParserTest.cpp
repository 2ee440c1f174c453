// SPDX-License-Identifier: Apache-2.0
// The parser's entry points: what they build, where their errors point, and
// the limits that keep hostile input from crashing them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "omta/Dialect/VORN/VORNDialect.h"
#include "omta/IR/Verifier.h"
#include "omta/Parser/Parser.h"

using namespace omta;

namespace {

// Parses small texts and checks the IR that results or the first diagnostic. The fixture owns one
// context and one collector of its diagnostics; parse returns an owned module, which is null on
// failure, and firstDiagnostic turns the front of the collected list into a comparable string. The
// collector is not cleared between parses of one test, so checks that nothing was reported have to
// come before the inputs that are meant to fail, and counts cover the whole test so far. Later
// tests go through parseAttribute, parseType and parseSourceBuffer directly, with the same
// context.
class ParserTest : public ::testing::Test {
protected:
  ParserTest() {
    context.getOrLoadDialect<VORN::VORNDialect>();
    // Names such as "t.a" belong to no loaded dialect and stand for arbitrary operations.
    context.allowUnregisteredDialects();
  }

  OwningOpRef<ModuleOp> parse(vorn::StringRef text) { return parseSourceString(text, &context, "t.omta"); }

  // The first diagnostic as "line:column: message", and how many there were.
  std::string firstDiagnostic() const {
    if (diags.getDiagnostics().empty()) return "<none>";
    const DiagnosticCollector::Entry &first = diags.getDiagnostics().front();
    auto loc = first.loc.dyn_cast<FileLineColLoc>();
    // A location that is not a file position still gives a string, so a test fails on the
    // comparison instead of reading a null location.
    if (!loc) return "?:?: " + first.message;
    return std::to_string(loc.getLine()) + ":" + std::to_string(loc.getColumn()) + ": " + first.message;
  }

  OMTAContext context;
  // Declared after the context it is attached to, so it is built later and destroyed earlier.
  DiagnosticCollector diags{&context};
};

//===-- Errors: message, line and column ---------------------------------------===//

struct ErrorCase {
  const char *source;
  const char *diagnostic; // "line:column: message"
};

// WithParamInterface adds the parameter alone; TestWithParam would bring in a second
// ::testing::Test base beside that of ParserTest.
class ParserErrors : public ParserTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ParserErrors, FirstDiagnostic) {
  EXPECT_FALSE(parse(GetParam().source));
  EXPECT_EQ(firstDiagnostic(), GetParam().diagnostic) << GetParam().source;
}

// Lines and columns count from 1. "%c = constant" has 13 characters, so the missing value is
// reported at column 14, just past the last token. In the range case the column is that of the
// bound 300 itself, which exceeds 127, the largest signed 8-bit value. A count mismatch points at
// the operand list, column 6, and not at the types.
INSTANTIATE_TEST_SUITE_P(
    All, ParserErrors,
    ::testing::Values(
        ErrorCase{"%x = \"t.a\"() : () -> i32\n  %x = \"t.a\"() : () -> i32", "2:3: redefinition of SSA value '%x'"},
        ErrorCase{"\"t.a\"(%nope) : (i32) -> ()", "1:7: use of undeclared SSA value name"},
        ErrorCase{"\"t.r\"() ({\n  \"t.u\"(%v) : (i8) -> ()\n}) : () -> ()", "2:9: use of undeclared SSA value name"},
        // A missing closing token is reported where it belongs: after the
        // last token, not at the end of the file.
        ErrorCase{"func @f() {\n\n", "1:12: expected '}' to end the region"},
        ErrorCase{"%c = constant", "1:14: expected attribute value"},
        ErrorCase{"#a = 1\n#b = #c", "2:6: undefined symbol alias id 'c'"},
        ErrorCase{"\"t.a\"() {a = vector<4x[0]xi8>} : () -> ()", "1:23: vector dimensions must be positive"},
        ErrorCase{"\"t.a\"() {a = 0xFFFFFFFFFFFFFFFFF} : () -> ()", "1:14: integer value too large"},
        ErrorCase{"\"t.a\"() : (i32, i32) -> ()",
                  "1:6: number of operands and types do not match: got 0 operands and 2 types"},
        ErrorCase{"custom.thing", "1:1: custom op 'custom.thing' is unknown"},
        ErrorCase{"\"t.a\"() {x = #vorn.constant_range<i8, 0, 300>} : () -> ()",
                  "1:42: constant range bound 300 does not fit in a signed 8-bit integer"}));

// A lexer error is the only diagnostic: what the parser would add is noise.
TEST_F(ParserTest, LexerErrorIsReportedOnce) {
  // The string opens at column 14 and never closes, so it swallows the brace and the type that
  // should follow.
  EXPECT_FALSE(parse("\"t.a\"() {a = \"unterminated} : () -> ()"));
  EXPECT_EQ(firstDiagnostic(), "1:14: unterminated string literal");
  EXPECT_EQ(diags.getDiagnostics().size(), 1u);
}

//===-- What gets built ---------------------------------------------------------===//

TEST_F(ParserTest, ForwardReferenceBecomesTheDefinition) {
  auto module = parse(R"(
    "t.r"() ({
      "t.use"(%later, %later) : (i32, i32) -> ()
      %later = "t.def"() : () -> i32
    }) : () -> ()
  )");
  ASSERT_TRUE(module) << firstDiagnostic();
  Operation &region = *module->getBody()->begin();
  Block &block = region.getRegion(0).front();
  Operation *use = block.front();
  Operation *def = use->getNextNode();
  // Both operands were parsed before %later had a value, and both must now refer to the real
  // result.
  EXPECT_EQ(use->getOperand(0), def->getResult(0));
  EXPECT_EQ(use->getOperand(1), def->getResult(0));
  // Uses are counted per operand, so the one operation that names the value twice accounts for
  // two.
  EXPECT_EQ(def->getResult(0).getNumUses(), 2u);
}

// A region's own definition of a name wins over the enclosing region's, also
// for uses before it; names it does not define come from outside, also when
// defined after the region.
TEST_F(ParserTest, RegionNamesShadowOuterNames) {
  // The two definitions of %0 differ in type, i32 outside and i64 inside, and the use asks for
  // i64. It comes before the inner definition, at a moment when the outer one is the only %0
  // known, so the parser must not settle for that one.
  auto module = parse(R"(
    %0 = "t.def"() : () -> i32
    "t.r"() ({
      "t.use"(%0, %1) : (i64, i8) -> ()
      %0 = "t.def"() : () -> i64
    }) : () -> ()
    %1 = "t.def"() : () -> i8
  )");
  ASSERT_TRUE(module) << firstDiagnostic();
  Operation *outerDef = module->getBody()->front();
  Operation *region = outerDef->getNextNode();
  Operation *laterDef = region->getNextNode();
  Operation *use = region->getRegion(0).front().front();
  Operation *innerDef = use->getNextNode();
  EXPECT_EQ(use->getOperand(0), innerDef->getResult(0));
  EXPECT_EQ(use->getOperand(1), laterDef->getResult(0));
  // The outer %0 must not keep a use from a premature binding.
  EXPECT_TRUE(outerDef->getResult(0).use_empty());
}

TEST_F(ParserTest, ResultGroupsAndBlockArguments) {
  // "%a:2, %b" names three results: %a#0 is result 0, %a#1 is result 1 and %b is result 2, which
  // is why the use expects i8 and i16 for its first two operands.
  auto module = parse(R"(
    %a:2, %b = "t.def"() : () -> (i1, i8, i16)
    "t.r"() ({
    ^bb0(%x: f32):
      "t.use"(%a#1, %b, %x) : (i8, i16, f32) -> ()
    }) : () -> ()
  )");
  ASSERT_TRUE(module) << firstDiagnostic();
  Operation *def = module->getBody()->front();
  Operation *region = def->getNextNode();
  Block &entry = region->getRegion(0).front();
  ASSERT_EQ(entry.getNumArguments(), 1u);
  Operation *use = entry.front();
  EXPECT_EQ(use->getOperand(0), def->getResult(1));
  EXPECT_EQ(use->getOperand(1), def->getResult(2));
  EXPECT_EQ(use->getOperand(2), Value(entry.getArgument(0)));
}

// Names of a large region: every one still finds its own value after the
// name table has grown many times, names that differ only late or in length
// stay apart, and a late redefinition points back at the first definition.
TEST_F(ParserTest, ManyNamesKeepTheirValues) {
  constexpr int kCount = 20000;
  std::string text;
  for (int i = 0; i < kCount; ++i)
    text += "%v" + std::to_string(i) + " = \"t.def\"() {n = " + std::to_string(i) + "} : () -> i32\n";
  // The uses run from the last name to the first, each on a line of its own, after the kCount
  // lines of definitions.
  for (int i = kCount; i-- > 0;) text += "\"t.use\"(%v" + std::to_string(i) + ") : (i32) -> ()\n";
  auto module = parse(text);
  ASSERT_TRUE(module) << firstDiagnostic();
  Operation *def = module->getBody()->front();
  std::vector<Operation *> defs;
  // Ends with `def` on the first use, since the definitions are the first kCount operations of the
  // body.
  for (int i = 0; i < kCount; ++i, def = def->getNextNode()) defs.push_back(def);
  // Goes down from kCount - 1 in step with the uses, so defs[i] is the definition of the name that
  // this use was written with.
  for (int i = kCount; i-- > 0; def = def->getNextNode()) {
    Operation *producer = def->getOperand(0).getDefiningOp();
    ASSERT_EQ(producer, defs[i]) << "%v" << i;
  }

  EXPECT_FALSE(parse(text + "%v1234 = \"t.def\"() : () -> i32\n"));
  EXPECT_EQ(firstDiagnostic(), std::to_string(2 * kCount + 1) + ":1: redefinition of SSA value '%v1234'");
  // The error and its note are collected as two entries, the note second.
  ASSERT_EQ(diags.getDiagnostics().size(), 2u);
  const DiagnosticCollector::Entry &previous = diags.getDiagnostics()[1];
  EXPECT_EQ(previous.message, "previously defined here");
  auto note = previous.loc.dyn_cast<FileLineColLoc>();
  ASSERT_TRUE(note);
  EXPECT_EQ(note.getLine(), 1235u);
  EXPECT_EQ(note.getColumn(), 1u);
}

TEST_F(ParserTest, AliasesResolveToTheAttributeAndType) {
  // The alias !p is used in two places: as an attribute value, where the type comes wrapped in a
  // TypeAttr, and as a result type, where it stands for the type itself.
  auto module = parse(R"(
    #r = #vorn.constant_range<i32, 0, 16>
    !p = !vorn.ptr<1>
    "t.a"() {r = #r, p = !p} : () -> !p
  )");
  ASSERT_TRUE(module) << firstDiagnostic();
  Operation *op = module->getBody()->front();
  // The 32 is the width of the i32 written in the alias, so the attribute reached through the
  // alias equals one built by hand.
  EXPECT_EQ(op->getDiscardableAttr("r"), VORN::ConstantRangeAttr::get(&context, 32, 0, 16));
  EXPECT_EQ(op->getDiscardableAttr("p"), TypeAttr::get(VORN::VORNPointerType::get(&context, 1)));
  EXPECT_EQ(op->getResult(0).getType(), VORN::VORNPointerType::get(&context, 1));
}

TEST_F(ParserTest, ModuleOfTheFile) {
  // One module is the result itself, attributes and all.
  auto single = parse("module attributes {k = 1 : i32} {\n}");
  ASSERT_TRUE(single);
  EXPECT_TRUE(single->getOperation()->getDiscardableAttr("k"));
  // Anything else goes into a new module, in order.
  auto implicit = parse("module {}\n\"t.a\"() : () -> ()");
  // The file starts with a module but has a second operation, so the written module is nested as
  // the first of two and does not become the result.
  ASSERT_TRUE(implicit);
  EXPECT_EQ(implicit->getBody()->getNumOperations(), 2u);
  EXPECT_TRUE(vorn::isa<ModuleOp>(implicit->getBody()->front()));
  // An empty file is an empty module, located at the file's start.
  auto empty = parse("// nothing\n");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->getBody()->empty());
  EXPECT_EQ(empty->getLoc(), Location(FileLineColLoc::get(&context, "t.omta", 1, 1)));
}

TEST_F(ParserTest, OperationsAreLocatedAtTheirFirstToken) {
  auto module = parse("\n  %x = \"t.a\"() : () -> i32\n    \"t.b\"() : () -> () loc(\"o.c\":7:9)");
  ASSERT_TRUE(module);
  Operation *a = module->getBody()->front();
  EXPECT_EQ(a->getLoc(), Location(FileLineColLoc::get(&context, "t.omta", 2, 3)));
  EXPECT_EQ(a->getNextNode()->getLoc(), Location(FileLineColLoc::get(&context, "o.c", 7, 9)));
}

TEST_F(ParserTest, GenericPropertiesReachTheOperation) {
  auto module = parse("\"t.a\"() <{p = 3 : i8}> : () -> ()");
  ASSERT_TRUE(module);
  // "t.a" is unregistered and has no property definitions of its own; what was written between
  // "<{" and "}>" comes back as a dictionary.
  Attribute props = module->getBody()->front()->getPropertiesAsAttribute();
  ASSERT_TRUE(vorn::isa<DictionaryAttr>(props));
  EXPECT_EQ(vorn::cast<DictionaryAttr>(props).get("p"), IntegerAttr::get(IntegerType::get(&context, 8), 3));
}

// A failed parse leaves nothing behind, whatever was built when it stopped:
// forward references, nested regions, values used across regions.
TEST_F(ParserTest, FailureTearsDownPartialIR) {
  // Each source stops with different things half built. In the first, %f is used at the top and in
  // a region and never gets defined; in the second, an outer value has a use inside the region
  // that breaks off. In the third, the definition has type i64 where the earlier use said i32. In
  // the fourth, %h#1 has been resolved to a group of two before the name is defined again.
  const char *sources[] = {
      "\"t.use\"(%f) : (i32) -> ()\n\"t.r\"() ({ \"t.u\"(%f) : (i32) -> () }) : () -> ()\n%f = bad",
      "%v = \"t.def\"() : () -> i32\n\"t.r\"() ({ \"t.u\"(%v) : (i32) -> () \"t.x\"( }) : () -> ()",
      "\"t.use\"(%g) : (i32) -> ()\n%g = \"t.def\"() : () -> i64",
      "\"t.use\"(%h#1) : (i32) -> ()\n%h:2 = \"t.def\"() : () -> (i32, i32)\n%h = \"t.def\"() : () -> i32",
  };
  // Beyond the null result, what is tested is that the teardown itself gets through: values must
  // not be destroyed while operations still refer to them.
  for (const char *source : sources) EXPECT_FALSE(parse(source)) << source;
}

//===-- Single attributes and types ---------------------------------------------===//

TEST_F(ParserTest, ParseAttributeAndTypeFromText) {
  EXPECT_EQ(parseAttribute("16 : i32", &context), IntegerAttr::get(IntegerType::get(&context, 32), 16));
  EXPECT_EQ(parseAttribute("-1 : i8", &context), IntegerAttr::get(IntegerType::get(&context, 8), -1));
  // The escape \0A is the byte of a newline.
  EXPECT_EQ(parseAttribute("\"a\\0Ab\"", &context), StringAttr::get(&context, "a\nb"));
  // Brackets mark a scalable dimension, so the flags are false for the 2 and true for the [4].
  EXPECT_EQ(parseType("vector<2x[4]xi8>", &context),
            VectorType::get({2, 4}, IntegerType::get(&context, 8), {false, true}));
  // The pointer type without angle brackets is the same type as with the parameter 0.
  EXPECT_EQ(parseType("!vorn.ptr", &context), VORN::VORNPointerType::get(&context, 0));
  // Has to come before the failing inputs below, whose diagnostics go to the same collector.
  EXPECT_TRUE(diags.getDiagnostics().empty());

  EXPECT_FALSE(parseAttribute("1 : i32 extra", &context));
  // Trailing text is an error, reported at the first token left over: "extra" starts at column 9.
  EXPECT_EQ(firstDiagnostic(), "1:9: expected end of input");
  EXPECT_FALSE(parseType("i32>", &context));
}

// The builtin types spelled by a keyword, and integers by a signedness prefix,
// print as they are spelled and read back as the same type.
TEST_F(ParserTest, KeywordTypesAndIntegerPrefixesReadBack) {
  for (const KeywordType &entry : kKeywordTypes) {
    Type type = entry.get(&context);
    EXPECT_EQ(type.getTypeID(), entry.getTypeID()) << entry.keyword.str();
    EXPECT_EQ(type.str(), entry.keyword.str());
    EXPECT_EQ(parseType(entry.keyword, &context), type) << entry.keyword.str();
    // Compares addresses: the lookup returns the table's own entry, so the loop must bind `entry`
    // by reference and not copy it.
    EXPECT_EQ(lookupKeywordType(type), &entry);
  }
  for (auto signedness : {IntegerType::Signless, IntegerType::Signed, IntegerType::Unsigned}) {
    IntegerType type = IntegerType::get(&context, 17, signedness);
    // The signedness is used as an index, so the prefixes must stay in the order of the
    // enumerators. With width 17 the text is that prefix followed by "17".
    const std::string text = IntegerType::kSignednessPrefixes[signedness].str() + "17";
    EXPECT_EQ(type.str(), text);
    EXPECT_EQ(parseType(text, &context), type) << text;
  }
  // An integer type has no entry in the keyword table, so the lookup gives null.
  EXPECT_FALSE(lookupKeywordType(IntegerType::get(&context, 32)));
  EXPECT_TRUE(diags.getDiagnostics().empty());
  // A prefix without a width, a float width that does not exist, and words that merely begin like
  // a type.
  for (const char *notAType : {"si", "ui", "f8", "index2", "usi8"}) {
    EXPECT_FALSE(parseType(notAType, &context)) << notAType;
  }
}

// Floats: decimal within the type's range, or the type's bit pattern.
TEST_F(ParserTest, FloatLiterals) {
  auto value = [&](const char *text) {
    auto attr = vorn::dyn_cast_or_null<FloatAttr>(parseAttribute(text, &context));
    // A failed parse, or an attribute that is not a float, comes back as -12345.0, which none of
    // the valid literals below has as its value.
    return attr ? attr.getValueAsDouble() : -12345.0;
  };
  EXPECT_EQ(value("1.5 : f32"), 1.5);
  EXPECT_EQ(value("-2.0e3"), -2000.0);
  EXPECT_EQ(value("4 : f16"), 4.0);
  // Bits 0x3C00 in f16 are sign 0, exponent 15 and fraction 0; with the bias of 15 that is 2^0 =
  // 1. In bf16 the same number is 0x3F80, the upper half of the f32 pattern 0x3F800000.
  EXPECT_EQ(value("0x3C00 : f16"), 1.0);
  EXPECT_EQ(value("0x3F80 : bf16"), 1.0);
  EXPECT_EQ(value("0xC0000000 : f32"), -2.0);
  EXPECT_EQ(value("0x3FF0000000000000 : f64"), 1.0);
  // An infinity can be given by its bits, whereas the decimal 1e39 below, past the f32 maximum of
  // about 3.4e38, is an error and does not round to infinity.
  EXPECT_TRUE(std::isinf(value("0x7C00 : f16")));
  // Too small is not an error: the value becomes zero.
  EXPECT_EQ(value("1e-400"), 0.0);
  EXPECT_TRUE(diags.getDiagnostics().empty()) << firstDiagnostic();
  EXPECT_EQ(value("1e39 : f32"), -12345.0);
  // 0x10000 needs 17 bits and f16 has 16.
  EXPECT_EQ(value("0x10000 : f16"), -12345.0);
  EXPECT_EQ(diags.getDiagnostics().size(), 2u);
}

//===-- Nesting limit -----------------------------------------------------------===//

std::string nested(const char *open, const char *middle, const char *close, unsigned depth) {
  // Repeats the opening and the closing text `depth` times around the middle: "[", "", "]" and 2
  // give "[[]]".
  std::string text;
  for (unsigned i = 0; i < depth; ++i) text += open;
  text += middle;
  for (unsigned i = 0; i < depth; ++i) text += close;
  return text;
}

TEST_F(ParserTest, NestingUpToTheLimitParses) {
  EXPECT_TRUE(parseAttribute(nested("[", "", "]", kMaxParserNestingDepth), &context));
  // The i1 in the middle is a type as well, so kMaxParserNestingDepth - 1 function types around it
  // make kMaxParserNestingDepth types in one another.
  EXPECT_TRUE(parseType(nested("() -> (", "i1", ")", kMaxParserNestingDepth - 1), &context));
  EXPECT_TRUE(parse(nested("\"t.r\"() ({", "", "}) : () -> ()\n", kMaxParserNestingDepth)));
  EXPECT_TRUE(diags.getDiagnostics().empty()) << firstDiagnostic();
}

TEST_F(ParserTest, NestingBeyondTheLimitIsAnError) {
  const std::string message = "nesting too deep: more than " + std::to_string(kMaxParserNestingDepth) +
                              " levels of regions, attributes and types";
  // Far beyond the limit too: the parser must stop before the stack does.
  for (unsigned depth : {kMaxParserNestingDepth + 1, 200000u}) {
    EXPECT_FALSE(parseAttribute(nested("[", "", "]", depth), &context));
    EXPECT_FALSE(parseAttribute(nested("{a = ", "1", "}", depth), &context));
    EXPECT_FALSE(parseType(nested("(", "", ") -> i1", depth), &context));
    EXPECT_FALSE(parseType(nested("vector<4x", "i1", ">", depth), &context));
    EXPECT_FALSE(parse(nested("\"t.r\"() ({", "", "}) : () -> ()\n", depth)));
  }
  // Five parses at each of two depths give ten diagnostics: each failure reports once, and the
  // levels it unwinds through add nothing.
  ASSERT_EQ(diags.getDiagnostics().size(), 10u);
  for (const auto &diag : diags.getDiagnostics()) EXPECT_EQ(diag.message, message);
}

//===-- Code completion ---------------------------------------------------------===//

TEST_F(ParserTest, CompletionOfDialectMnemonics) {
  struct Case {
    std::string text;
    // Offset into `text` of the completion point: 6 is just past the dot of "!vorn.", and 9 is the
    // end of "!vorn.ptr". In "!vorn.pt" the letters come after the point and do not change what is
    // offered.
    size_t point;
    bool isType;
    std::vector<std::string> completions;
  } cases[] = {
      {"#vorn.", 6, false, {"constant_range"}},
      {"!vorn.", 6, true, {"ptr"}},
      {"!vorn.pt", 6, true, {"ptr"}},
      // Not at the point: nothing is offered.
      {"!vorn.ptr", 9, true, {}},
  };
  // By reference, since the completion point is an address inside c.text, the very string that is
  // then parsed.
  for (const Case &c : cases) {
    CodeCompleteContext complete(SMLoc{c.text.data() + c.point});
    ParserConfig config;
    config.codeComplete = &complete;
    // The result is discarded because what matters here is the list in the context.
    if (c.isType) (void)parseType(c.text, &context, config);
    else (void)parseAttribute(c.text, &context, config);
    EXPECT_EQ(complete.getCompletions(), c.completions) << c.text;
  }
}

TEST_F(ParserTest, CompletionWithinAFile) {
  SourceMgr mgr;
  unsigned id = mgr.addBuffer("\"t.a\"() {a = #vorn.} : () -> ()\n", "c.omta");
  // Offset 19 is the '}' right after "#vorn.", which is column 20 in the diagnostic below.
  const char *point = mgr.getBufferContents(id).data() + 19;
  CodeCompleteContext complete(SMLoc{point});
  ParserConfig config;
  config.codeComplete = &complete;
  EXPECT_FALSE(parseSourceBuffer(mgr, id, &context, config));
  // The bare mnemonic is offered, without "#vorn.", because the point lies after the prefix that
  // is already in the text.
  EXPECT_EQ(complete.getCompletions(), std::vector<std::string>{"constant_range"});
  // The dialect then finds no mnemonic it knows.
  EXPECT_EQ(firstDiagnostic(), "1:20: unknown attribute `` in dialect `vorn`");
}

} // namespace
