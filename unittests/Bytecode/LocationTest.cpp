// SPDX-License-Identifier: Apache-2.0
// Bytecode holds a location as a FileLineColLoc entry of the attribute table,
// whatever kind of location the IR has: the attribute itself, a position in
// parsed text or an inline file position read from bytecode.
#include "BytecodeTestSupport.h"

#include "omta/Parser/Parser.h"

using namespace omta;
using bctest::BytecodeTest;

namespace {

// The number of entries in the attribute table of a file.
uint64_t attributeCount(vorn::StringRef bytes) {
  size_t pos = bctest::kMagic.size();
  auto varint = [&] {
    uint64_t value = 0;
    for (unsigned shift = 0; pos < bytes.size(); shift += 7) {
      auto byte = static_cast<uint8_t>(bytes[pos++]);
      value |= uint64_t(byte & 0x7F) << shift;
      if (!(byte & 0x80)) break;
    }
    return value;
  };
  (void)varint(); // the version
  while (pos < bytes.size()) {
    uint64_t id = varint(), length = varint();
    if (id == 4) return varint();
    pos += length;
  }
  ADD_FAILURE() << "no attribute section";
  return 0;
}

void setAttributeLocations(Operation *root) {
  root->walk([](Operation *op) {
    op->setLoc(LocationAttr(op->getLoc()));
    for (Region &region : op->getRegions())
      for (const auto &block : region)
        for (BlockArgument arg : block->getArguments()) arg.setLoc(LocationAttr(arg.getLoc()));
  });
}

// Every place has one entry, shared by the operations located there and by a
// location attribute naming it, whichever comes first: `at` names the
// place of the module and of u.a, written before it; `next` that of u.b,
// written after it. So IR whose locations are attributes, IR parsed from text
// and IR read from bytecode all write the same bytes.
TEST_F(BytecodeTest, LocationsOfEveryKindWriteTheSameEntries) {
  const char *source = "\"u.a\"() {at = loc(\"s.omta\":1:1), next = [loc(\"s.omta\":2:1)]} : () -> ()\n"
                       "\"u.b\"() ({\n"
                       "^bb0(%x: i32):\n"
                       "  \"u.c\"() : () -> () loc(unknown)\n"
                       "}) : () -> ()\n";
  OwningOpRef<ModuleOp> parsed = parseSourceString(source, &context, "s.omta");
  ASSERT_TRUE(parsed);
  std::string fromText = write(parsed->getOperation());
  // 1:1, 2:1, the array, the dictionary, 3:6 (the argument), unknown.
  EXPECT_EQ(attributeCount(fromText), 6u);

  OwningOpRef<ModuleOp> read = readBytecode(fromText, &context, "in.bc");
  ASSERT_TRUE(read);
  EXPECT_EQ(write(read->getOperation()), fromText);
  EXPECT_EQ(print(read->getOperation()), print(parsed->getOperation()));

  setAttributeLocations(parsed->getOperation());
  EXPECT_EQ(write(parsed->getOperation()), fromText);
}

} // namespace
