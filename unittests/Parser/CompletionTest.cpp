// SPDX-License-Identifier: Apache-2.0
// Code completion and the source index, as an editor asks for them: the
// parser stopped at a position says what it expected there, and a full parse
// says where each operation's name and each value's definition and uses are.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "omta/Dialect/VORN/VORNDialect.h"
#include "omta/Parser/Parser.h"
#include "tazu/TazuDialect.h"

using namespace omta;
using ::testing::Contains;
using ::testing::Not;

namespace {

// Runs the parser in its two editor-facing modes and checks what it records. For completion, the
// fixture turns a text with a '|' into a buffer and a position in it, parses, and hands back the
// context that the parser filled in. For the index, the plain tests hang a SourceIndex on the
// ParserConfig and read ranges that point into the SourceMgr's buffer. The config holds just a
// pointer to the context or the index, so either must outlive the parse.
class CompletionTest : public ::testing::Test {
protected:
  CompletionTest() {
    context.getOrLoadDialect<VORN::VORNDialect>();
    context.getOrLoadDialect<tazu::TazuDialect>();
    // Some inputs use the generic form "test.op", whose dialect is not loaded here.
    context.allowUnregisteredDialects();
  }

  // Completes at the first "|" of `text` (which is removed).
  CodeCompleteContext complete(std::string text) {
    // The marker is required: without one, find gives npos and erase throws.
    size_t at = text.find('|');
    text.erase(at, 1);
    ScopedDiagnosticHandler quiet(&context, [](Diagnostic &) { return success(); });
    SourceMgr mgr;
    unsigned id = mgr.addBuffer(text, "in.omta");
    // The position must point into the buffer the parser reads, so it is taken from the SourceMgr
    // and not from `text`.
    CodeCompleteContext completion(SMLoc{mgr.getBuffer(id).contents.data() + at});
    ParserConfig config;
    config.codeComplete = &completion;
    // A parse that stops at the completion point yields no module, even where the rest of the text
    // is well formed.
    EXPECT_FALSE(parseSourceBuffer(mgr, id, &context, config));
    return completion;
  }

