// SPDX-License-Identifier: Apache-2.0
// The bytecode form of the properties: bare references in field order, typed
// reads with their messages, and round trips through the host's format.
#include "ProbeOps.h"
#include "TestSupport/OpTest.h"

namespace probe {
namespace {

using omta::tazu::testing::RecordingWriter;
using omta::tazu::testing::ScriptedReader;
using ::testing::ElementsAre;

class PropertiesBytecodeTest : public MachineryTest {
protected:
  // Runs readProperties alone: the script stands in for the stored references, taken in order, and
  // a bare OperationState receives the record, so no operation is created. The record is copied to
  // out whether or not the read succeeded, which lets a test see what was filled before a failure.
  // Since the state is new on every call, out is replaced as a whole and keeps nothing from an
  // earlier read.
  template <typename OpT>
  LogicalResult read(std::vector<Attribute> script, typename OpT::Properties &out, unsigned *consumed = nullptr) {
    ScriptedReader reader(&context, std::move(script));
    OperationState state(loc, OpT::getOperationName());
    LogicalResult result = OpT::readProperties(reader, state);
    out = state.getOrAddProperties<typename OpT::Properties>();
    if (consumed) *consumed = reader.consumed;
    return result;
  }
  AddrSpaceAttr shared() { return AddrSpaceAttr::get(&context, AddrSpace::SHARED); }
};

TEST_F(PropertiesBytecodeTest, WrittenInFieldOrderOptionalFieldsAsOptional) {
  ProbeOp op = ProbeOp::create(builder, loc, builder.getI32Type(), ptr, 4u, true, LoadCacheControlAttr(),
                               AddrSpace::SHARED, Value());
  RecordingWriter writer;
  op.writeProperties(writer);
  using E = RecordingWriter::Entry;
  EXPECT_THAT(writer.entries, ElementsAre(E{true, shared()}, E{true, Attribute()}, E{false, builder.getBoolAttr(true)},
                                          E{false, builder.getI32IntegerAttr(4)}));
}

TEST_F(PropertiesBytecodeTest, TypedReads) {
  Messages messages(&context);
  IntegerAttr four = builder.getI32IntegerAttr(4), flag = builder.getBoolAttr(false);
  ProbeOp::Properties record;
  ASSERT_TRUE(succeeded(read<ProbeOp>({shared(), Attribute(), flag, four}, record)));
  EXPECT_EQ(record.addrspace, shared());
  EXPECT_FALSE(record.cache_control); // absent optional reference
  EXPECT_EQ(record.pack_register, flag);
  EXPECT_EQ(record.tile_width, four);

  // A wrong kind stops the read there; fields read before it keep their value.
  unsigned consumed = 0;
  EXPECT_TRUE(failed(read<ProbeOp>({shared(), Attribute(), builder.getStringAttr("x"), four}, record, &consumed)));
  EXPECT_EQ(consumed, 3u);
  EXPECT_EQ(record.addrspace, shared());
  EXPECT_FALSE(record.tile_width);
  // A required reference must be present.
  EXPECT_TRUE(failed(read<ProbeOp>({Attribute(), Attribute(), Attribute(), four}, record)));
  // An optional field of the wrong kind.
  EXPECT_TRUE(failed(read<ProbeOp>({four}, record)));
  LaneIdOp::Properties query;
  EXPECT_TRUE(failed(read<LaneIdOp>({builder.getI32IntegerAttr(5)}, query)));
  StrictOp::Properties strict;
  EXPECT_TRUE(failed(read<StrictOp>({four}, strict)));
  EXPECT_THAT(messages.get(),
              ElementsAre("expected omta::IntegerAttr, but got: \"x\"", "a required reference is absent",
                          "expected omta::tazu::AddrSpaceAttr, but got: 4 : i32",
                          "expected omta::VORN::ConstantRangeAttr, but got: 5 : i32",
                          "expected omta::tazu::MMAShapeAttr, but got: 4 : i32"));

  ASSERT_TRUE(succeeded(read<LaneIdOp>({Attribute()}, query)));
  EXPECT_FALSE(query.range);
}

TEST_F(PropertiesBytecodeTest, RoundTripThroughTheHostFormat) {
  auto range = VORN::ConstantRangeAttr::get(&context, 16, -2, 9);
  // A braced list is evaluated left to right, so the vector has the order of creation, and the
  // walk over the module read back has to meet the operations in that same order.
  std::vector<Operation *> written = {
      ProbeOp::create(builder, loc, builder.getI32Type(), ptr, 4u, true,
                      LoadCacheControlAttr::get(&context, LoadCacheControl::IR), AddrSpace::GLOBAL, vec),
      ProbeOp::create(builder, loc, builder.getI32Type(), ptr, 8u, false, LoadCacheControlAttr(), AddrSpace::GENERIC,
                      Value()),
      LaneIdOp::create(builder, loc, builder.getI64Type(), range),
      GridDimYOp::create(builder, loc, builder.getI32Type(), VORN::ConstantRangeAttr()),
      StrictOp::create(builder, loc, ptr, i32Value, MMAShapeAttr::get(&context, 8, 16, 16)),
  };
  std::string buffer;
  vorn::raw_string_ostream os(buffer);
  ASSERT_TRUE(succeeded(writeBytecode(module.get(), os)));
  os.flush();
  // Reading into the same context lets the attributes be compared directly with the written ones.
  // back owns the new module and must outlive the pointers collected in read.
  OwningOpRef<ModuleOp> back = readBytecode(buffer, &context);
  ASSERT_TRUE(back);
  std::vector<Operation *> read;
  back->getOperation()->walk([&](Operation *op) {
    if (!vorn::isa<ModuleOp>(op) && !vorn::isa<FuncOp>(op)) read.push_back(op);
  });
  // Stops here on a mismatch, since the loop indexes written with the positions of read.
  ASSERT_EQ(read.size(), written.size());
  for (size_t i = 0; i < read.size(); ++i) {
    EXPECT_EQ(read[i]->getName(), written[i]->getName());
    EXPECT_EQ(read[i]->getPropertiesAsAttribute(), written[i]->getPropertiesAsAttribute()) << i;
    EXPECT_EQ(read[i]->hashProperties(), written[i]->hashProperties()) << i;
  }
  // Positions 2 and 3 are the LaneIdOp with a range and the GridDimYOp without one; reordering
  // written means changing them too.
  EXPECT_EQ(LaneIdOp(read[2]).getRange(), range);
  EXPECT_FALSE(GridDimYOp(read[3]).getRangeAttr());
}

} // namespace
} // namespace probe
