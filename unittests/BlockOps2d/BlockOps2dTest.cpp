// SPDX-License-Identifier: Apache-2.0
// The C++ interface of the 2D block operations: registration, every builder
// family with its create twins, accessors and setters, effects, adaptors, the
// strict conversion and the bytecode of the properties.
#include <gmock/gmock.h>

#include <optional>

#include "Fixture.h"
#include "omta/Interfaces/SideEffectInterfaces.h"
#include "vorn/raw_ostream.h"

using namespace omta;
using namespace omta::tazu;
using omta::tazu::testing::Block2dTest;
using omta::tazu::testing::expectOneEffectOnPointer;
using omta::tazu::testing::RecordingWriter;
using omta::tazu::testing::ScriptedReader;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

//===-- Registration ------------------------------------------------------------===//

TEST_F(Block2dTest, RegistersNamesTraitsAndInterfaces) {
  // A row states what the registration of one operation must show. The operand count is compared
  // with 6 and 7 only, so an operation with another arity needs a further trait check in the loop.
  struct Row {
    const char *name;
    std::vector<std::string> attrNames;
    unsigned operands;
    bool result;
    bool effects;
  };
  // Attribute names are listed in registration order, which is alphabetical here, and not in the
  // order of the builder arguments. The match is order-sensitive, so a name registered at another
  // index fails the row.
  const Row rows[] = {
      {"tazu.blockload2d",
       {"cache_control", "elem_size_in_bits", "pack_register", "tile_height", "tile_width", "transpose", "v_blocks"},
       6,
       true,
       true},
      {"tazu.blockstore2d", {"cache_control", "elem_size_in_bits", "tile_height", "tile_width"}, 7, false, true},
      {"tazu.blockprefetch2d",
       {"cache_control", "elem_size_in_bits", "tile_height", "tile_width", "v_blocks"},
       6,
       false,
       false},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    // The lookup goes by name in the fixture's context. The assertion after it has to be fatal
    // because every later line dereferences the optional; a failed lookup therefore ends the whole
    // test, and the remaining rows are not tried.
    std::optional<RegisteredOperationName> name = RegisteredOperationName::lookup(row.name, &context);
    ASSERT_TRUE(name.has_value());
    std::vector<std::string> attrNames;
    for (StringAttr attr : name->getAttributeNames()) attrNames.push_back(attr.getValue().str());
    EXPECT_THAT(attrNames, ElementsAreArray(row.attrNames));
    EXPECT_TRUE(name->hasTrait<OpTrait::ZeroRegions>());
    EXPECT_TRUE(name->hasTrait<OpTrait::ZeroSuccessors>());
    EXPECT_TRUE(name->hasTrait<OpTrait::OpInvariants>());
    EXPECT_TRUE(name->hasInterface<BytecodeOpInterface>());
    // One flag drives three checks. The load must have exactly one result typed as a vector and
    // must lack the zero-result trait, while for the store and the prefetch the same three
    // expectations turn round.
    EXPECT_EQ(name->hasTrait<OpTrait::OneResult>(), row.result);
    EXPECT_EQ(name->hasTrait<OpTrait::OneTypedResult<VectorType>::Impl>(), row.result);
    EXPECT_EQ(name->hasTrait<OpTrait::ZeroResults>(), !row.result);
    // Both arities are compared for every row, so the 7-operand store must also lack the 6-operand
    // trait and the other two must lack the 7-operand one.
    EXPECT_EQ(name->hasTrait<OpTrait::NOperands<6>::Impl>(), row.operands == 6);
    EXPECT_EQ(name->hasTrait<OpTrait::NOperands<7>::Impl>(), row.operands == 7);
    // The interface lookup and the trait must agree. The prefetch has neither, which is why its
    // row says false.
    EXPECT_EQ(name->hasInterface<MemoryEffectOpInterface>(), row.effects);
    EXPECT_EQ(name->hasTrait<MemoryEffectOpInterface::Trait>(), row.effects);
  }
}

//===-- Builders ------------------------------------------------------------------===//

