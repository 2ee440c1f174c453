// SPDX-License-Identifier: Apache-2.0
// Parsing the top-level operations on several threads: the scan that finds
// where they start, and parses that must come out as on one thread (the same
// IR, locations included, and the same diagnostics) whether the operations
// can be read apart or not.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "omta/Dialect/VORN/VORNDialect.h"
#include "omta/Parser/Parser.h"
#include "vorn/ThreadPool.h"
#include "vorn/raw_ostream.h"

using namespace omta;

namespace {

//===-- The scan --------------------------------------------------------------===//

struct ScanCase {
  const char *text;
  std::optional<std::vector<size_t>> starts;
};

TEST(TopLevelScan, FindsTheOperationStarts) {
  const ScanCase cases[] = {
      {"a {\n  b\n}\nc\n", std::vector<size_t>{0, 10}},
      // Brackets in strings and comments do not count; a comment line at the
      // top level belongs to the operation before it.
      {"a { \"}\" // }\n  \"{\\\"(\"\n}\n// {\nc\n", std::vector<size_t>{0, 29}},
      // A line that cannot begin an operation continues the one before.
      {"a(%x)\n  : i32\n{\n}\n  \"b\"()\n", std::vector<size_t>{0, 20}},
      {"\n\n  a\n\tb\n", std::vector<size_t>{4, 7}},
      {"a {\n} b {\n}\nc\n", std::vector<size_t>{0, 12}},
      {"", std::vector<size_t>{}},
      // Results bound at the top level, an alias or a label between the
      // operations, and text the lexer would refuse: no guess.
      {"a\n%x = b\n", std::nullopt},
      {"a\n#x = 1\nb\n", std::nullopt},
      {"a\n!x = i32\nb\n", std::nullopt},
      {"a\n^bb0:\n", std::nullopt},
      {"a {\n", std::nullopt},
      {"a }\nb\n", std::nullopt},
      {"a (]\n", std::nullopt},
      {"a (\n]\n", std::nullopt},
      {"a {\n  b [\n  ]\n}\n", std::vector<size_t>{0}},
      {"a \"open\nb\n", std::nullopt},
      {"a \"\\", std::nullopt},
      {"a { // }", std::nullopt},
  };
  // On threads, every line a slice of its own: the same.
  vorn::ThreadPool pool(4);
  for (const ScanCase &c : cases) {
    EXPECT_EQ(findTopLevelOperations(c.text), c.starts) << c.text;
    EXPECT_EQ(findTopLevelOperations(c.text, &pool, 1), c.starts) << c.text;
  }
}

// The operations of a region's body, from after its opening brace: up to
// its closing one, wherever the text goes on.
TEST(TopLevelScan, FindsTheOperationsOfARegion) {
  struct RegionCase {
    const char *text;
    std::optional<std::vector<size_t>> starts;
    size_t end;
  };
  const RegionCase cases[] = {
      {"  a {\n  }\n  b\n}\n", std::vector<size_t>{2, 12}, 14},
      {"  a {\n  }\n  b\n} ) %x\n", std::vector<size_t>{2, 12}, 14},
      {"  a {\n  } \"}\" // }\n}", std::vector<size_t>{2}, 19},
      {"  a\n", std::nullopt, 0},
      {"  a\n)\n", std::nullopt, 0},
      {"  a\n  %x = b\n}\n", std::nullopt, 0},
  };
  vorn::ThreadPool pool(4);
  for (const RegionCase &c : cases)
    for (size_t sliceBytes : {size_t(1) << 20, size_t(1)}) {
      size_t end = 0;
      EXPECT_EQ(findTopLevelOperations(c.text, &pool, sliceBytes, &end), c.starts) << c.text;
      if (c.starts) {
        EXPECT_EQ(end, c.end) << c.text;
      }
    }
}

//===-- Parses on one thread and on several -----------------------------------===//

// Ten functions; `body(i)` is the text of the i-th one's body.
template <typename Body> std::string functions(Body body) {
  std::string text;
  for (int i = 0; i < 10; ++i) text += "builtin.func @f" + std::to_string(i) + "(%x: i32) {\n" + body(i) + "}\n";
  return text;
}

std::string plainBody(int i) {
  return "  %0 = builtin.addi %x, %x : i32\n  %c = builtin.constant " + std::to_string(i) + " : i32\n";
}

// Two hundred one-line functions; the one at `undefined` uses a name none
// defines.
std::string manySmall(int undefined) {
  std::string text;
  for (int i = 0; i < 200; ++i)
    text += "builtin.func @s" + std::to_string(i) + "(%x: i32) { %0 = builtin.addi %x, " +
            (i == undefined ? "%y" : "%x") + " : i32 }\n";
  return text;
}

struct Outcome {
  std::string printed;                  // with locations
  std::vector<std::string> diagnostics; // "location: message"
  bool operator==(const Outcome &) const = default;
};

Outcome parseWith(const std::string &text, unsigned threads) {
  OMTAContext context;
  context.getOrLoadDialect<VORN::VORNDialect>();
  context.allowUnregisteredDialects();
  context.setThreadCount(threads);
  DiagnosticCollector collector(&context);
  Outcome outcome;
  if (OwningOpRef<ModuleOp> module = parseSourceString(text, &context, "t.omta")) {
    vorn::raw_string_ostream os(outcome.printed);
    OpPrintingFlags flags;
    flags.enableDebugInfo(true);
    module->getOperation()->print(os, flags);
  }
  for (const DiagnosticCollector::Entry &entry : collector.getDiagnostics()) {
    std::string line;
    vorn::raw_string_ostream os(line);
    entry.loc.print(os);
    outcome.diagnostics.push_back(line + ": " + entry.message);
  }
  return outcome;
}

struct ParseCase {
  const char *name;
  std::string text;
  std::vector<std::string> diagnostics; // on one thread, and so on all
};

void PrintTo(const ParseCase &c, std::ostream *os) { *os << c.name; }

class ParallelParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParallelParse, SameAsOnOneThread) {
  const ParseCase &c = GetParam();
  Outcome one = parseWith(c.text, 1);
  EXPECT_EQ(one.diagnostics, c.diagnostics);
  EXPECT_EQ(one.printed.empty(), !c.diagnostics.empty());
  for (unsigned threads : {2u, 4u, 8u}) EXPECT_EQ(parseWith(c.text, threads), one) << threads << " threads";
}

