// SPDX-License-Identifier: Apache-2.0
// The C++ interface of tazu.blockload, tazu.blockstore and tazu.prefetch:
// registration, builders and their create twins, accessors and setters,
// effects, adaptors, the vector-length and pointer rules, the property
// functions and the bytecode of the properties.
#include <cstdint>
#include <string>
#include <vector>

#include "TestSupport/OpTest.h"
#include "omta/Interfaces/SideEffectInterfaces.h"
#include "tazu/BlockOps1d.h"

using namespace omta;
using namespace omta::tazu;
using omta::tazu::testing::expectOneEffectOnPointer;
using omta::tazu::testing::OpTest;
using omta::tazu::testing::RecordingWriter;
using omta::tazu::testing::ScriptedReader;
using ::testing::ElementsAre;

namespace {

// The middle part of the type-constraint message, shared by the load's result and the store's
// value, which differ only in the words before and after it.
constexpr const char *kIntOrVector =
    "8-bit signless integer or 16-bit signless integer or 32-bit signless integer or 64-bit signless integer or "
    "fixed-length vector of 8-bit signless integer or 16-bit signless integer or 32-bit signless integer or 64-bit "
    "signless integer values of ranks 1";
// Both length messages leave out the operation's name, because the load and the store apply the
// same rule and the test puts the matching prefix in front.
constexpr const char *kByteLength = "vector size must be 2, 4, 8 or 16 for 8-bit element type";
// Wider elements stop at 8, where 8-bit elements may go on to 16.
constexpr const char *kWideLength = "vector size must be 2, 4 or 8 for element type > 8 bits";

class BlockOps1dTest : public OpTest {
protected:
  BlockOps1dTest() : OpTest("block1d.omta") {
    // The function's arguments serve as ready operands: pointers in address spaces 1, 4 and 0, and
    // an i32. Their order matters twice, for the four members set below and for the printed names,
    // where generic appears as %arg1.
    Block *body = addFunction({pointer(1), pointer(4), pointer(0), builder.getI32Type()});
    global = body->getArgument(0);
    generic = body->getArgument(1);
    privatePtr = body->getArgument(2);
    word = body->getArgument(3);
    // The two attributes are of different kinds under the same property name. That lets the tests
    // also use each of them as the wrong kind for the other's operations.
    loadCache = LoadCacheControlAttr::get(&context, LoadCacheControl::L1C_L2UC_L3UC);
    storeCache = StoreCacheControlAttr::get(&context, StoreCacheControl::L1WB_L2UC_L3WB);
  }

  Type pointer(unsigned space) { return VORN::VORNPointerType::get(&context, space); }

