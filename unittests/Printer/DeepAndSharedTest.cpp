// SPDX-License-Identifier: Apache-2.0
// IR built through the C++ API that no reader would produce: values nested
// far deeper than text or bytecode read, and tables that share one value
// level after level. The writers refuse the first with an error and nothing
// written; the second prints through aliases, linear in the size of the IR.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "omta/Bytecode/Bytecode.h"
#include "omta/IR/Builders.h"
#include "omta/IR/BuiltinDialect.h"
#include "omta/IR/Diagnostics.h"
#include "omta/Parser/Parser.h"

using namespace omta;

namespace {

class DeepAndSharedTest : public ::testing::Test {
protected:
  DeepAndSharedTest()
      : builder(&context), handler(&context, [this](Diagnostic &diag) {
          errors.push_back(diag.str());
          return success();
        }) {
    context.allowUnregisteredDialects();
    module = ModuleOp::create(builder.getUnknownLoc());
    builder.setInsertionPointToEnd(module->getBody());
  }

  void addOp(Attribute value) {
    OperationState state(builder.getUnknownLoc(), "u.op");
    state.addAttribute("a", value);
    builder.create(state);
  }

  // `depth` levels: arrays, each holding the next, around a unit.
  Attribute arrayChain(unsigned depth) {
    Attribute attr = builder.getUnitAttr();
    for (unsigned i = 1; i < depth; ++i) attr = builder.getArrayAttr({attr});
    return attr;
  }

  // `levels` arrays, each holding the one below twice: 2^levels units in full.
  Attribute sharedTable(unsigned levels) {
    Attribute attr = builder.getUnitAttr();
    for (unsigned i = 0; i < levels; ++i) attr = builder.getArrayAttr({attr, attr});
    return attr;
  }

  std::string print(LogicalResult &result) {
    std::string text;
    vorn::raw_string_ostream os(text);
    result = module->getOperation()->printChecked(os);
    return text;
  }

  OMTAContext context;
  OpBuilder builder;
  OwningOpRef<ModuleOp> module;
  std::vector<std::string> errors;
  ScopedDiagnosticHandler handler;
};

TEST_F(DeepAndSharedTest, NestingBeyondWhatReadersTakeIsRefusedByBothWriters) {
  struct Case {
    unsigned depth;
    bool text, bytecode;
  } cases[] = {
      // An attribute in the attribute dictionary: 256 levels in text; in
      // bytecode, the dictionary is a level more, 257.
      {256, true, true},
      {257, false, false},
      // Far deeper than any stack would take in a recursive writer.
      {200000, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.depth);
    module = ModuleOp::create(builder.getUnknownLoc());
    builder.setInsertionPointToEnd(module->getBody());
    addOp(arrayChain(c.depth));
    errors.clear();

    LogicalResult printed = failure();
    std::string text = print(printed);
    EXPECT_EQ(succeeded(printed), c.text);
    if (c.text) {
      EXPECT_TRUE(errors.empty());
      OwningOpRef<ModuleOp> again = parseSourceString(text, &context);
      ASSERT_TRUE(again);
      EXPECT_EQ(again->getBody()->front()->getDiscardableAttr("a"),
                module->getBody()->front()->getDiscardableAttr("a"));
    } else {
      EXPECT_TRUE(text.empty());
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0], "cannot print as text: nesting too deep: more than 256 levels of regions, attributes "
                           "and types");
    }

    errors.clear();
    std::string bytes;
    vorn::raw_string_ostream os(bytes);
    EXPECT_EQ(succeeded(writeBytecode(module->getOperation(), os)), c.bytecode);
    if (c.bytecode) {
      EXPECT_TRUE(errors.empty());
      EXPECT_TRUE(readBytecode(bytes, &context));
    } else {
      EXPECT_TRUE(bytes.empty());
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0], "cannot write bytecode: attributes and types are nested more than 257 deep");
    }
  }
}

TEST_F(DeepAndSharedTest, ValuesPrintedOnTheirOwnStopAtTheLimit) {
  // No error to report without an operation: the text says where it stops.
  std::string text = arrayChain(100000).str();
  EXPECT_NE(text.find("<<NESTED TOO DEEP>>"), std::string::npos);
  EXPECT_LT(text.size(), 1000u);
}

// In a message a value has no aliases to lean on: a shared table (2^40
// units in full) and a function type of as many inputs are cut after a
// bounded text, ending in "...", while a small value is written whole.
TEST_F(DeepAndSharedTest, ValuesInMessagesAreCut) {
  Type types = builder.getI8Type();
  for (unsigned i = 0; i < 40; ++i) types = builder.getFunctionType({types, types}, {});
  (void)(emitError(builder.getUnknownLoc()) << "table " << sharedTable(40));
  (void)(emitError(builder.getUnknownLoc()) << "type " << types);
  (void)(emitError(builder.getUnknownLoc()) << "small " << sharedTable(2) << " and " << builder.getI8Type());
  ASSERT_EQ(errors.size(), 3u);
  for (const std::string &message : {errors[0], errors[1]}) {
    EXPECT_GT(message.size(), Diagnostic::kMaxValueText);
    // Past the cut, only the closing brackets of the open levels.
    EXPECT_LT(message.size(), Diagnostic::kMaxValueText + 1000);
    EXPECT_EQ(message.substr(message.size() - 3), "...");
  }
  EXPECT_EQ(errors[0].substr(0, 12), "table [[[[[[");
  EXPECT_EQ(errors[2], "small [[unit, unit], [unit, unit]] and i8");
}