std::string withAt(int target, const std::string &extra) {
  return functions([&](int i) { return plainBody(i) + (i == target ? extra : ""); });
}

INSTANTIATE_TEST_SUITE_P(
    All, ParallelParse,
    ::testing::Values(
        ParseCase{"Independent", functions(plainBody), {}},
        ParseCase{"BracesInStringsAndComments",
                  functions([](int i) {
                    return plainBody(i) +
                           "  // } {\n  %s = \"builtin.constant\"() {value = 1 : i32, note = \"}{\\\"(\"} "
                           ": () -> i32\n";
                  }),
                  {}},
        ParseCase{"AliasesFirst",
                  "!i = i32\n#seven = 7 : i32\n" + functions([](int) {
                    return "  %c = builtin.constant #seven\n  %0 = builtin.addi %x, %x : !i\n";
                  }),
                  {}},
        ParseCase{"AliasBetweenFunctions",
                  functions(plainBody) + "!i = i32\n" +
                      functions([](int) { return "  %0 = builtin.addi %x, %x : !i\n"; }),
                  {}},
        // Operation names the context does not know yet are made on one thread.
        ParseCase{
            "UnregisteredOperations", functions([](int) { return "  %q = \"t.use\"() : () -> !vorn.ptr<1>\n"; }), {}},
        ParseCase{
            "ContinuationLines", functions(plainBody) + "builtin.func @g(%x: i32)\n{\n" + plainBody(0) + "}\n", {}},
        ParseCase{
            "TwoModules", "module {\n" + functions(plainBody) + "}\nmodule {\n" + functions(plainBody) + "}\n", {}},
        // The printed form: one module, its functions read in parallel.
        ParseCase{"OneModule", "builtin.module {\n" + functions(plainBody) + "} loc(\"m.omta\":1:1)\n", {}},
        ParseCase{"ErrorInAModule",
                  "module {\n" + withAt(6, "  %u = builtin.addi %nope, %x : i32\n") + "}\n",
                  {"t.omta:29:21: use of undeclared SSA value name"}},
        ParseCase{"ModuleLevelValueInAModule",
                  "module {\n  %outer = builtin.constant 5 : i32\n" +
                      withAt(6, "  %u = builtin.addi %outer, %x : i32\n") + "}\n",
                  {}},
        // The two below cannot be read a function at a time.
        ParseCase{"ModuleLevelValueUsedInAFunction",
                  "builtin.func @first(%x: i32) {\n}\n%outer = builtin.constant 5 : i32\n" +
                      withAt(4, "  %u = builtin.addi %outer, %outer : i32\n"),
                  {}},
        ParseCase{"ForwardReferenceAcrossFunctions",
                  withAt(2, "  %u = builtin.addi %late, %late : i32\n") + "%late = builtin.constant 5 : i32\n",
                  {}},
        ParseCase{"UndefinedNameInTheSeventhFunction",
                  withAt(6, "  %u = builtin.addi %nope, %x : i32\n"),
                  {"t.omta:28:21: use of undeclared SSA value name"}},
        ParseCase{"SyntaxErrorInTheSeventhFunction",
                  withAt(6, "  %u = builtin.addi %x %x : i32\n"),
                  {"t.omta:28:24: expected ':'"}},
        ParseCase{"ErrorsInTwoFunctions",
                  withAt(2, "  %u = builtin.addi %x, %x\n") +
                      functions([](int i) { return i == 6 ? "  %v = nope.op\n" : ""; }),
                  {"t.omta:12:27: expected ':'"}},
        // Runs of many operations on one worker.
        ParseCase{"ManySmallFunctions", manySmall(-1), {}},
        ParseCase{
            "ManySmallFunctionsOneUndefinedName", manySmall(150), {"t.omta:151:53: use of undeclared SSA value name"}},
        ParseCase{
            "TwoOperationsOnALine", "builtin.func @a() {\n} builtin.func @b() {\n}\n" + functions(plainBody), {}}),
    [](const ::testing::TestParamInfo<ParseCase> &info) { return std::string(info.param.name); });

} // namespace