  Value global, generic, privatePtr, word;
  LoadCacheControlAttr loadCache;
  StoreCacheControlAttr storeCache;
};

//===-- Registration ----------------------------------------------------------===//

TEST_F(BlockOps1dTest, RegistersNamesTraitsAndInterfaces) {
  struct Row {
    const char *name;
    bool effects;
  };
  // The table records that the load and the store declare memory effects and that the prefetch
  // does not.
  for (const Row &row : {Row{"tazu.blockload", true}, Row{"tazu.blockstore", true}, Row{"tazu.prefetch", false}}) {
    SCOPED_TRACE(row.name);
    std::optional<RegisteredOperationName> name = RegisteredOperationName::lookup(row.name, &context);
    // Fatal, because the lookup gives an empty optional for an unregistered name and the lines
    // below dereference it.
    ASSERT_TRUE(name.has_value());
    std::vector<std::string> attrNames;
    for (StringAttr attr : name->getAttributeNames()) attrNames.push_back(attr.getValue().str());
    // ElementsAre demands exactly this one name, so an additional inherent attribute on any of the
    // three operations would fail here.
    EXPECT_THAT(attrNames, ElementsAre("cache_control"));
    EXPECT_TRUE(name->hasInterface<BytecodeOpInterface>());
    EXPECT_EQ(name->hasInterface<MemoryEffectOpInterface>(), row.effects);
    // The interface and its trait are asked for separately, and the two answers must agree.
    EXPECT_EQ(name->hasTrait<MemoryEffectOpInterface::Trait>(), row.effects);
    EXPECT_TRUE(name->hasTrait<OpTrait::ZeroRegions>());
    EXPECT_TRUE(name->hasTrait<OpTrait::ZeroSuccessors>());
    EXPECT_TRUE(name->hasTrait<OpTrait::OpInvariants>());
  }
  // Dereferenced without a check: the loop above has already left the test if one of the three
  // names was not registered.
  auto load = *RegisteredOperationName::lookup("tazu.blockload", &context);
  EXPECT_TRUE(load.hasTrait<OpTrait::OneResult>());
  EXPECT_TRUE(load.hasTrait<OpTrait::OneTypedResult<Type>::Impl>());
  EXPECT_TRUE(load.hasTrait<OpTrait::OneOperand>());
  auto store = *RegisteredOperationName::lookup("tazu.blockstore", &context);
  EXPECT_TRUE(store.hasTrait<OpTrait::ZeroResults>());
  // The store takes a pointer and a value, so its operand count is expressed by the two-operand
  // trait and the single-operand trait must be absent.
  EXPECT_TRUE(store.hasTrait<OpTrait::NOperands<2>::Impl>());
  EXPECT_FALSE(store.hasTrait<OpTrait::OneOperand>());
  auto prefetch = *RegisteredOperationName::lookup("tazu.prefetch", &context);
  EXPECT_TRUE(prefetch.hasTrait<OpTrait::ZeroResults>());
  EXPECT_TRUE(prefetch.hasTrait<OpTrait::OneOperand>());
}

//===-- Builders, accessors, setters ---------------------------------------------===//

TEST_F(BlockOps1dTest, LoadBuildersStoreTheCacheControlOnlyWhenGiven) {
  Type i16x8 = vectorOf(8, builder.getIntegerType(16));
  // A null attribute means that no cache control is given. It must read as an empty optional, a
  // null attribute and null properties, not as Use_Default.
  BlockLoadOp plain = BlockLoadOp::create(builder, loc(), i16x8, global, LoadCacheControlAttr());
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain.getPtr(), global);
  EXPECT_EQ(plain.getRes(), plain->getResult(0));
  EXPECT_EQ(plain.getType(), i16x8);
  EXPECT_FALSE(plain.getCacheControl().has_value());
  EXPECT_FALSE(plain.getCacheControlAttr());
  // With its only property unset, the operation reports a null attribute for its properties and
  // not an empty dictionary.
  EXPECT_FALSE(plain->getPropertiesAsAttribute());
  EXPECT_EQ(verifyMessage(plain), "");

  // This builder carries the location itself, so the create call below passes none and the
  // operation must still end up with loc(). The same call also gives the result type as a range
  // instead of a single type.
  ImplicitLocOpBuilder implicit(loc(), builder);
  vorn::SmallVector<Type, 1> results = {builder.getI32Type()};
  BlockLoadOp cached = BlockLoadOp::create(implicit, TypeRange(results), generic, loadCache);
  ASSERT_TRUE(cached);
  EXPECT_EQ(cached->getLoc(), loc());
  EXPECT_EQ(cached.getType(), builder.getI32Type());
  EXPECT_EQ(cached.getCacheControl(), LoadCacheControl::L1C_L2UC_L3UC);
  EXPECT_EQ(cached.getCacheControlAttr(), loadCache);
  EXPECT_EQ(verifyMessage(cached), "");
}

TEST_F(BlockOps1dTest, StoreAndPrefetchBuilders) {
  // The pointer is operand 0 and the stored value operand 1, in the builder's argument order.
  BlockStoreOp store = BlockStoreOp::create(builder, loc(), global, word, storeCache);
  ASSERT_TRUE(store);
  EXPECT_EQ(store.getPtr(), global);
  EXPECT_EQ(store.getStoredVal(), word);
  EXPECT_EQ(store->getNumResults(), 0u);
  EXPECT_EQ(store.getCacheControl(), StoreCacheControl::L1WB_L2UC_L3WB);
  EXPECT_EQ(verifyMessage(store), "");

  // The form with a result range gets an empty one, because a store produces nothing. It must
  // build the same two operands as the short form.
  BlockStoreOp ranged = BlockStoreOp::create(builder, loc(), TypeRange(), generic, word, StoreCacheControlAttr());
  ASSERT_TRUE(ranged);
  EXPECT_EQ(ranged->getNumOperands(), 2u);
  EXPECT_FALSE(ranged.getCacheControl().has_value());
  EXPECT_EQ(verifyMessage(ranged), "");

  PrefetchOp prefetch = PrefetchOp::create(builder, loc(), generic, loadCache);
  ASSERT_TRUE(prefetch);
  EXPECT_EQ(prefetch.getPtr(), generic);
  EXPECT_EQ(prefetch.getCacheControl(), LoadCacheControl::L1C_L2UC_L3UC);
  EXPECT_EQ(verifyMessage(prefetch), "");

  PrefetchOp bare = PrefetchOp::create(builder, loc(), TypeRange(), global, LoadCacheControlAttr());
  ASSERT_TRUE(bare);
  EXPECT_FALSE(bare.getCacheControl().has_value());
  EXPECT_EQ(verifyMessage(bare), "");
}

