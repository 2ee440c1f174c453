// SPDX-License-Identifier: Apache-2.0
// The dialect's registration and dispatch, and the uniquing, getters and
// printed forms of its attributes built through the C++ API.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "omta/Dialect/GPU/TargetAttrInterface.h"
#include "omta/Dialect/VORN/VORNDialect.h"
#include "omta/IR/Diagnostics.h"
#include "omta/Parser/Parser.h"
#include "tazu/TazuAttrs.h"
#include "tazu/TazuDialect.h"
#include "tazu/TazuTargetAttr.h"

using namespace omta;
using namespace omta::tazu;
using ::testing::ElementsAre;

namespace {

// Checks the Tazu dialect through a context, from loading to the text of its attributes. The
// fixture loads the dialect in its constructor, so its tests can build and parse attributes at
// once, while the loading tests make a bare context of their own because the order of loading is
// what they look at. Attributes are compared by identity in their context, so both sides of a
// comparison come from the same one. Printing and parsing are checked against each other, and
// failed parses through the diagnostics they leave.
class TazuAttrsTest : public ::testing::Test {
protected:
  TazuAttrsTest() { context.getOrLoadDialect<TazuDialect>(); }
  OMTAContext context;
};

TEST_F(TazuAttrsTest, RegistersEveryAttributeAndThePromise) {
  for (const char *name : {"tazu.load_cache_control", "tazu.store_cache_control", "tazu.mem_scope", "tazu.addr_space",
                           "tazu.mma_shape", "tazu.mma_types", "tazu.src_etype", "tazu.dst_etype", "tazu.ext_src_etype",
                           "tazu.ext_dst_etype", "tazu.target"})
    EXPECT_TRUE(context.isRegisteredAttributeName(name)) << name;
  // The fixture asked for Tazu only, so finding "vorn" here shows that loading Tazu loads it too.
  EXPECT_NE(context.getLoadedDialect("vorn"), nullptr);
  auto *dialect = context.getLoadedDialect<TazuDialect>();
  ASSERT_NE(dialect, nullptr);
  // Asking by name for a dialect that is already loaded gives back the same object, not a second
  // one.
  EXPECT_EQ(context.getOrLoadDialect("tazu"), dialect);
  EXPECT_TRUE(dialect->hasPromisedInterface(TypeID::get<TazuTargetAttr>(), gpu::TargetAttrInterface::getInterfaceID()));
  // The promise is made for one attribute class, not for the dialect as a whole: the shape
  // attribute has none.
  EXPECT_FALSE(dialect->hasPromisedInterface(TypeID::get<MMAShapeAttr>(), gpu::TargetAttrInterface::getInterfaceID()));
}

// A stand-in for the VORN dialect that loads Tazu from its constructor: Tazu
// must not ask for "vorn" again while it is being loaded.
class LoadsTazuWhileLoading : public Dialect {
public:
  explicit LoadsTazuWhileLoading(OMTAContext *context)
      : Dialect("vorn", context, TypeID::get<LoadsTazuWhileLoading>()) {
    // Runs while the outer request for "vorn" is still inside this constructor, so Tazu is built
    // before that request has returned its dialect.
    context->getOrLoadDialect<TazuDialect>();
  }
};

TEST(TazuDialectLoadingTest, DoesNotAskForVornWhileItLoads) {
  OMTAContext context;
  Dialect *vorn = context.getOrLoadDialect("vorn", TypeID::get<LoadsTazuWhileLoading>(), [](OMTAContext *c) {
    return std::unique_ptr<Dialect>(new LoadsTazuWhileLoading(c));
  });
  EXPECT_EQ(context.getLoadedDialect("vorn"), vorn);
  EXPECT_NE(context.getLoadedDialect("tazu"), nullptr);
}

TEST(TazuDialectLoadingTest, ReusesALoadedVorn) {
  OMTAContext context;
  // VORN is loaded first here, the reverse of the fixture, where Tazu brings it in.
  Dialect *vorn = context.getOrLoadDialect<VORN::VORNDialect>();
  // Registering makes the name "tazu" known to the context; the lookup by name on the next line
  // does the loading.
  context.registerDialect<TazuDialect>();
  ASSERT_NE(context.getOrLoadDialect("tazu"), nullptr);
  EXPECT_EQ(context.getLoadedDialect("vorn"), vorn);
  EXPECT_EQ(context.getLoadedDialects().size(), 3u); // builtin, tazu, vorn
}

// The interface is only promised: asking the target for it is the host's
// fatal error naming the dialect and the attribute.
// The dialect promises the interface; until an implementation is attached
// the attribute is no instance of it, and asking says so.
TEST(TazuDialectLoadingTest, PromisedInterfaceIsNotImplementedHere) {
  OMTAContext context;
  auto *dialect = context.getOrLoadDialect<TazuDialect>();
  EXPECT_TRUE(dialect->hasPromisedInterface(TypeID::get<TazuTargetAttr>(), gpu::TargetAttrInterface::getInterfaceID()));
  // `isa` answers false for an interface that is promised but not attached, so code can test for
  // it without an error.
  EXPECT_FALSE(vorn::isa<gpu::TargetAttrInterface>(TazuTargetAttr::get(&context)));
}

TEST_F(TazuAttrsTest, UniquingIsPerClassAndValue) {
  EXPECT_EQ(MemScopeAttr::get(&context, MemScope::DEVICE), MemScopeAttr::get(&context, MemScope::DEVICE));
  EXPECT_NE(MemScopeAttr::get(&context, MemScope::DEVICE), MemScopeAttr::get(&context, MemScope::SYSTEM));
  // The same integer in two classes is two attributes.
  Attribute load = LoadCacheControlAttr::get(&context, LoadCacheControl::L1C_L2C_L3C);
  // Both enumerators have the value 8, so only the attribute class can tell the two apart. The
  // pair of `BF8` attributes below does the same with 18.
  Attribute store = StoreCacheControlAttr::get(&context, StoreCacheControl::L1WT_L2WB_L3WB);
  EXPECT_NE(load, store);
  EXPECT_TRUE(vorn::isa<LoadCacheControlAttr>(load));
  EXPECT_FALSE(vorn::isa<StoreCacheControlAttr>(load));
  EXPECT_NE(Attribute(ExtfSrcElemTypeAttr::get(&context, ExtfSrcElemTypes::BF8)),
            Attribute(TruncfDstElemTypeAttr::get(&context, TruncfDstElemTypes::BF8)));

  EXPECT_EQ(MMAShapeAttr::get(&context, 8, 16, 16), MMAShapeAttr::get(&context, 8, 16, 16));
  // The same three numbers with m and n swapped: the position of a number is part of the identity.
  EXPECT_NE(MMAShapeAttr::get(&context, 8, 16, 16), MMAShapeAttr::get(&context, 16, 8, 16));
  // Varies only c, with d, a and b fixed, so the comparisons below show that c takes part in
  // uniquing. `ElemType(0)` stands for an absent c.
  auto types = [&](ElemType c) { return MMATypesAttr::get(&context, ElemType::F32, ElemType::F16, ElemType::F16, c); };
  EXPECT_EQ(types(ElemType::F32), types(ElemType::F32));
  EXPECT_NE(types(ElemType(0)), types(ElemType::F32));
  // Swaps d and a and leaves c absent on both sides, so the difference can come only from their
  // places.
  EXPECT_NE(MMATypesAttr::get(&context, ElemType::F16, ElemType::F32, ElemType::F16, ElemType(0)), types(ElemType(0)));
}

TEST_F(TazuAttrsTest, Getters) {
  EXPECT_EQ(AddrSpaceAttr::get(&context, AddrSpace::SHARED).getValue(), AddrSpace::SHARED);
  EXPECT_EQ(TruncfSrcElemTypeAttr::get(&context, TruncfSrcElemTypes::BF16).getEtype(), TruncfSrcElemTypes::BF16);
  // `get` takes a negative number, zero and the largest 32-bit signed integer unchanged; it does
  // not check that a shape makes sense.
  MMAShapeAttr shape = MMAShapeAttr::get(&context, -1, 0, 2147483647);
  EXPECT_EQ(shape.getM(), -1);
  EXPECT_EQ(shape.getN(), 0);
  EXPECT_EQ(shape.getK(), 2147483647);
  MMATypesAttr types = MMATypesAttr::get(&context, ElemType::S32, ElemType::S8, ElemType::U8, ElemType(0));
  EXPECT_EQ(types.getD(), ElemType::S32);
  EXPECT_EQ(types.getA(), ElemType::S8);
  EXPECT_EQ(types.getB(), ElemType::U8);
  // Zero is no case of `ElemType`, which is why it can mark an absent c; `hasC` is false for it.
  EXPECT_EQ(static_cast<unsigned>(types.getC()), 0u);
  EXPECT_FALSE(types.hasC());
}

TEST_F(TazuAttrsTest, PrintedForms) {
  struct Case {
    Attribute attr;
    const char *text;
  };
  // Two forms are easy to miss. The `src_etype` and `dst_etype` kinds print a key and a keyword
  // after the mnemonic, without angle brackets, and `mma_types` leaves out `c = ` altogether when
  // c is 0. The negative n shows that the sign is kept in print and read back.
  const Case cases[] = {
      {LoadCacheControlAttr::get(&context, LoadCacheControl::IR), "#tazu.load_cache_control<ir>"},
      {StoreCacheControlAttr::get(&context, StoreCacheControl::L1WB_L2UC_L3WB),
       "#tazu.store_cache_control<L1wb_L2uc_L3wb>"},
      {MemScopeAttr::get(&context, MemScope::WORKGROUP), "#tazu.mem_scope<workgroup>"},
      {AddrSpaceAttr::get(&context, AddrSpace::GLOBAL), "#tazu.addr_space<global>"},
      {MMAShapeAttr::get(&context, 8, -16, 16), "#tazu.mma_shape<m = 8, n = -16, k = 16>"},
      {MMATypesAttr::get(&context, ElemType::F32, ElemType::F16, ElemType::F16, ElemType::F32),
       "#tazu.mma_types<d = f32, a = f16, b = f16, c = f32>"},
      {MMATypesAttr::get(&context, ElemType::S32, ElemType::S8, ElemType::S8, ElemType(0)),
       "#tazu.mma_types<d = s32, a = s8, b = s8>"},
      {TruncfSrcElemTypeAttr::get(&context, TruncfSrcElemTypes::BF16), "#tazu.src_etype src_etype = bf16"},
      {TruncfDstElemTypeAttr::get(&context, TruncfDstElemTypes::E2M1), "#tazu.dst_etype dst_etype = e2m1"},
      {ExtfSrcElemTypeAttr::get(&context, ExtfSrcElemTypes::F8), "#tazu.ext_src_etype src_etype = f8"},
      {ExtfDstElemTypeAttr::get(&context, ExtfDstElemTypes::F16), "#tazu.ext_dst_etype dst_etype = f16"},
      {TazuTargetAttr::get(&context), "#tazu.target"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(c.attr.str(), c.text);
    // Everything printed reads back as the same attribute (a value that is
    // no case prints as no reader accepts: see NotACaseTest.cpp).
    EXPECT_EQ(parseAttribute(c.text, &context), c.attr) << c.text;
  }
}

// The dispatch's own diagnostics: an unknown mnemonic (matched
// case-sensitively) is reported where the mnemonic starts.
TEST_F(TazuAttrsTest, UnknownMnemonic) {
  // The first name has one letter too many, and the other two differ from real mnemonics only in
  // case. The last has no parameter list either.
  for (const char *text : {"#tazu.mem_scopes<device>", "#tazu.MEM_SCOPE<device>", "#tazu.Target"}) {
    DiagnosticCollector diagnostics(&context);
    EXPECT_FALSE(parseAttribute(text, &context)) << text;
    // "#tazu." is six characters long, so the mnemonic starts at index 6, which is column 7 when
    // counted from 1.
    vorn::StringRef mnemonic = vorn::StringRef(text).drop_front(6);
    // Without a '<', as in "#tazu.Target", `find` returns the "not found" position, which is past
    // the end, and the whole rest is taken.
    mnemonic = mnemonic.take_front(mnemonic.find('<'));
    // An assertion rather than an expectation, as the lines below index the first diagnostic.
    ASSERT_EQ(diagnostics.getDiagnostics().size(), 1u) << text;
    EXPECT_EQ(diagnostics.getMessages()[0], "unknown attribute `" + mnemonic.str() + "` in dialect `tazu`");
    auto loc = diagnostics.getDiagnostics()[0].loc.dyn_cast<FileLineColLoc>();
    ASSERT_TRUE(loc);
    EXPECT_EQ(loc.getColumn(), 7u) << text;
  }
}

TEST_F(TazuAttrsTest, CodeCompletionOffersTheMnemonicsInTableOrder) {
  vorn::StringRef text = "#tazu.";
  // The completion point is one past the last character, just after the dot, where a mnemonic
  // would begin. The location points into `text`, so it has to be the same buffer that is parsed.
  CodeCompleteContext completion(SMLoc{text.data() + text.size()});
  ParserConfig config;
  config.codeComplete = &completion;
  DiagnosticCollector diagnostics(&context);
  // Completion does not turn the parse into a success: it still returns a null attribute and
  // reports the empty mnemonic, as the last check shows.
  EXPECT_FALSE(parseAttribute(text, &context, config));
  // `ElementsAre` compares the order and the length too, so a mnemonic that is added or moved in
  // the table must be added or moved here.
  EXPECT_THAT(completion.getCompletions(),
              ElementsAre("load_cache_control", "store_cache_control", "mem_scope", "addr_space", "mma_shape",
                          "mma_types", "src_etype", "dst_etype", "ext_src_etype", "ext_dst_etype", "target"));
  EXPECT_THAT(diagnostics.getMessages(), ElementsAre("unknown attribute `` in dialect `tazu`"));
}

} // namespace