TEST_F(Block2dTest, LoadBuilderFamilies) {
  VectorType result = vectorOf(8, builder.getI16Type());
  auto cache = LoadCacheControlAttr::get(&context, LoadCacheControl::L1UC_L2UC_L3UC);
  // Shared expectation for every load built below: the builders differ in argument form, but all
  // must give the same operation apart from the cache control. A failed assertion in here returns
  // from the lambda only, so the remaining builder forms are still tried.
  auto expectLoad = [&](BlockLoad2dOp op, std::optional<LoadCacheControl> cacheControl) {
    ASSERT_TRUE(op);
    // The raw operand list is compared first and the named accessors afterwards, so a wrong
    // storage order and an accessor reading the wrong index show up as separate failures.
    EXPECT_THAT(std::vector<Value>(op->getOperands().begin(), op->getOperands().end()),
                ElementsAre(ptr, width, height, pitch, x, y));
    EXPECT_EQ(op.getPtr(), ptr);
    EXPECT_EQ(op.getBaseWidth(), width);
    EXPECT_EQ(op.getBaseHeight(), height);
    EXPECT_EQ(op.getBasePitch(), pitch);
    EXPECT_EQ(op.getX(), x);
    EXPECT_EQ(op.getY(), y);
    EXPECT_EQ(op.getType(), result);
    EXPECT_EQ(op.getRes(), op->getResult(0));
    EXPECT_EQ(op.getElemSizeInBits(), 16u);
    EXPECT_EQ(op.getTileWidth(), 16u);
    EXPECT_EQ(op.getTileHeight(), 8u);
    EXPECT_EQ(op.getVBlocks(), 1u);
    EXPECT_FALSE(op.getTranspose());
    EXPECT_FALSE(op.getPackRegister());
    // A null cache control attribute must read as an empty optional. Callers pass nullopt for the
    // forms built without one.
    EXPECT_EQ(op.getCacheControl(), cacheControl);
    // The numbers are 32-bit and the flags 1-bit signless integer attributes.
    EXPECT_EQ(op.getTileWidthAttr(), i32Attr(16));
    EXPECT_EQ(op.getPackRegisterAttr(), flagAttr(false));
    // An empty text means the verifier had no complaint. The sizes and the result type thus have
    // to fit each other, and changing one number here may call for another result type.
    EXPECT_EQ(verifyMessage(op), "");
  };

  // Attributes, the result as a Type or as a TypeRange.
  expectLoad(BlockLoad2dOp::create(builder, loc(), result, ptr, width, height, pitch, x, y, i32Attr(16), i32Attr(16),
                                   i32Attr(8), i32Attr(1), flagAttr(false), flagAttr(false), LoadCacheControlAttr()),
             std::nullopt);
  // TypeRange is a view and does not own its types, so the array is a named local that outlives
  // each use further down.
  Type results[] = {result};
  expectLoad(BlockLoad2dOp::create(builder, loc(), TypeRange(results), ptr, width, height, pitch, x, y, i32Attr(16),
                                   i32Attr(16), i32Attr(8), i32Attr(1), flagAttr(false), flagAttr(false), cache),
             LoadCacheControl::L1UC_L2UC_L3UC);
  // Plain values, through a builder that supplies the location.
  ImplicitLocOpBuilder implicit(loc(), builder);
  // This form takes plain numbers and booleans and has to turn them into the attributes that the
  // forms above receive ready-made. The operation is kept in a variable so that its location can
  // be checked as well.
  BlockLoad2dOp plain =
      BlockLoad2dOp::create(implicit, result, ptr, width, height, pitch, x, y, 16u, 16u, 8u, 1u, false, false, cache);
  expectLoad(plain, LoadCacheControl::L1UC_L2UC_L3UC);
  // No location was passed to this create call, so the one found here can only come from the
  // implicit builder.
  EXPECT_EQ(plain->getLoc(), loc());
  // The cache control is present in one form and null in its twin: Type with null and TypeRange
  // with a value for attributes, the reverse for plain values. Each argument style is thus tried
  // both ways.
  expectLoad(BlockLoad2dOp::create(implicit, TypeRange(results), ptr, width, height, pitch, x, y, 16u, 16u, 8u, 1u,
                                   false, false, LoadCacheControlAttr()),
             std::nullopt);

  // Generic: named attributes convert into the record; or a record itself.
  Value operands[] = {ptr, width, height, pitch, x, y};
  // There is no entry for cache_control. It is the one optional property, so the conversion must
  // succeed without it and leave the getter empty.
  NamedAttribute attrs[] = {named("elem_size_in_bits", i32Attr(16)), named("tile_width", i32Attr(16)),
                            named("tile_height", i32Attr(8)),        named("v_blocks", i32Attr(1)),
                            named("transpose", flagAttr(false)),     named("pack_register", flagAttr(false))};
  expectLoad(BlockLoad2dOp::create(builder, loc(), TypeRange(results), ValueRange(operands), attrs), std::nullopt);
  // The shared expectation requires the fixture's record to hold 16, 16, 8 and 1 with both flags
  // false. Only the cache control is added here.
  BlockLoad2dOp::Properties record = loadRecord();
  record.cache_control = cache;
  expectLoad(BlockLoad2dOp::create(builder, loc(), TypeRange(results), ValueRange(operands), record),
             LoadCacheControl::L1UC_L2UC_L3UC);
}