TEST_F(BlockOps1dTest, GenericAndRecordBuilders) {
  // One list mixes an inherent attribute with a foreign one. The generic builder has to move
  // cache_control into the properties and leave note among the discardable attributes, so that
  // neither appears in both places.
  const std::vector<NamedAttribute> attrs = {named("cache_control", loadCache),
                                             named("note", builder.getI32IntegerAttr(3))};
  BlockLoadOp load = BlockLoadOp::create(builder, loc(), TypeRange(builder.getI32Type()), ValueRange(global),
                                         vorn::ArrayRef<NamedAttribute>(attrs));
  ASSERT_TRUE(load);
  EXPECT_EQ(load.getCacheControlAttr(), loadCache);
  EXPECT_EQ(load->getDiscardableAttrDictionary().get("note"), builder.getI32IntegerAttr(3));
  EXPECT_FALSE(load->getDiscardableAttrDictionary().get("cache_control"));

  // The record form takes the properties ready-made, without going through named attributes.
  BlockStoreOp::Properties record;
  record.cache_control = storeCache;
  Value operands[] = {global, word};
  BlockStoreOp store = BlockStoreOp::create(builder, loc(), TypeRange(), ValueRange(operands), record);
  ASSERT_TRUE(store);
  // Clearing the caller's record after the build shows that the operation holds its own copy: the
  // store must still return storeCache.
  record.cache_control = StoreCacheControlAttr();
  EXPECT_EQ(store.getCacheControlAttr(), storeCache);

  // With neither attributes nor a record, the property starts out unset.
  PrefetchOp prefetch = PrefetchOp::create(builder, loc(), TypeRange(), ValueRange(global));
  ASSERT_TRUE(prefetch);
  EXPECT_FALSE(prefetch.getCacheControlAttr());
}

TEST_F(BlockOps1dTest, GenericBuilderStopsOnACacheControlOfTheOtherKind) {
  const std::vector<NamedAttribute> attrs = {named("cache_control", loadCache)};
  Value operands[] = {global, word};
  EXPECT_DEATH(
      BlockStoreOp::create(builder, loc(), TypeRange(), ValueRange(operands), vorn::ArrayRef<NamedAttribute>(attrs)),
      "Property conversion failed.");
}

TEST_F(BlockOps1dTest, SettersStoreAndClearTheCacheControl) {
  BlockLoadOp load = BlockLoadOp::create(builder, loc(), builder.getI32Type(), global, LoadCacheControlAttr());
  // The setter takes the enumeration value and makes the attribute itself, so the result must
  // equal the one obtained through get. Passing nullopt clears the property.
  load.setCacheControl(LoadCacheControl::IR);
  EXPECT_EQ(load.getCacheControl(), LoadCacheControl::IR);
  EXPECT_EQ(load.getCacheControlAttr(), LoadCacheControlAttr::get(&context, LoadCacheControl::IR));
  load.setCacheControl(std::nullopt);
  EXPECT_FALSE(load.getCacheControlAttr());

  BlockStoreOp store = BlockStoreOp::create(builder, loc(), global, word, StoreCacheControlAttr());
  // USE_DEFAULT has the value 0 and still counts as set. Only nullopt makes has_value false, so
  // the setter may not treat 0 as absent.
  store.setCacheControl(StoreCacheControl::USE_DEFAULT);
  EXPECT_EQ(store.getCacheControl(), StoreCacheControl::USE_DEFAULT);
  store.setCacheControl(std::nullopt);
  EXPECT_FALSE(store.getCacheControl().has_value());

  // Goes the other way round from the load above: starts with a setting, clears it, then sets a
  // different one.
  PrefetchOp prefetch = PrefetchOp::create(builder, loc(), global, loadCache);
  prefetch.setCacheControl(std::nullopt);
  EXPECT_FALSE(prefetch.getCacheControlAttr());
  prefetch.setCacheControl(LoadCacheControl::L1S_L2C_L3C);
  EXPECT_EQ(prefetch.getCacheControl(), LoadCacheControl::L1S_L2C_L3C);
}

