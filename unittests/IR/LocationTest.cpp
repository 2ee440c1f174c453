// SPDX-License-Identifier: Apache-2.0
// Locations of their three kinds: attributes, positions in parsed buffers and
// inline file positions. They must name the same places whatever their kind,
// outlive the text they were parsed from, and be made and resolved from
// several threads at once. Their bytecode is in Bytecode/LocationTest.cpp.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "omta/IR/BuiltinDialect.h"
#include "omta/Parser/Parser.h"

using namespace omta;

namespace {

class LocationTest : public ::testing::Test {
protected:
  LocationTest() { context.allowUnregisteredDialects(); }
  StringAttr name(vorn::StringRef text) { return StringAttr::get(&context, text); }
  FileLineColLoc fileLoc(vorn::StringRef file, unsigned line, unsigned column) {
    return FileLineColLoc::get(&context, file, line, column);
  }
  // Every location of the module (operations, then block arguments) in walk order.
  static std::vector<Location> locationsOf(Operation *root) {
    std::vector<Location> locations;
    root->walk([&](Operation *op) {
      locations.push_back(op->getLoc());
      for (unsigned r = 0; r < op->getNumRegions(); ++r)
        for (const auto &block : op->getRegion(r))
          for (BlockArgument arg : block->getArguments()) locations.push_back(arg.getLoc());
    });
    return locations;
  }
  static std::string printed(Location loc) {
    std::string text;
    vorn::raw_string_ostream os(text);
    loc.print(os);
    return text;
  }
  OMTAContext context;
};

// "ab\n\ncd\n  e" in a part of its file that starts after 10 lines.
constexpr vorn::StringRef kText = "ab\n\ncd\n  e";
constexpr unsigned kLineOffset = 10;

TEST_F(LocationTest, KindsNamingTheSamePlaceAreEqual) {
  const LocationBuffer *buffer = context.addLocationBuffer(name("f.omta"), kText, kLineOffset);
  const LocationBuffer *again = context.addLocationBuffer(name("f.omta"), kText, kLineOffset);
  struct Case {
    uint64_t offset;
    unsigned line, column;
  };
  const Case cases[] = {{0, 11, 1}, {1, 11, 2}, {2, 11, 3}, {3, 12, 1}, {4, 13, 1}, {9, 14, 3}, {10, 14, 4}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.offset);
    Location parsed = Location::inBuffer(buffer, c.offset);
    Location attr = fileLoc("f.omta", c.line, c.column);
    Location inlined = Location::atFilePosition(name("f.omta"), c.line, c.column);
    EXPECT_TRUE(parsed == attr && attr == parsed && parsed == inlined && inlined == attr);
    EXPECT_TRUE(parsed == Location::inBuffer(again, c.offset));
    EXPECT_FALSE(parsed == Location(fileLoc("f.omta", c.line, c.column + 1)));
    EXPECT_FALSE(parsed == Location(fileLoc("g.omta", c.line, c.column)));
    EXPECT_FALSE(inlined == Location::atFilePosition(name("f.omta"), c.line + 1, c.column));
    EXPECT_FALSE(parsed == Location(UnknownLoc::get(&context)));
    EXPECT_EQ(printed(parsed), "f.omta:" + std::to_string(c.line) + ":" + std::to_string(c.column));
  }
  EXPECT_FALSE(Location(UnknownLoc::get(&context)) == Location(fileLoc("f.omta", 11, 1)));
  EXPECT_TRUE(Location(UnknownLoc::get(&context)) == Location(UnknownLoc::get(&context)));
  EXPECT_EQ(printed(Location::atFilePosition(name("x.bc"), 0, 0)), "x.bc");
}

TEST_F(LocationTest, FileLocationsBecomeTheUniquedAttributeWhenAskedFor) {
  const LocationBuffer *buffer = context.addLocationBuffer(name("f.omta"), kText, 0);
  for (Location loc : {Location::inBuffer(buffer, 5), Location::atFilePosition(name("f.omta"), 3, 2)}) {
    EXPECT_TRUE(loc.isa<FileLineColLoc>());
    EXPECT_TRUE(loc.isa<LocationAttr>());
    EXPECT_FALSE(loc.isa<UnknownLoc>());
    EXPECT_FALSE(loc.dyn_cast<UnknownLoc>());
    EXPECT_EQ(loc.getContext(), &context);
    FileLineColLoc file = loc.dyn_cast<FileLineColLoc>();
    ASSERT_TRUE(file);
    EXPECT_EQ(file, fileLoc("f.omta", 3, 2));
    EXPECT_EQ(LocationAttr(loc), LocationAttr(file));
    EXPECT_EQ(*loc, LocationAttr(file));
    EXPECT_EQ(loc->getContext(), &context);
  }
  Location unknown = UnknownLoc::get(&context);
  EXPECT_FALSE(unknown.getFilePosition());
  EXPECT_FALSE(unknown.dyn_cast<FileLineColLoc>());
  EXPECT_TRUE(unknown.isa<UnknownLoc>());
}