TEST_F(DeepAndSharedTest, SharedTablesPrintOnceThroughAliases) {
  // 2^40 units in full, 40 values in memory.
  Attribute table = sharedTable(40);
  Type i8 = builder.getI8Type();
  Type types = i8;
  for (unsigned i = 0; i < 40; ++i) types = builder.getFunctionType({types, types}, {});
  addOp(table);
  addOp(builder.getTypeAttr(types));

  LogicalResult printed = failure();
  std::string text = print(printed);
  ASSERT_TRUE(succeeded(printed));
  EXPECT_LT(text.size(), 20000u);
  EXPECT_NE(text.find("#attr0 = [["), std::string::npos);
  EXPECT_NE(text.find("!type0 = ("), std::string::npos);

  // It reads back to the very same values, and prints the same again.
  OwningOpRef<ModuleOp> again = parseSourceString(text, &context);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->getBody()->front()->getDiscardableAttr("a"), table);
  EXPECT_EQ(again->getBody()->back()->getDiscardableAttr("a"), builder.getTypeAttr(types));
  std::string reprinted;
  vorn::raw_string_ostream os(reprinted);
  again->getOperation()->print(os);
  EXPECT_EQ(reprinted, text);
}

TEST_F(DeepAndSharedTest, OnlyLargeRepeatedValuesGetAliases) {
  const std::string large(2000, 'x');
  struct Case {
    const char *what;
    std::vector<Attribute> values; // one operation each
    bool aliased;
  } cases[] = {
      {"large, twice", {builder.getStringAttr(large), builder.getStringAttr(large)}, true},
      {"large, once", {builder.getStringAttr(large)}, false},
      {"small, many times", std::vector<Attribute>(50, sharedTable(5)), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    module = ModuleOp::create(builder.getUnknownLoc());
    builder.setInsertionPointToEnd(module->getBody());
    for (Attribute value : c.values) addOp(value);
    LogicalResult printed = failure();
    std::string text = print(printed);
    ASSERT_TRUE(succeeded(printed));
    EXPECT_EQ(text.starts_with("#attr0 = "), c.aliased) << text.substr(0, 80);
    OwningOpRef<ModuleOp> again = parseSourceString(text, &context);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->getBody()->front()->getDiscardableAttr("a"), c.values.front());
  }
}

} // namespace

// The plan of a print (aliases, their names and order, and the operation a
// refusal names) is worked out per top-level operation on the pool: it is
// the same as on one thread.
TEST_F(DeepAndSharedTest, PlansAreTheSameOnAnyNumberOfThreads) {
  const std::string a(2000, 'a'), b(2000, 'b'), c(2000, 'c');
  // Top-level operations with regions nested `depth` deep, holding `values`.
  auto build = [&](vorn::ArrayRef<std::pair<unsigned, std::vector<Attribute>>> ops) {
    module = ModuleOp::create(builder.getUnknownLoc());
    for (unsigned i = 0; i < ops.size(); ++i) {
      OpBuilder at = OpBuilder::atBlockEnd(module->getBody());
      for (unsigned level = 0; level <= ops[i].first; ++level) {
        OperationState state(FileLineColLoc::get(&context, "plan.omta", i + 1, level + 1), "u.op");
        state.addRegion();
        Operation *op = at.create(state);
        if (level == 0)
          for (unsigned v = 0; v < ops[i].second.size(); ++v)
            op->setDiscardableAttr("v" + std::to_string(v), ops[i].second[v]);
        at = OpBuilder::atBlockEnd(&op->getRegion(0).emplaceBlock());
      }
    }
  };
  std::vector<std::pair<unsigned, std::vector<Attribute>>> aliased = {
      {1, {builder.getStringAttr(a)}},
      {2, {builder.getStringAttr(b), builder.getStringAttr(c)}},
      {0, {builder.getStringAttr(b)}},
      {1, {builder.getStringAttr(a), builder.getStringAttr(c)}},
  };
  std::vector<std::pair<unsigned, std::vector<Attribute>>> tooDeep = {{1, {}}, {300, {}}, {2, {}}, {300, {}}, {0, {}}};
  std::vector<std::string> texts, refusals;
  for (unsigned threads : {1u, 4u}) {
    context.setThreadCount(threads);
    build(aliased);
    LogicalResult printed = failure();
    texts.push_back(print(printed));
    EXPECT_TRUE(succeeded(printed));
    build(tooDeep);
    std::string where;
    ScopedDiagnosticHandler located(&context, [&](Diagnostic &diag) {
      vorn::raw_string_ostream os(where);
      diag.getLocation().print(os);
      return success();
    });
    EXPECT_EQ(print(printed), "");
    EXPECT_TRUE(failed(printed));
    refusals.push_back(where);
  }
  EXPECT_EQ(texts[0], texts[1]);
  EXPECT_TRUE(texts[0].starts_with("#attr0 = \"" + a + "\"\n#attr1 = \"" + c + "\"\n#attr2 = \"" + b + "\"\n"))
      << texts[0].substr(0, 40);
  // The last of the too deep operations, the first the walk finds.
  EXPECT_EQ(refusals[0], "plan.omta:4:257");
  EXPECT_EQ(refusals[1], refusals[0]);
}