// In the argument list the stored value stands between the tile height and the cache control,
// although it is an operand. The test pins that this position does not carry over into the operand
// order.
TEST_F(Block2dTest, StoreBuildersTakeTheStoredValueAfterThreeProperties) {
  auto cache = StoreCacheControlAttr::get(&context, StoreCacheControl::L1WB_L2UC_L3UC);
  auto expectStore = [&](BlockStore2dOp op, std::optional<StoreCacheControl> cacheControl) {
    ASSERT_TRUE(op);
    // Among the operands the stored value is the last.
    EXPECT_THAT(std::vector<Value>(op->getOperands().begin(), op->getOperands().end()),
                ElementsAre(ptr, width, height, pitch, x, y, value));
    EXPECT_EQ(op.getStoredVal(), value);
    EXPECT_EQ(op->getNumResults(), 0u);
    EXPECT_EQ(op.getElemSizeInBits(), 16u);
    EXPECT_EQ(op.getTileWidth(), 16u);
    EXPECT_EQ(op.getTileHeight(), 8u);
    EXPECT_EQ(op.getCacheControl(), cacheControl);
    EXPECT_EQ(verifyMessage(op), "");
  };
  expectStore(BlockStore2dOp::create(builder, loc(), ptr, width, height, pitch, x, y, i32Attr(16), i32Attr(16),
                                     i32Attr(8), value, StoreCacheControlAttr()),
              std::nullopt);
  // A store has no results, so the form that takes result types is called with an empty range; the
  // result count checked above must stay zero.
  expectStore(BlockStore2dOp::create(builder, loc(), TypeRange(), ptr, width, height, pitch, x, y, i32Attr(16),
                                     i32Attr(16), i32Attr(8), value, cache),
              StoreCacheControl::L1WB_L2UC_L3UC);
  ImplicitLocOpBuilder implicit(loc(), builder);
  expectStore(BlockStore2dOp::create(implicit, ptr, width, height, pitch, x, y, 16u, 16u, 8u, value, cache),
              StoreCacheControl::L1WB_L2UC_L3UC);
  expectStore(BlockStore2dOp::create(implicit, TypeRange(), ptr, width, height, pitch, x, y, 16u, 16u, 8u, value,
                                     StoreCacheControlAttr()),
              std::nullopt);
  // In the generic form the caller gives the operands in storage order, so the stored value moves
  // to the end of the array and no longer stands among the attributes.
  Value operands[] = {ptr, width, height, pitch, x, y, value};
  // Unlike the load's list, this one includes the optional cache_control, so the conversion of a
  // present optional entry is covered too.
  NamedAttribute attrs[] = {named("elem_size_in_bits", i32Attr(16)), named("tile_width", i32Attr(16)),
                            named("tile_height", i32Attr(8)), named("cache_control", cache)};
  expectStore(BlockStore2dOp::create(builder, loc(), TypeRange(), ValueRange(operands), attrs),
              StoreCacheControl::L1WB_L2UC_L3UC);
  // A default record starts with null fields. The three required ones are filled in by hand, and
  // the untouched cache control must come out as an empty optional.
  BlockStore2dOp::Properties record;
  record.elem_size_in_bits = i32Attr(16);
  record.tile_width = i32Attr(16);
  record.tile_height = i32Attr(8);
  expectStore(BlockStore2dOp::create(builder, loc(), TypeRange(), ValueRange(operands), record), std::nullopt);
}

TEST_F(Block2dTest, PrefetchBuilderFamilies) {
  auto cache = LoadCacheControlAttr::get(&context, LoadCacheControl::L1C_L2C_L3C);
  // The expected numbers are 32, 8, 32 and 4, so neighbouring arguments always differ. A builder
  // that swaps element size with tile width, or tile width with tile height, fails here.
  auto expectPrefetch = [&](BlockPrefetch2dOp op, std::optional<LoadCacheControl> cacheControl) {
    ASSERT_TRUE(op);
    EXPECT_THAT(std::vector<Value>(op->getOperands().begin(), op->getOperands().end()),
                ElementsAre(ptr, width, height, pitch, x, y));
    EXPECT_EQ(op->getNumResults(), 0u);
    EXPECT_EQ(op.getElemSizeInBits(), 32u);
    EXPECT_EQ(op.getTileWidth(), 8u);
    EXPECT_EQ(op.getTileHeight(), 32u);
    EXPECT_EQ(op.getVBlocks(), 4u);
    EXPECT_EQ(op.getCacheControl(), cacheControl);
    EXPECT_EQ(verifyMessage(op), "");
  };
  expectPrefetch(BlockPrefetch2dOp::create(builder, loc(), ptr, width, height, pitch, x, y, i32Attr(32), i32Attr(8),
                                           i32Attr(32), i32Attr(4), cache),
                 LoadCacheControl::L1C_L2C_L3C);
  expectPrefetch(BlockPrefetch2dOp::create(builder, loc(), TypeRange(), ptr, width, height, pitch, x, y, i32Attr(32),
                                           i32Attr(8), i32Attr(32), i32Attr(4), LoadCacheControlAttr()),
                 std::nullopt);
  ImplicitLocOpBuilder implicit(loc(), builder);
  expectPrefetch(
      BlockPrefetch2dOp::create(implicit, ptr, width, height, pitch, x, y, 32u, 8u, 32u, 4u, LoadCacheControlAttr()),
      std::nullopt);
  expectPrefetch(
      BlockPrefetch2dOp::create(implicit, TypeRange(), ptr, width, height, pitch, x, y, 32u, 8u, 32u, 4u, cache),
      LoadCacheControl::L1C_L2C_L3C);
  Value operands[] = {ptr, width, height, pitch, x, y};
  // The four required properties suffice; leaving out cache_control gives the empty optional, as
  // it does for the load.
  NamedAttribute attrs[] = {named("elem_size_in_bits", i32Attr(32)), named("tile_width", i32Attr(8)),
                            named("tile_height", i32Attr(32)), named("v_blocks", i32Attr(4))};
  expectPrefetch(BlockPrefetch2dOp::create(builder, loc(), TypeRange(), ValueRange(operands), attrs), std::nullopt);
}