//===-- Effects ---------------------------------------------------------------===//

TEST_F(BlockOps1dTest, LoadReadsAndStoreWritesThroughThePointer) {
  // The effect is held as a pointer to the object that get() returns, so a read and a write can
  // share one table.
  struct Row {
    Operation *op;
    MemoryEffects::Effect *effect;
  };
  BlockLoadOp load = BlockLoadOp::create(builder, loc(), builder.getI32Type(), global, LoadCacheControlAttr());
  BlockStoreOp store = BlockStoreOp::create(builder, loc(), generic, word, StoreCacheControlAttr());
  for (const Row &row : {Row{load, MemoryEffects::Read::get()}, Row{store, MemoryEffects::Write::get()}}) {
    // Names the operation in failure messages, since the check itself sits in a shared helper.
    SCOPED_TRACE(row.op->getName().getStringRef().str());
    expectOneEffectOnPointer(row.op, row.effect);
  }

  PrefetchOp prefetch = PrefetchOp::create(builder, loc(), global, loadCache);
  // Building the interface from an operation that does not implement it gives a null handle, which
  // tests as false.
  EXPECT_FALSE(MemoryEffectOpInterface(prefetch.getOperation()));
}

//===-- The vector-length rule ---------------------------------------------------===//

// The same rule on the load's result and on the store's value.
TEST_F(BlockOps1dTest, VectorLengthRule) {
  struct Row {
    unsigned width;
    int64_t length; // 0: a plain integer
    std::string message;
  };
  const int64_t k2To32 = int64_t(1) << 32;
  const std::vector<Row> rows = {
      {8, 0, ""},
      {16, 0, ""},
      {32, 0, ""},
      {64, 0, ""},
      {8, 2, ""},
      {8, 4, ""},
      {8, 8, ""},
      {8, 16, ""},
      {16, 2, ""},
      {16, 4, ""},
      {16, 8, ""},
      {32, 8, ""},
      {64, 2, ""},
      {64, 8, ""},
      {8, 1, kByteLength},
      {8, 3, kByteLength},
      {8, 32, kByteLength},
      {16, 1, kWideLength},
      {32, 1, kWideLength},
      {16, 16, kWideLength},
      {32, 6, kWideLength},
      {64, 16, kWideLength},
      // The whole count: these wrap to allowed lengths in 32 bits.
      {8, k2To32 + 2, kByteLength},
      {8, k2To32 + 16, kByteLength},
      {32, k2To32 + 4, kWideLength},
      {64, 2 * k2To32 + 8, kWideLength},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(std::to_string(row.width) + " x " + std::to_string(row.length));
    Type element = builder.getIntegerType(row.width);
    Type type = row.length ? vectorOf(row.length, element) : element;
    BlockLoadOp load = BlockLoadOp::create(builder, loc(), type, global, LoadCacheControlAttr());
    BlockStoreOp store = BlockStoreOp::create(builder, loc(), global, load.getRes(), StoreCacheControlAttr());
    EXPECT_EQ(verifyMessage(load), row.message.empty() ? "" : "'tazu.blockload' op " + row.message);
    EXPECT_EQ(verifyMessage(store), row.message.empty() ? "" : "'tazu.blockstore' op " + row.message);
    // The class's verifyInvariants() runs the same rule after the invariants.
    messages.clear();
    EXPECT_EQ(succeeded(load.verifyInvariants()), row.message.empty());
    store->erase();
    load->erase();
  }
}

// Float elements fail the type constraint; the length rule never runs.
TEST_F(BlockOps1dTest, FloatElementsFailTheConstraintFirst) {
  // 32 half-precision floats break both rules, since the element is no integer and 32 is no
  // allowed length. Only the constraint's message may appear, so the order of the checks is
  // visible.
  Type f16x32 = vectorOf(32, builder.getF16Type());
  BlockLoadOp load = BlockLoadOp::create(builder, loc(), f16x32, global, LoadCacheControlAttr());
  EXPECT_EQ(verifyMessage(load),
            std::string("'tazu.blockload' op result #0 must be ") + kIntOrVector + ", but got vector<32xf16>");
  // The same type arrives at the store as operand 1, because the pointer takes position 0.
  BlockStoreOp store = BlockStoreOp::create(builder, loc(), global, load.getRes(), StoreCacheControlAttr());
  EXPECT_EQ(verifyMessage(store),
            std::string("'tazu.blockstore' op operand #1 must be ") + kIntOrVector + ", but got vector<32xf16>");
}