// The cursor is only a hint: in text order, backwards or jumping about, every
// position resolves as it does without one. The lines are long and many, so
// that counting forward gives way to a search.
TEST_F(LocationTest, CursorGivesTheSameAnswersInAnyOrder) {
  std::string text;
  for (unsigned line = 0; line < 200; ++line) text += std::string(line % 7, 'x') + "\n";
  const LocationBuffer *buffer = context.addLocationBuffer(name("c.omta"), text, 0);
  std::vector<uint64_t> offsets;
  for (uint64_t i = 0; i <= text.size(); ++i) offsets.push_back(i);
  for (uint64_t i = text.size() + 1; i-- > 0;) offsets.push_back(i);
  for (uint64_t i = 0; i <= text.size(); i += 37) offsets.push_back((i * 7919) % (text.size() + 1));
  LocationCursor cursor;
  for (uint64_t offset : offsets) {
    Location loc = Location::inBuffer(buffer, offset);
    ASSERT_EQ(loc.getFilePosition(cursor), loc.getFilePosition()) << offset;
  }
  // The slow way, from the text itself.
  unsigned line = 1, column = 1;
  for (uint64_t offset = 0; offset <= text.size(); ++offset) {
    std::optional<FilePosition> position = Location::inBuffer(buffer, offset).getFilePosition();
    ASSERT_EQ(position->line, line) << offset;
    ASSERT_EQ(position->column, column) << offset;
    if (offset < text.size() && text[offset] == '\n') ++line, column = 1;
    else ++column;
  }
}

// The text, and the source manager holding it, are gone long before the
// locations are asked for.
TEST_F(LocationTest, ParsedLocationsOutliveTheirText) {
  OwningOpRef<ModuleOp> module;
  {
    std::string source = "builtin.func @k(%a: i32,\n                %b: i32) {\n"
                         "  \"u.use\"(%a, %b) : (i32, i32) -> ()\n"
                         "  \"u.end\"() : () -> () loc(\"o.omta\":7:8)\n}\n";
    module = parseSourceString(source, &context, "s.omta");
    source.assign(source.size(), '#');
  }
  ASSERT_TRUE(module);
  std::vector<std::string> seen;
  for (Location loc : locationsOf(module->getOperation())) seen.push_back(printed(loc));
  // Walked inside out: the body, the function and its arguments, the module.
  const std::vector<std::string> expected = {"s.omta:3:3",  "o.omta:7:8",  "s.omta:1:1",
                                             "s.omta:1:17", "s.omta:2:17", "s.omta:1:1"};
  EXPECT_EQ(seen, expected);
  std::string text;
  vorn::raw_string_ostream os(text);
  module->getOperation()->print(os, OpPrintingFlags().enableDebugInfo());
  EXPECT_NE(text.find("%arg1: i32 loc(\"s.omta\":2:17)"), std::string::npos) << text;
  EXPECT_NE(text.find("(i32, i32) -> () loc(\"s.omta\":3:3)"), std::string::npos) << text;
}

// Top-level operations parsed on several threads: each worker's positions
// are still offsets from the start of the whole buffer.
TEST_F(LocationTest, OperationsParsedOnWorkersAreLocatedInTheWholeBuffer) {
  context.setThreadCount(4);
  constexpr unsigned kFunctions = 40;
  std::string source;
  for (unsigned i = 0; i < kFunctions; ++i)
    source += "builtin.func @f" + std::to_string(i) + "() {\n  %c = builtin.constant 1 : i32\n}\n";
  OwningOpRef<ModuleOp> module = parseSourceString(source, &context, "p.omta");
  ASSERT_TRUE(module);
  unsigned index = 0;
  for (Operation &func : *module->getBody()) {
    SCOPED_TRACE(index);
    EXPECT_EQ(printed(func.getLoc()), "p.omta:" + std::to_string(3 * index + 1) + ":1");
    EXPECT_EQ(printed(func.getRegion(0).front().front()->getLoc()), "p.omta:" + std::to_string(3 * index + 2) + ":3");
    ++index;
  }
  EXPECT_EQ(index, kFunctions);
}

// Many threads make buffers, make locations into a shared one and their own,
// and resolve and materialize them, all at once.
TEST_F(LocationTest, ThreadsMakeAndResolveLocationsAtOnce) {
  std::string text;
  for (unsigned line = 0; line < 1000; ++line) text += "line " + std::to_string(line) + "\n";
  const LocationBuffer *shared = context.addLocationBuffer(name("shared.omta"), text, 0);
  constexpr unsigned kThreads = 8;
  std::vector<unsigned> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      std::string own = "thread\n" + std::to_string(t);
      const LocationBuffer *mine =
          context.addLocationBuffer(StringAttr::get(&context, "t" + std::to_string(t) + ".omta"), own, 0);
      LocationCursor cursor;
      for (uint64_t offset = t; offset < text.size(); offset += 97) {
        Location loc = Location::inBuffer(shared, offset);
        std::optional<FilePosition> position = loc.getFilePosition(cursor);
        FileLineColLoc attr = loc.dyn_cast<FileLineColLoc>();
        if (!position || !attr || attr.getLine() != position->line || !(loc == Location(attr))) ++failures[t];
      }
      FileLineColLoc last = Location::inBuffer(mine, 8).dyn_cast<FileLineColLoc>();
      if (!last || last.getLine() != 2 || last.getColumn() != 2) ++failures[t];
    });
  for (std::thread &thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<unsigned>(kThreads, 0));
}

} // namespace