//===-- Accessors, setters, adaptors -------------------------------------------===//

TEST_F(Block2dTest, SettersStoreFreshAttributesAndAdaptorsReadThem) {
  BlockLoad2dOp load = BlockLoad2dOp::create(builder, loc(), vectorOf(8, builder.getI16Type()), ptr, width, height,
                                             pitch, x, y, 16u, 16u, 8u, 1u, false, false, LoadCacheControlAttr());
  // While these setters run, the result type is still the eight 16-bit elements of the built
  // operation. The verifier is therefore asked only after the type has been changed to match the
  // new sizes.
  load.setElemSizeInBits(8);
  load.setTileWidth(16);
  load.setTileHeight(8);
  load.setVBlocks(2);
  load.setPackRegister(true);
  load.setTranspose(false);
  load.setCacheControl(LoadCacheControl::IR);
  // Comparing attributes instead of numbers also checks the type: the setter gets a plain 8 and
  // must store it as a 32-bit integer attribute, and likewise a boolean as a 1-bit one.
  EXPECT_EQ(load.getElemSizeInBitsAttr(), i32Attr(8));
  EXPECT_EQ(load.getVBlocksAttr(), i32Attr(2));
  EXPECT_EQ(load.getPackRegisterAttr(), flagAttr(true));
  EXPECT_EQ(load.getTransposeAttr(), flagAttr(false));
  EXPECT_EQ(load.getCacheControlAttr(), LoadCacheControlAttr::get(&context, LoadCacheControl::IR));
  // 8-bit elements packed, 16 wide, 8 high, two blocks: four 32-bit elements.
  load.getRes().setType(vectorOf(4, builder.getI32Type()));
  EXPECT_EQ(verifyMessage(load), "");

  // The adaptor is made after all setters have run, so it must show the new values. It is used
  // again further down, once the operation has changed.
  BlockLoad2dOpAdaptor adaptor(load);
  EXPECT_EQ(adaptor.getElemSizeInBits(), 8u);
  EXPECT_EQ(adaptor.getTileWidth(), 16u);
  EXPECT_EQ(adaptor.getTileHeight(), 8u);
  EXPECT_EQ(adaptor.getVBlocks(), 2u);
  EXPECT_TRUE(adaptor.getPackRegister());
  EXPECT_FALSE(adaptor.getTranspose());
  EXPECT_EQ(adaptor.getCacheControl(), LoadCacheControl::IR);
  EXPECT_EQ(adaptor.getOperands().size(), 6u);
  // The index is zero-based and counts declared operands. Each declared operand here holds a
  // single value, so group 5 begins with the sixth operand, y.
  EXPECT_EQ(adaptor.getODSOperands(5).front(), y);
  EXPECT_TRUE(succeeded(adaptor.verify(loc())));

  // Passing nullopt must clear the field to a null attribute and not store some default, so the
  // attribute getter and the value getter both report absence.
  load.setCacheControl(std::nullopt);
  EXPECT_FALSE(load.getCacheControlAttr());
  EXPECT_FALSE(load.getCacheControl().has_value());
  // The adaptor holds a copy of the record.
  EXPECT_EQ(adaptor.getCacheControl(), LoadCacheControl::IR);

  BlockStore2dOp store = BlockStore2dOp::create(builder, loc(), ptr, width, height, pitch, x, y, 16u, 16u, 8u, value,
                                                StoreCacheControlAttr());
  // The tile goes from 16 x 8 to 32 x 4, which is 128 elements both times, while the element size
  // halves. The stored value is not replaced, and the verifier must still accept the operation.
  store.setElemSizeInBits(8);
  store.setTileWidth(32);
  store.setTileHeight(4);
  store.setCacheControl(StoreCacheControl::L1WT_L2UC_L3WB);
  // The base class of the adaptor is enough here, since only properties are read and no operand is
  // asked for.
  BlockStore2dOpGenericAdaptorBase storeView(store);
  EXPECT_EQ(storeView.getElemSizeInBits(), 8u);
  EXPECT_EQ(storeView.getTileWidth(), 32u);
  EXPECT_EQ(storeView.getTileHeight(), 4u);
  EXPECT_EQ(storeView.getCacheControl(), StoreCacheControl::L1WT_L2UC_L3WB);
  EXPECT_EQ(verifyMessage(store), "");

  BlockPrefetch2dOp prefetch = BlockPrefetch2dOp::create(builder, loc(), ptr, width, height, pitch, x, y, 16u, 16u, 8u,
                                                         1u, LoadCacheControlAttr());
  // A prefetch has no result, so its sizes can change without a type having to follow, and it can
  // be verified straight away.
  prefetch.setVBlocks(8);
  prefetch.setTileHeight(32);
  EXPECT_EQ(BlockPrefetch2dOpAdaptor(prefetch).getVBlocks(), 8u);
  EXPECT_EQ(verifyMessage(prefetch), "");
}