// Ill-formed operations from the generic builder reach the trait checks, and
// the class's own verifier does not crash on them.
TEST_F(BlockOps1dTest, MissingValuesAreTraitFailures) {
  // The generic builder takes the result types and operands as ranges and does not check their
  // number, so a load without a result can be built.
  BlockLoadOp load = BlockLoadOp::create(builder, loc(), TypeRange(), ValueRange(global));
  EXPECT_EQ(verifyMessage(load), "'tazu.blockload' op requires one result");
  // Called directly, verify() runs without the trait checks that would have guaranteed a result.
  // It has to notice that there is none and succeed instead of reading result 0; the missing
  // result was already reported above.
  EXPECT_TRUE(succeeded(load.verify()));
  // The only operand is the pointer, so the value whose length the rule inspects is missing here.
  BlockStoreOp store = BlockStoreOp::create(builder, loc(), TypeRange(), ValueRange(global));
  EXPECT_EQ(verifyMessage(store), "'tazu.blockstore' op expected 2 operands, but found 1");
  EXPECT_TRUE(succeeded(store.verify()));
}

//===-- The prefetch's pointer rule ----------------------------------------------===//

TEST_F(BlockOps1dTest, PrefetchTakesGlobalAndGenericPointersOnly) {
  // Each function argument gives the prefetch a value of one type.
  vorn::SmallVector<Type, 8> types;
  for (unsigned space = 0; space <= 5; ++space) types.push_back(pointer(space));
  types.push_back(builder.getI32Type());
  OpBuilder top = OpBuilder::atBlockEnd(module.get().getBody());
  FuncOp func = FuncOp::create(top, loc(), "spaces", builder.getFunctionType(types, {}));
  builder.setInsertionPointToEnd(func.getBody());
  const std::string prefix =
      "'tazu.prefetch' op operand #0 must be VORN pointer in address space 1 or VORN pointer in address space 4, "
      "but got ";
  const std::vector<std::string> expected = {prefix + "!vorn.ptr",    "", prefix + "!vorn.ptr<2>",
                                             prefix + "!vorn.ptr<3>", "", prefix + "!vorn.ptr<5>",
                                             prefix + "i32"};
  for (unsigned i = 0; i < types.size(); ++i) {
    SCOPED_TRACE(i);
    PrefetchOp op = PrefetchOp::create(builder, loc(), func.getBody()->getArgument(i), LoadCacheControlAttr());
    EXPECT_EQ(verifyMessage(op), expected[i]);
  }
}

//===-- Adaptors --------------------------------------------------------------===//

TEST_F(BlockOps1dTest, AdaptorsReadTheRecord) {
  BlockLoadOp load = BlockLoadOp::create(builder, loc(), builder.getI32Type(), global, loadCache);
  // An adaptor made from an operation takes both the operands and the property record from it.
  BlockLoadOpAdaptor adaptor(load);
  EXPECT_EQ(adaptor.getCacheControl(), LoadCacheControl::L1C_L2UC_L3UC);
  EXPECT_EQ(adaptor.getODSOperands(0).front(), global);
  EXPECT_TRUE(succeeded(adaptor.verify(loc())));
  // The base class gives access to the attributes without any operand range.
  BlockLoadOpGenericAdaptorBase base(load);
  EXPECT_EQ(base.getCacheControlAttr(), loadCache);

  // Nothing is required, so an empty record verifies too.
  Value operands[] = {global, word};
  // This adaptor is put together from loose parts with no operation behind it, which is how
  // operands and properties can be checked before an operation exists.
  BlockStoreOpAdaptor store(ValueRange(operands), DictionaryAttr::get(&context), BlockStoreOp::Properties{});
  EXPECT_FALSE(store.getCacheControl().has_value());
  // The pair holds the start and the length of an operand group: group 1, the stored value, begins
  // at operand 1 and has one element.
  EXPECT_EQ(store.getODSOperandIndexAndLength(1), std::make_pair(1u, 1u));
  EXPECT_TRUE(succeeded(store.verify(loc())));

  // Here the record is filled in directly with the load setting, which the accessor must hand back
  // unchanged.
  PrefetchOpAdaptor prefetch(ValueRange(global), DictionaryAttr::get(&context), PrefetchOp::Properties{loadCache});
  EXPECT_EQ(prefetch.getCacheControlAttr(), loadCache);
  EXPECT_TRUE(succeeded(prefetch.verify(loc())));
}

