// SPDX-License-Identifier: Apache-2.0
// The shared textual pieces, through the probe operations: both properties
// forms, the checked attribute dictionary, the functional type, the type list
// and operand resolution, with their messages and where they are reported.
#include "ProbeOps.h"

#include "omta/IR/Verifier.h"
#include "omta/Parser/Parser.h"

namespace probe {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A function header giving the probes their operands: %p, %v and %i.
constexpr const char *kHeader = "builtin.func @f(%p: !vorn.ptr<1>, %v: vector<8xf16>, %i: i32) {\n";

class TextPiecesTest : public MachineryTest {
protected:
  // Parses `body` inside the function; the diagnostics go to `messages`.
  OwningOpRef<ModuleOp> parse(const std::string &body) {
    return parseSourceString(std::string(kHeader) + body + "\n}\n", &context);
  }
  std::string print(Operation *op) {
    std::string text;
    vorn::raw_string_ostream os(text);
    op->print(os);
    os.flush();
    return text;
  }
  // The printed text of the only operation of the parsed function (printed
  // with the function, which names the operands).
  std::string roundTrip(const std::string &body) {
    OwningOpRef<ModuleOp> parsed = parse(body);
    if (!parsed) return "<parse failed>";
    std::string text = print(&*parsed->getBody()->begin());
    size_t start = text.find('\n') + 1;
    start = text.find_first_not_of(' ', start);
    return text.substr(start, text.find('\n', start) - start);
  }
  // Column of the first diagnostic, on line 2 (the body's first line).
  unsigned column(const Messages &messages) {
    const auto &entries = messages.collector.getDiagnostics();
    if (entries.empty()) return 0;
    auto loc = entries.front().loc.dyn_cast<FileLineColLoc>();
    return loc && loc.getLine() == 2 ? loc.getColumn() : 0;
  }
};

TEST_F(TextPiecesTest, DeferredPropertiesAndFunctionalType) {
  // Unknown entries of the deferred dictionary are dropped; the defaulted
  // field appears once the operation exists.
  EXPECT_EQ(roundTrip("%r = probe.op %p, %v <{pack_register = false, tile_width = 16 : i32, zz = 1}> {note = 1} : "
                      "(!vorn.ptr<1>, vector<8xf16>) -> i32"),
            "%0 = probe.op %arg0, %arg1 <{addrspace = #tazu.addr_space<generic>, pack_register = false, tile_width = "
            "16 : i32}> {note = 1 : i64} : (!vorn.ptr<1>, vector<8xf16>) -> i32");

  // A missing required entry parses; verification finds it.
  Messages messages(&context);
  OwningOpRef<ModuleOp> lacking = parse("%r = probe.op %p <{tile_width = 16 : i32}> : (!vorn.ptr<1>) -> i32");
  ASSERT_TRUE(lacking);
  EXPECT_TRUE(failed(verify(lacking.get())));
  EXPECT_THAT(messages.get(), ElementsAre("'probe.op' op requires attribute 'pack_register'"));
}

TEST_F(TextPiecesTest, StrictPropertiesAndTypeList) {
  EXPECT_EQ(roundTrip("probe.strict %p, %i <{shape = #tazu.mma_shape<m = 8, n = 16, k = 16>}> : (!vorn.ptr<1>, i32)"),
            "probe.strict %arg0, %arg2 <{shape = #tazu.mma_shape<m = 8, n = 16, k = 16>}> : (!vorn.ptr<1>, i32)");
  // No property set: a blank where the dictionary would stand.
  EXPECT_EQ(roundTrip("probe.strict %p, %i : (!vorn.ptr<1>, i32)"), "probe.strict %arg0, %arg2  : (!vorn.ptr<1>, i32)");
}

struct BadText {
  const char *body;
  const char *message;
  unsigned column; // 0: not checked
};

TEST_F(TextPiecesTest, Messages) {
  const BadText cases[] = {
      {"%r = probe.op %p, %v : (!vorn.ptr<1>, vector<8xf16>, i32) -> i32",
       "number of operands and types do not match: got 2 operands and 3 types", 15},
      {"probe.strict %p, %i : (!vorn.ptr<1>)", "number of operands and types do not match: got 2 operands and 1 types",
       14},
      {"%r = probe.op %p : i32", "invalid kind of type specified: expected builtin.function, but found i32", 0},
      // Inherent names in the attribute dictionary are checked at once, at
      // the dictionary.
      {"%r = probe.op %p {tile_width = \"x\"} : (!vorn.ptr<1>) -> i32",
       "'probe.op' op attribute 'tile_width' failed to satisfy constraint: 32-bit signless integer attribute", 18},
      {"probe.strict %p, %i {shape = 1} : (!vorn.ptr<1>, i32)",
       "'probe.strict' op attribute 'shape' failed to satisfy constraint: ", 21},
      // The strict form, at the operation.
      {"probe.strict %p, %i <{zz = 1}> : (!vorn.ptr<1>, i32)",
       "invalid properties {zz = 1 : i64} for op probe.strict: unknown key 'zz' when parsing properties dictionary", 1},
      {"probe.strict %p, %i <{shape = 1}> : (!vorn.ptr<1>, i32)",
       "invalid properties {shape = 1 : i64} for op probe.strict: Invalid attribute `shape` in property conversion: "
       "1 : i64",
       1},
      {"probe.strict %p, %i <5> : (!vorn.ptr<1>, i32)",
       "invalid properties 5 : i64 for op probe.strict: expected DictionaryAttr to set properties", 1},
      // The deferred form converts when the operation is created.
      {"%r = probe.op %p <{tile_width = \"x\"}> : (!vorn.ptr<1>) -> i32",
       "Invalid attribute `tile_width` in property conversion: \"x\"", 1},
  };
  for (const BadText &c : cases) {
    Messages messages(&context);
    EXPECT_FALSE(parse(c.body)) << c.body;
    EXPECT_THAT(messages.get(), ElementsAre(c.message)) << c.body;
    if (c.column) {
      EXPECT_EQ(column(messages), c.column) << c.body;
    }
  }
}

TEST_F(TextPiecesTest, DiscardableNamesPassTheDictionaryCheck) {
  Messages messages(&context);
  EXPECT_EQ(roundTrip("probe.strict %p, %i {shapes = 1, zz = \"s\"} : (!vorn.ptr<1>, i32)"),
            "probe.strict %arg0, %arg2  {shapes = 1 : i64, zz = \"s\"} : (!vorn.ptr<1>, i32)");
  EXPECT_THAT(messages.get(), IsEmpty());
}

} // namespace
} // namespace probe