TEST_F(Block2dTest, AdaptorVerifyChecksPresenceThenConstraints) {
  // The value 16 is an ordinary one and only the 64-bit type is wrong, so a rejection can come
  // only from the type constraint.
  IntegerAttr wide = IntegerAttr::get(builder.getI64Type(), 16);
  struct Row {
    // A plain function pointer accepts only lambdas without captures. That is why the wide
    // attribute is handed in as a parameter instead of being captured.
    void (*change)(BlockLoad2dOp::Properties &, IntegerAttr wide);
    const char *message;
  };
  // Two fields are broken at once in the rows about order, so the single message tells which field
  // is looked at first. The presence check and the constraint check go through the same two fields
  // in opposite order.
  const Row rows[] = {
      {[](BlockLoad2dOp::Properties &, IntegerAttr) {}, ""},
      // Presence in field order: pack_register before tile_width.
      {[](BlockLoad2dOp::Properties &r, IntegerAttr) { r.tile_width = r.pack_register = IntegerAttr(); },
       "'tazu.blockload2d' op requires attribute 'pack_register'"},
      // Constraints in declaration order: tile_width before pack_register.
      {[](BlockLoad2dOp::Properties &r, IntegerAttr w) { r.tile_width = r.pack_register = w; },
       "'tazu.blockload2d' op attribute 'tile_width' failed to satisfy constraint: 32-bit signless integer "
       "attribute"},
      {[](BlockLoad2dOp::Properties &r, IntegerAttr w) { r.transpose = w; },
       "'tazu.blockload2d' op attribute 'transpose' failed to satisfy constraint: 1-bit signless integer attribute"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.message);
    // Each row starts from a complete record and an empty message list, so a change made by one
    // row cannot reach the next.
    BlockLoad2dOp::Properties record = loadRecord();
    row.change(record, wide);
    messages.clear();
    // No operands and a null dictionary are passed: this verification needs the property record
    // alone.
    BlockLoad2dOpAdaptor adaptor(ValueRange(), DictionaryAttr(), record);
    // The empty message marks the row that must succeed. For the unchanged record the right side
    // is true, and for the others it is false.
    EXPECT_EQ(succeeded(adaptor.verify(loc())), *row.message == '\0');
    if (*row.message) {
      EXPECT_THAT(messages, ElementsAre(row.message));
    }
  }

  // Both tile sizes are missing. The height is reported because the presence check follows field
  // order, where tile_height comes before tile_width.
  BlockStore2dOp::Properties store;
  store.elem_size_in_bits = i32Attr(16);
  messages.clear();
  EXPECT_TRUE(failed(BlockStore2dOpAdaptor(ValueRange(), DictionaryAttr(), store).verify(loc())));
  EXPECT_THAT(messages, ElementsAre("'tazu.blockstore2d' op requires attribute 'tile_height'"));
  BlockPrefetch2dOp::Properties prefetch;
  // All four required fields are set, so the presence check passes and the constraint check is
  // reached, where the 64-bit v_blocks is the only field to fail.
  prefetch.elem_size_in_bits = prefetch.tile_width = prefetch.tile_height = i32Attr(16);
  prefetch.v_blocks = wide;
  messages.clear();
  EXPECT_TRUE(failed(BlockPrefetch2dOpAdaptor(ValueRange(), DictionaryAttr(), prefetch).verify(loc())));
  EXPECT_THAT(messages, ElementsAre("'tazu.blockprefetch2d' op attribute 'v_blocks' failed to satisfy constraint: "
                                    "32-bit signless integer attribute"));
}

//===-- Effects -------------------------------------------------------------------===//