//===-- Property functions ------------------------------------------------------===//

TEST_F(BlockOps1dTest, StrictConversionOfEveryOperation) {
  // Conversion errors go through this callable, which reports at the test's location.
  auto emit = [this] { return emitError(loc()); };
  struct Row {
    Attribute dict;
    std::string message;
  };
  // The strict form refuses three things, each with its own message: an unknown key, a value of
  // the wrong kind, and an attribute that is no dictionary. The row with the key other also holds
  // a valid cache_control, so it is refused for the extra key alone. An empty dictionary is fine,
  // because the property is optional.
  const std::vector<Row> rows = {
      {builder.getDictionaryAttr({}), ""},
      {builder.getDictionaryAttr({named("cache_control", loadCache)}), ""},
      {builder.getDictionaryAttr({named("cache_control", loadCache), named("other", loadCache)}),
       "unknown key 'other' when parsing properties dictionary"},
      {builder.getDictionaryAttr({named("cache_control", storeCache)}),
       "Invalid attribute `cache_control` in property conversion: #tazu.store_cache_control<L1wb_L2uc_L3wb>"},
      {loadCache, "expected DictionaryAttr to set properties"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.message);
    // The load and the prefetch share the load cache-control kind.
    for (bool prefetch : {false, true}) {
      // Both operations report into the same list, so it is emptied before each conversion;
      // otherwise the prefetch would be judged with the load's message still in it.
      messages.clear();
      // One record type fits both calls, as the load and the prefetch take their properties from
      // the same shared definition.
      LoadCacheControlFacts::Properties record;
      LogicalResult result = prefetch ? PrefetchOp::setPropertiesFromParsedAttr(record, row.dict, emit)
                                      : BlockLoadOp::setPropertiesFromParsedAttr(record, row.dict, emit);
      EXPECT_EQ(succeeded(result), row.message.empty());
      if (row.message.empty()) EXPECT_TRUE(messages.empty());
      else EXPECT_THAT(messages, ElementsAre(row.message));
    }
  }
  // The store's own kind.
  BlockStoreOp::Properties record;
  // The attribute that the load and the prefetch refused above is the right kind here, so the
  // store must accept it under the same key.
  EXPECT_TRUE(succeeded(BlockStoreOp::setPropertiesFromParsedAttr(
      record, builder.getDictionaryAttr({named("cache_control", storeCache)}), emit)));
  EXPECT_EQ(record.cache_control, storeCache);
}

TEST_F(BlockOps1dTest, LenientConversionInherentAttributesAndHash) {
  auto emit = [this] { return emitError(loc()); };
  PrefetchOp::Properties record;
  EXPECT_FALSE(PrefetchOp::getPropertiesAsAttr(&context, record));
  // Lenient: extra keys are dropped, a missing key leaves the field.
  EXPECT_TRUE(succeeded(
      PrefetchOp::setPropertiesFromAttr(record, builder.getDictionaryAttr({named("other", storeCache)}), emit)));
  EXPECT_FALSE(record.cache_control);
  EXPECT_TRUE(succeeded(PrefetchOp::setPropertiesFromAttr(
      record, builder.getDictionaryAttr({named("cache_control", loadCache), named("other", storeCache)}), emit)));
  EXPECT_EQ(record.cache_control, loadCache);
  auto dict = vorn::dyn_cast<DictionaryAttr>(PrefetchOp::getPropertiesAsAttr(&context, record));
  ASSERT_TRUE(dict);
  EXPECT_EQ(dict.size(), 1u);
  EXPECT_EQ(dict.get("cache_control"), loadCache);

  EXPECT_EQ(PrefetchOp::getInherentAttr(&context, record, "cache_control"), std::optional<Attribute>(loadCache));
  EXPECT_FALSE(PrefetchOp::getInherentAttr(&context, record, "ptr").has_value());
  PrefetchOp::Properties copy = record;
  EXPECT_EQ(PrefetchOp::computePropertiesHash(copy), PrefetchOp::computePropertiesHash(record));
  PrefetchOp::setInherentAttr(record, "cache_control", storeCache);
  EXPECT_FALSE(record.cache_control);
  EXPECT_NE(PrefetchOp::computePropertiesHash(copy), PrefetchOp::computePropertiesHash(record));

  // The attribute-dictionary check of the parsers.
  NamedAttrList attrs;
  attrs.append(builder.getStringAttr("cache_control"), storeCache);
  messages.clear();
  EXPECT_TRUE(failed(
      PrefetchOp::verifyInherentAttrs(*RegisteredOperationName::lookup("tazu.prefetch", &context), attrs, emit)));
  EXPECT_THAT(messages, ElementsAre("attribute 'cache_control' failed to satisfy constraint: Describe the cache "
                                    "settings for load operators"));
}

