// SPDX-License-Identifier: Apache-2.0
// The language server's documents: an unfinished line anywhere leaves the
// rest answering, completion reads past attribute values, the symbol tree
// holds the symbols with their whole ranges, and an edit read incrementally
// gives what reading the whole new text gives.
#include <gtest/gtest.h>

#include "Document.h"

using namespace omta::lsp;

namespace {

// Two functions, so that the line being written is in one of them.
const std::string kKernel = "builtin.func @first(%p: !vorn.ptr<1>) {\n"
                            "  %v = tazu.blockload %p : (!vorn.ptr<1>) -> vector<16xi8>\n"
                            "  tazu.blockstore %p, %v : (!vorn.ptr<1>, vector<16xi8>)\n"
                            "}\n"
                            "builtin.func @second(%q: !vorn.ptr<1>) {\n"
                            "  %w = tazu.blockload %q : (!vorn.ptr<1>) -> vector<16xi8>\n"
                            "  tazu.blockstore %q, %w : (!vorn.ptr<1>, vector<16xi8>)\n"
                            "}\n";

size_t offsetOf(const std::string &text, const std::string &needle, size_t skip = 0) {
  size_t at = text.find(needle);
  EXPECT_NE(at, std::string::npos) << needle;
  return at + skip;
}

std::vector<std::string> labels(const Document &doc, size_t offset) {
  Span replace;
  std::vector<std::string> result;
  for (const CompletionCandidate &c : doc.complete(offset, replace)) result.push_back(c.label);
  return result;
}

bool has(const std::vector<std::string> &list, const std::string &item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

struct UnfinishedCase {
  const char *place;
  const char *line; // written after `%v`'s line
  // Or after `@second`'s first line, in a `// -----` part of its own.
  bool separated = false;
};

TEST(DocumentTest, AnUnfinishedLineLeavesTheRestAnswering) {
  const UnfinishedCase cases[] = {
      {"operation name", "  %n = tazu.\n"},
      {"operation name without results", "  tazu.\n"},
      {"results without an operation", "  %n = \n"},
      {"operand list", "  %n = tazu.blockload %p, \n"},
      {"properties", "  tazu.memfence <{scope = #tazu.mem_scope<device>, \n"},
      {"type", "  %n = tazu.blockload %p : (!vorn.ptr<1>) -> \n"},
      {"type, bracket open", "  %n = tazu.blockload %p : (!vorn.ptr<1>\n"},
      {"after a part separator", "  %n = tazu.\n", true},
  };
  for (const UnfinishedCase &c : cases) {
    SCOPED_TRACE(c.place);
    std::string text = kKernel;
    if (c.separated) {
      text.insert(offsetOf(text, "builtin.func @second"), "// -----\n");
      text.insert(offsetOf(text, "  %w = "), c.line);
    } else {
      text.insert(offsetOf(text, "  tazu.blockstore %p"), c.line);
    }
    Document doc(text);
    ASSERT_FALSE(doc.getDiagnostics().empty());
    // Hover and definition on either function, before and after the line.
    for (const char *name : {"tazu.blockstore %p", "tazu.blockstore %q"}) {
      std::optional<std::string> hover = doc.hover(offsetOf(text, name, 2));
      ASSERT_TRUE(hover) << name;
      EXPECT_TRUE(hover->starts_with("**tazu.blockstore**")) << *hover;
    }
    std::optional<Span> def = doc.definition(offsetOf(text, "%w : (!vorn"));
    ASSERT_TRUE(def);
    EXPECT_EQ(def->begin, offsetOf(text, "%w = "));
    EXPECT_EQ(doc.references(offsetOf(text, "%w = "), true).size(), 2u);
    // Both functions are symbols; completion on a new line below works.
    std::vector<Document::Symbol> symbols = doc.symbols();
    size_t functions = 0;
    for (const Document::Symbol &module : symbols) functions += module.children.size();
    EXPECT_EQ(functions, 2u);
    std::string below = text;
    size_t lineAfter = offsetOf(below, "  tazu.blockstore %q");
    below.insert(lineAfter, "  tazu.block\n");
    Document typing(below);
    EXPECT_TRUE(has(labels(typing, lineAfter + 12), "tazu.blockload2d"));
  }
}

TEST(DocumentTest, TheUnfinishedLineItselfCompletes) {
  std::string text = kKernel;
  size_t at = offsetOf(text, "  tazu.blockstore %p");
  text.insert(at, "  %n = tazu.blockl\n");
  Document doc(text);
  std::vector<std::string> names = labels(doc, at + 18);
  EXPECT_TRUE(has(names, "tazu.blockload"));
  EXPECT_TRUE(has(names, "tazu.blockload2d"));
  EXPECT_FALSE(has(names, "tazu.blockstore"));
}

TEST(DocumentTest, PropertyNamesCompleteAfterAValueInAngleBrackets) {
  const std::pair<const char *, const char *> cases[] = {
      {"  tazu.memfence <{scope = #tazu.mem_scope<device>, ", "addrspace"},
      {"  tazu.blockprefetch2d %p, %w, %w, %w, %w, %w <{cache_control = #tazu.load_cache_control<L1c_L2c_L3c>, ",
       "tile_width"},
      {"  tazu.memfence <{addrspace = 1, ", "scope"},
  };
  for (auto [line, expected] : cases) {
    SCOPED_TRACE(line);
    std::string text = "builtin.func @k(%p: !vorn.ptr<1>, %w: i32) {\n" + std::string(line) + "\n}\n";
    Document doc(text);
    std::vector<std::string> keys = labels(doc, offsetOf(text, line) + std::string(line).size());
    EXPECT_TRUE(has(keys, expected));
    EXPECT_FALSE(has(keys, "cache_control") && std::string(line).find("cache_control") != std::string::npos);
  }
}

TEST(DocumentTest, SymbolsAreTheSymbolOperationsWithTheirWholeRanges) {
  const std::string text = "builtin.module {\n" + kKernel + "}\n";
  Document doc(text);
  std::vector<Document::Symbol> symbols = doc.symbols();
  ASSERT_EQ(symbols.size(), 1u);
  EXPECT_EQ(symbols[0].name, "builtin.module");
  EXPECT_EQ(symbols[0].range.begin, 0u);
  EXPECT_EQ(symbols[0].range.end, text.size() - 1);
  ASSERT_EQ(symbols[0].children.size(), 2u);
  const Document::Symbol &second = symbols[0].children[1];
  EXPECT_EQ(second.name, "@second");
  EXPECT_EQ(second.detail, "builtin.func");
  EXPECT_TRUE(second.children.empty());
  EXPECT_EQ(second.range.begin, offsetOf(text, "builtin.func @second"));
  EXPECT_EQ(second.range.end, text.size() - 3); // its '}', before the module's
  EXPECT_EQ(second.selection.begin, offsetOf(text, "@second"));
  EXPECT_EQ(second.selection.end, offsetOf(text, "@second") + 7);
}

// Edits applied one after another give the analysis of the text they make.
TEST(DocumentTest, IncrementalAnalysisMatchesAFreshOne) {
  const std::string base = "builtin.module {\n" + kKernel + "}\n";
  struct Edit {
    const char *find, *replace;
  };
  // Each step keeps the text whole or leaves it broken the way typing does.
  const std::vector<std::vector<Edit>> sessions = {
      // A typo and its fix in the second function.
      {{"tazu.blockstore %q", "tazu.blockstor %q"}, {"tazu.blockstor %q", "tazu.blockstore %q"}},
      // A type that no longer matches, in the first.
      {{"%v : (!vorn.ptr<1>, vector<16xi8>)", "%v : (!vorn.ptr<1>, vector<16xi16>)"}},
      // An unfinished line typed and then finished.
      {{"  tazu.blockstore %p", "  %x = tazu.\n  tazu.blockstore %p"},
       {"%x = tazu.\n", "%x = tazu.blockload %p : (!vorn.ptr<1>) -> vector<16xi8>\n"}},
      // A bracket left open, then closed.
      {{"-> vector<16xi8>\n  tazu.blockstore %q", "-> vector<16xi8>\n  tazu.memfence <{scope = \n  tazu.blockstore %q"},
       {"<{scope = \n", "<{scope = #tazu.mem_scope<device>}>\n"}},
      // A new function written between the two, and one removed.
      {{"}\nbuiltin.func @second", "}\nbuiltin.func @third() {\n}\nbuiltin.func @second"},
       {"builtin.func @first(%p: !vorn.ptr<1>) {\n  %v = tazu.blockload %p : (!vorn.ptr<1>) -> vector<16xi8>\n"
        "  tazu.blockstore %p, %v : (!vorn.ptr<1>, vector<16xi8>)\n}\n",
        ""}},
      // A separator typed, splitting the module.
      {{"}\nbuiltin.func @second", "}\n// -----\nbuiltin.func @second"},
       {"}\n// -----\nbuiltin.func @second", "}\nbuiltin.func @second"}},
      // A whole function typed at the end, then its name changed.
      {{"}\n}\n", "}\nbuiltin.func @fourth() {\n}\n}\n"}, {"@fourth", "@fifth"}, {"@fifth", "@sixth"}},
  };
  for (const auto &session : sessions) {
    SCOPED_TRACE(session.front().replace);
    Document doc(base);
    std::string text = base;
    for (size_t step = 0; step < session.size(); ++step) {
      const Edit &edit = session[step];
      size_t at = offsetOf(text, edit.find);
      TextLines lines(text);
      TextChange change{std::pair{lines.toPosition(at, PositionEncoding::UTF8),
                                  lines.toPosition(at + std::string(edit.find).size(), PositionEncoding::UTF8)},
                        edit.replace};
      text.replace(at, std::string(edit.find).size(), edit.replace);
      // Every other step sends the whole text, as clients without
      // incremental changes do.
      if (step % 2 == 1) change = {std::nullopt, text};
      ASSERT_TRUE(doc.change({change}, PositionEncoding::UTF8));
      doc.analyse();
      ASSERT_EQ(doc.getText(), text);
      Document fresh(text);
      ASSERT_EQ(doc.getDiagnostics().size(), fresh.getDiagnostics().size());
      for (size_t i = 0; i < fresh.getDiagnostics().size(); ++i) {
        EXPECT_EQ(doc.getDiagnostics()[i].message, fresh.getDiagnostics()[i].message);
        EXPECT_EQ(doc.getDiagnostics()[i].span.begin, fresh.getDiagnostics()[i].span.begin);
      }
      std::vector<Document::Symbol> a = doc.symbols(), b = fresh.symbols();
      ASSERT_EQ(a.size(), b.size());
      for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].range.end, b[i].range.end);
        ASSERT_EQ(a[i].children.size(), b[i].children.size());
        for (size_t j = 0; j < a[i].children.size(); ++j) {
          EXPECT_EQ(a[i].children[j].name, b[i].children[j].name);
          EXPECT_EQ(a[i].children[j].range.begin, b[i].children[j].range.begin);
          EXPECT_EQ(a[i].children[j].range.end, b[i].children[j].range.end);
        }
      }
      size_t use = text.find("%w = ");
      if (use != std::string::npos) {
        std::optional<Span> def = doc.definition(use + 1);
        ASSERT_TRUE(def);
        EXPECT_EQ(def->begin, use);
      }
    }
  }
}

} // namespace