TEST_F(Block2dTest, LoadReadsAndStoreWritesThePointer) {
  BlockLoad2dOp load = BlockLoad2dOp::create(builder, loc(), vectorOf(8, builder.getI16Type()), ptr, width, height,
                                             pitch, x, y, 16u, 16u, 8u, 1u, false, false, LoadCacheControlAttr());
  // The loaded value is what gets stored, so the store has an operand defined by another
  // operation; its one effect must still be on the pointer.
  BlockStore2dOp store = BlockStore2dOp::create(builder, loc(), ptr, width, height, pitch, x, y, 16u, 16u, 8u,
                                                load.getRes(), StoreCacheControlAttr());
  BlockPrefetch2dOp prefetch = BlockPrefetch2dOp::create(builder, loc(), ptr, width, height, pitch, x, y, 16u, 16u, 8u,
                                                         1u, LoadCacheControlAttr());
  struct Row {
    Operation *op;
    MemoryEffects::Effect *effect;
  };
  // Each effect kind is a single shared object reached through get(), so the rows hold plain
  // pointers to it and do not own anything.
  for (const Row &row : {Row{load, MemoryEffects::Read::get()}, Row{store, MemoryEffects::Write::get()}}) {
    SCOPED_TRACE(row.op->getName().getStringRef().str());
    expectOneEffectOnPointer(row.op, row.effect);
    EXPECT_EQ(row.op->getOperand(0), ptr);
  }
  // Converting an operation without the interface must give a null interface object, which tests
  // as false, and the isa query must agree with it.
  EXPECT_FALSE(MemoryEffectOpInterface(prefetch));
  EXPECT_FALSE(vorn::isa<MemoryEffectOpInterface>(prefetch.getOperation()));
}

//===-- Property conversions ----------------------------------------------------===//

TEST_F(Block2dTest, StrictConversionFollowsDeclarationOrder) {
  // The conversion calls this to open a diagnostic when it fails. The fixture collects the text in
  // messages, which is why that list is cleared before each attempt.
  auto emit = [this] { return emitError(loc()); };
  struct Row {
    std::vector<NamedAttribute> entries;
    const char *message;
  };
  // tile_width is declared before pack_register, v_blocks is not a store field.
  const Row loadRows[] = {
      {{named("elem_size_in_bits", i32Attr(16)), named("tile_height", i32Attr(8)), named("v_blocks", i32Attr(1)),
        named("transpose", flagAttr(false))},
       "expected key entry for tile_width in DictionaryAttr to set Properties."},
      {{named("elem_size_in_bits", i32Attr(16)), named("tile_width", i32Attr(16)), named("tile_height", i32Attr(8)),
        named("v_blocks", i32Attr(1)), named("transpose", flagAttr(false)),
        named("pack_register", builder.getStringAttr("no"))},
       "Invalid attribute `pack_register` in property conversion: \"no\""},
  };
  for (const Row &row : loadRows) {
    SCOPED_TRACE(row.message);
    messages.clear();
    // The record starts empty and each row fails at one expected place. In the first row both
    // tile_width and pack_register are absent; naming tile_width shows that declaration order
    // decides, since field order would name pack_register.
    BlockLoad2dOp::Properties record;
    DictionaryAttr dict = builder.getDictionaryAttr(row.entries);
    EXPECT_TRUE(failed(BlockLoad2dOp::setPropertiesFromParsedAttr(record, dict, emit)));
    EXPECT_THAT(messages, ElementsAre(row.message));
  }
  messages.clear();
  // Every required store field is present, so the surplus v_blocks key is the only thing left to
  // reject. Unknown keys are an error and are not skipped.
  BlockStore2dOp::Properties store;
  EXPECT_TRUE(failed(BlockStore2dOp::setPropertiesFromParsedAttr(
      store,
      builder.getDictionaryAttr({named("elem_size_in_bits", i32Attr(16)), named("tile_width", i32Attr(16)),
                                 named("tile_height", i32Attr(8)), named("v_blocks", i32Attr(1))}),
      emit)));
  EXPECT_THAT(messages, ElementsAre("unknown key 'v_blocks' when parsing properties dictionary"));
  messages.clear();
  BlockPrefetch2dOp::Properties prefetch;
  // The same set of keys that the store refuses is complete for the prefetch. The missing
  // cache_control is no error and leaves a null field.
  EXPECT_TRUE(succeeded(BlockPrefetch2dOp::setPropertiesFromParsedAttr(
      prefetch,
      builder.getDictionaryAttr({named("elem_size_in_bits", i32Attr(16)), named("tile_width", i32Attr(16)),
                                 named("tile_height", i32Attr(8)), named("v_blocks", i32Attr(2))}),
      emit)));
  EXPECT_EQ(prefetch.v_blocks, i32Attr(2));
  EXPECT_FALSE(prefetch.cache_control);
}