//===-- Bytecode of the properties ------------------------------------------------===//

TEST_F(BlockOps1dTest, PropertiesAreOneOptionalReference) {
  // One operation with the property unset and one with it set, to show that both write the same
  // number of entries.
  BlockLoadOp load = BlockLoadOp::create(builder, loc(), builder.getI32Type(), global, LoadCacheControlAttr());
  BlockStoreOp store = BlockStoreOp::create(builder, loc(), global, word, storeCache);
  for (Operation *op : {load.getOperation(), store.getOperation()}) {
    RecordingWriter writer;
    BytecodeOpInterface(op).writeProperties(writer);
    // Exactly one entry is allowed per operation. An unset property is still written, as a null
    // attribute, so a reader can always take one reference without first asking whether it is
    // there. value() works for the load too, because the name is known even while the attribute is
    // null.
    EXPECT_THAT(writer.entries,
                ElementsAre(RecordingWriter::Entry{true, op->getInherentAttr("cache_control").value()}));
  }

  struct Row {
    Attribute ref;
    std::string message;
  };
  // The three references cover absent, right kind and wrong kind. The store setting must be
  // refused, since the load reads its property as a load setting.
  for (const Row &row : {Row{Attribute(), ""}, Row{loadCache, ""},
                         Row{storeCache, "expected omta::tazu::LoadCacheControlAttr, but got: "
                                         "#tazu.store_cache_control<L1wb_L2uc_L3wb>"}}) {
    SCOPED_TRACE(row.message);
    messages.clear();
    // The reader hands out the row's single reference in place of real bytecode, so readProperties
    // can be tested alone.
    ScriptedReader reader(&context, {row.ref});
    // Properties are read into an operation state, before the operation itself exists.
    OperationState state(loc(), "tazu.blockload");
    EXPECT_EQ(succeeded(BlockLoadOp::readProperties(reader, state)), row.message.empty());
    // On success the record in the state must hold the very reference that was read, which for the
    // first row is null.
    if (row.message.empty()) EXPECT_EQ(state.getOrAddProperties<BlockLoadOp::Properties>().cache_control, row.ref);
    else EXPECT_THAT(messages, ElementsAre(row.message));
  }
}

// Operations built through the API survive a bytecode round trip, set or not.
TEST_F(BlockOps1dTest, BytecodeRoundTripOfBuiltOperations) {
  // Sixteen 8-bit integers are the longest vector the length rule permits, and the result is also
  // the value of the first store. The five operations cover each kind with and without a setting,
  // apart from the load.
  BlockLoadOp load = BlockLoadOp::create(builder, loc(), vectorOf(16, builder.getI8Type()), global, loadCache);
  BlockStoreOp::create(builder, loc(), generic, load.getRes(), StoreCacheControlAttr());
  BlockStoreOp::create(builder, loc(), global, word, storeCache);
  PrefetchOp::create(builder, loc(), global, LoadCacheControlAttr());
  // Built with one setting and changed at once, so the bytecode has to carry the value from the
  // setter and not the one given to the builder.
  PrefetchOp::create(builder, loc(), generic, loadCache).setCacheControl(LoadCacheControl::L1UC_L2C_L3C);
  // Verified first and fatally, so that a failure after this point comes from the round trip and
  // not from an ill-formed module.
  ASSERT_EQ(verifyMessage(module.get()), "");

  std::string before = printedAfterBytecodeRoundTrip();
  // Only the last prefetch fits this text: %arg1 is the generic pointer, the function's second
  // argument, and the setting is the one stored by the setter.
  EXPECT_NE(before.find("tazu.prefetch %arg1 <{cache_control = #tazu.load_cache_control<L1uc_L2c_L3c>}>"),
            std::string::npos);
}

} // namespace