  OMTAContext context;
};

using Expected = CodeCompleteContext::Expected;

TEST_F(CompletionTest, OperationNamesWhereAnOperationStarts) {
  // The point lies before "tazu.blo", and builtin.constant is offered as well: what is typed after
  // the point does not filter the candidates.
  CodeCompleteContext c = complete("func @k(%p: !vorn.ptr<1>) {\n  %v = |tazu.blo\n}\n");
  EXPECT_EQ(c.getExpected(), Expected::OperationName);
  EXPECT_THAT(c.getCompletions(), Contains("tazu.blockload2d"));
  EXPECT_THAT(c.getCompletions(), Contains("builtin.constant"));
  // The marker alone leaves an empty buffer with the point at offset 0, where a top-level
  // operation may start.
  EXPECT_EQ(complete("|").getExpected(), Expected::OperationName);
}

TEST_F(CompletionTest, DialectAttributesWhereAnAttributeStarts) {
  CodeCompleteContext c = complete("\"test.op\"() {a = |#tazu.lo} : () -> ()\n");
  EXPECT_EQ(c.getExpected(), Expected::Attribute);
  EXPECT_THAT(c.getCompletions(), Contains("#tazu.load_cache_control"));
  EXPECT_THAT(c.getCompletions(), Contains("#tazu.target"));
}

TEST_F(CompletionTest, EnumerationKeywordsInsideTheAngleBrackets) {
  // "system" is offered despite the "wo" that follows, so the choice among keywords is left to the
  // caller.
  CodeCompleteContext c = complete("\"test.op\"() {a = #tazu.mem_scope<|wo>} : () -> ()\n");
  EXPECT_EQ(c.getExpected(), Expected::Tokens);
  EXPECT_THAT(c.getCompletions(), Contains("workgroup"));
  EXPECT_THAT(c.getCompletions(), Contains("system"));
  EXPECT_THAT(c.getCompletions(), Not(Contains("global")));
}

TEST_F(CompletionTest, DictionaryKeysWithThoseAlreadyThere) {
  CodeCompleteContext c = complete("func @k(%p: !vorn.ptr<1>) {\n"
                                   "  tazu.blockprefetch2d %p, %p, %p, %p, %p, %p <{tile_width = 16 : i32, |til\n");
  EXPECT_EQ(c.getExpected(), Expected::DictionaryKey);
  // The half-typed "til" comes after the point and does not count as a present key.
  EXPECT_EQ(c.getPresentKeys(), std::vector<std::string>{"tile_width"});
}

TEST(SourceIndexTest, OperationsDefinitionsAndUsesIncludingForwardReferences) {
  OMTAContext context;
  context.getOrLoadDialect<VORN::VORNDialect>();
  context.getOrLoadDialect<tazu::TazuDialect>();
  const std::string text = "func @k(%p: !vorn.ptr<1>) {\n"
                           "  tazu.blockstore %p, %v : (!vorn.ptr<1>, i32)\n"
                           "  %v = tazu.blockload %p : (!vorn.ptr<1>) -> i32\n"
                           "}\n";
  SourceMgr mgr;
  unsigned id = mgr.addBuffer(text, "in.omta");
  const char *base = mgr.getBuffer(id).contents.data();
  SourceIndex index;
  ParserConfig config;
  config.index = &index;
  OwningOpRef<ModuleOp> module = parseSourceBuffer(mgr, id, &context, config);
  ASSERT_TRUE(module);
  auto textOf = [&](SourceIndex::Range r) { return std::string(r.begin, r.end); };
  // Subtracting `base` gives an offset that can be compared with what text.find returns.
  auto offsetOf = [&](SourceIndex::Range r) { return static_cast<size_t>(r.begin - base); };

  std::vector<std::string> names;
  for (const auto &entry : index.getOperations()) names.push_back(textOf(entry.name));
  // An operation comes after those nested in it: it is made once they are.
  EXPECT_EQ(names, (std::vector<std::string>{"tazu.blockstore", "tazu.blockload", "func"}));

  ASSERT_EQ(index.getValues().size(), 2u);
  // Entries follow the order of the definitions: %p, a block argument, comes first, and %v second
  // although its use comes earlier in the text.
  const SourceIndex::ValueEntry &p = index.getValues()[0], &v = index.getValues()[1];
  EXPECT_EQ(textOf(p.definition), "%p");
  EXPECT_EQ(p.uses.size(), 2u);
  // %v is used before it is defined: the use is filed under the definition.
  EXPECT_EQ(textOf(v.definition), "%v");
  // The " =" matters: the first "%v" in the text is the operand of blockstore, and "%v :" below
  // finds that one.
  EXPECT_EQ(offsetOf(v.definition), text.find("%v ="));
  ASSERT_EQ(v.uses.size(), 1u);
  EXPECT_EQ(offsetOf(v.uses[0]), text.find("%v :"));
}

TEST(SourceIndexTest, AFailedParseLeavesNothingPointingAtFreedOperations) {
  OMTAContext context;
  ScopedDiagnosticHandler quiet(&context, [](Diagnostic &) { return success(); });
  SourceIndex index;
  ParserConfig config;
  config.index = &index;
  SourceMgr mgr;
  // The first line parses in full, so an operation and a value exist by the time the missing type
  // on the second line fails the parse.
  unsigned id = mgr.addBuffer("%0 = builtin.constant 1 : i32\n%1 = builtin.constant 2 : \n", "in.omta");
  EXPECT_FALSE(parseSourceBuffer(mgr, id, &context, config));
  EXPECT_TRUE(index.getOperations().empty());
  EXPECT_TRUE(index.getValues().empty());
}

} // namespace