// The class's verifyInvariants stops at a missing property, before the
// operation's own rules run.
TEST_F(Block2dTest, MissingPropertyStopsBeforeTheOwnVerifier) {
  Value operands[] = {ptr, width, height, pitch, x, y};
  // Should the operation's own rules also run and object to seven elements, their text would end
  // up in messages and the exact match below would fail.
  Type results[] = {vectorOf(7, builder.getI16Type())};
  NamedAttribute onlyElemSize[] = {named("elem_size_in_bits", i32Attr(16))};
  // Building from an incomplete list still yields an operation, so the gap comes to light only on
  // verification. Of the five missing properties, pack_register is first in field order.
  BlockLoad2dOp load = BlockLoad2dOp::create(builder, loc(), TypeRange(results), ValueRange(operands), onlyElemSize);
  messages.clear();
  EXPECT_TRUE(failed(load.verifyInvariants()));
  EXPECT_THAT(messages, ElementsAre("'tazu.blockload2d' op requires attribute 'pack_register'"));
}

// Without any property the dictionary's place is a blank.
TEST_F(Block2dTest, NoPropertiesPrintAsABlank) {
  Value operands[] = {ptr, width, height, pitch, x, y};
  // The record is left entirely null, so this operation lacks its required properties and would
  // not verify.
  BlockPrefetch2dOp::create(builder, loc(), TypeRange(), ValueRange(operands), BlockPrefetch2dOp::Properties());
  std::string text;
  vorn::raw_string_ostream os(text);
  // The assumeVerified flag keeps the printer from verifying first, which matters because the
  // operation above is incomplete.
  module.get()->print(os, OpPrintingFlags().assumeVerified());
  os.flush();
  // The two spaces after %arg5 are the point of the test: one stands on either side of the missing
  // dictionary. The closing newline in the pattern also rules out trailing text after the types.
  EXPECT_NE(text.find("tazu.blockprefetch2d %arg0, %arg1, %arg2, %arg3, %arg4, %arg5  : (!vorn.ptr<1>, i32, i32, "
                      "i32, i32, i32)\n"),
            std::string::npos)
      << text;
}

//===-- Bytecode of the properties ---------------------------------------------===//

TEST_F(Block2dTest, PropertiesAreWrittenInFieldOrder) {
  auto cache = LoadCacheControlAttr::get(&context, LoadCacheControl::L1S_L2C_L3C);
  // Height 16 and width 8 differ, and so do the two flags. The builder takes width before height
  // and transpose before pack_register, while the writer must emit both pairs the other way round.
  BlockLoad2dOp load = BlockLoad2dOp::create(builder, loc(), vectorOf(8, builder.getI32Type()), ptr, width, height,
                                             pitch, x, y, 32u, 8u, 16u, 1u, true, false, cache);
  using E = RecordingWriter::Entry;
  // The first member of an entry is true for cache_control, which may be null, and false for the
  // required fields.
  RecordingWriter loadWriter;
  BytecodeOpInterface(load).writeProperties(loadWriter);
  // cache_control, elem_size_in_bits, pack_register, tile_height, tile_width, transpose, v_blocks.
  EXPECT_THAT(loadWriter.entries,
              ElementsAre(E{true, cache}, E{false, i32Attr(32)}, E{false, flagAttr(false)}, E{false, i32Attr(16)},
                          E{false, i32Attr(8)}, E{false, flagAttr(true)}, E{false, i32Attr(1)}));

  BlockStore2dOp store = BlockStore2dOp::create(builder, loc(), ptr, width, height, pitch, x, y, 8u, 32u, 4u, value,
                                                StoreCacheControlAttr());
  RecordingWriter storeWriter;
  BytecodeOpInterface(store).writeProperties(storeWriter);
  // A null cache control still takes up an entry, so the later fields keep their positions for the
  // reader. The builder arguments 8, 32, 4 come out as 8, 4, 32.
  EXPECT_THAT(storeWriter.entries,
              ElementsAre(E{true, Attribute()}, E{false, i32Attr(8)}, E{false, i32Attr(4)}, E{false, i32Attr(32)}));

  BlockPrefetch2dOp prefetch = BlockPrefetch2dOp::create(builder, loc(), ptr, width, height, pitch, x, y, 16u, 16u, 2u,
                                                         8u, LoadCacheControlAttr());
  RecordingWriter prefetchWriter;
  BytecodeOpInterface(prefetch).writeProperties(prefetchWriter);
  // The arguments 16, 16, 2, 8 are written as 16, 2, 16, 8, because tile_height goes before
  // tile_width and v_blocks comes last.
  EXPECT_THAT(prefetchWriter.entries, ElementsAre(E{true, Attribute()}, E{false, i32Attr(16)}, E{false, i32Attr(2)},
                                                  E{false, i32Attr(16)}, E{false, i32Attr(8)}));
}

TEST_F(Block2dTest, PropertiesReadInFieldOrderAndStopAtTheFirstBadField) {
  auto cache = StoreCacheControlAttr::get(&context, StoreCacheControl::L1S_L2WB_L3UC);
  // Runs one read over a scripted list of attributes. Reader and state are new on each call, and
  // the record and the count are handed out even after a failure, so that a partial read can be
  // inspected.
  auto read = [&](std::vector<Attribute> script, BlockStore2dOp::Properties &out, unsigned &consumed) {
    ScriptedReader reader(&context, std::move(script));
    OperationState state(loc(), BlockStore2dOp::getOperationName());
    LogicalResult result = BlockStore2dOp::readProperties(reader, state);
    // This fetches the record that the read filled in, or adds an empty one if there is none. It
    // overwrites whatever an earlier call left in the caller's variable.
    out = state.getOrAddProperties<BlockStore2dOp::Properties>();
    consumed = reader.consumed;
    return result;
  };
  BlockStore2dOp::Properties record;
  unsigned consumed = 0;
  // The script is in field order: cache control, element size, tile height, tile width. The 8 in
  // third place must therefore land in tile_height.
  EXPECT_TRUE(succeeded(read({cache, i32Attr(16), i32Attr(8), i32Attr(16)}, record, consumed)));
  EXPECT_EQ(record.cache_control, cache);
  EXPECT_EQ(record.elem_size_in_bits, i32Attr(16));
  EXPECT_EQ(record.tile_height, i32Attr(8));
  EXPECT_EQ(record.tile_width, i32Attr(16));
  // An absent optional reference leaves the cache control null.
  EXPECT_TRUE(succeeded(read({Attribute(), i32Attr(16), i32Attr(8), i32Attr(16)}, record, consumed)));
  EXPECT_FALSE(record.cache_control);

  // tile_height of the wrong kind: the fields before it are kept, the one after
  // it is never read.
  messages.clear();
  EXPECT_TRUE(failed(read({cache, i32Attr(16), builder.getStringAttr("8"), i32Attr(16)}, record, consumed)));
  EXPECT_THAT(messages, ElementsAre("expected omta::IntegerAttr, but got: \"8\""));
  // Three of the four scripted attributes were taken, the bad one included; the last was left
  // untouched.
  EXPECT_EQ(consumed, 3u);
  EXPECT_EQ(record.elem_size_in_bits, i32Attr(16));
  // The previous read set this field to 16. Finding it null shows that the record comes from the
  // new state and that the read stopped before the width.
  EXPECT_FALSE(record.tile_width);
  // A required reference that is absent.
  messages.clear();
  // Here the null stands in the second place, the required element size. The same null in the
  // first place was accepted above, because that field is optional.
  EXPECT_TRUE(failed(read({cache, Attribute()}, record, consumed)));
  EXPECT_THAT(messages, ElementsAre("a required reference is absent"));
  // A cache control of the load's kind.
  messages.clear();
  EXPECT_TRUE(
      failed(read({LoadCacheControlAttr::get(&context, LoadCacheControl::IR), i32Attr(16), i32Attr(8), i32Attr(16)},
                  record, consumed)));
  EXPECT_THAT(messages,
              ElementsAre("expected omta::tazu::StoreCacheControlAttr, but got: #tazu.load_cache_control<ir>"));
}

// Operations built through the API survive a bytecode round trip.
TEST_F(Block2dTest, BytecodeRoundTripOfBuiltOperations) {
  // The load sets pack_register and leaves transpose false, so its 16-bit elements come back in a
  // vector of 32-bit ones. Its result feeds the store, so the round trip also has to keep a use
  // between operations.
  BlockLoad2dOp load =
      BlockLoad2dOp::create(builder, loc(), vectorOf(16, builder.getI32Type()), ptr, width, height, pitch, x, y, 16u,
                            16u, 16u, 2u, false, true, LoadCacheControlAttr::get(&context, LoadCacheControl::IR));
  BlockStore2dOp::create(builder, loc(), ptr, width, height, pitch, x, y, 32u, 16u, 8u, load.getRes(),
                         StoreCacheControlAttr());
  BlockPrefetch2dOp::create(builder, loc(), ptr, width, height, pitch, x, y, 8u, 32u, 32u, 8u,
                            LoadCacheControlAttr::get(&context, LoadCacheControl::L1UC_L2C_L3C));
  // The assertion is fatal because the round trip is only meaningful for a module that verifies.
  ASSERT_EQ(verifyMessage(module.get()), "");

  std::string before = printedAfterBytecodeRoundTrip();
  // The null cache control does not appear in the dictionary, and the other properties follow in
  // alphabetical order, so height is printed before width. The last operand, %0, is the load's
  // result.
  EXPECT_NE(before.find("tazu.blockstore2d %arg0, %arg1, %arg2, %arg3, %arg4, %arg5, %0 <{elem_size_in_bits = 32 : "
                        "i32, tile_height = 8 : i32, tile_width = 16 : i32}> : (!vorn.ptr<1>, i32, i32, i32, i32, "
                        "i32, vector<16xi32>)"),
            std::string::npos)
      << before;
}

} // namespace
