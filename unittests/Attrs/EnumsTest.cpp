// SPDX-License-Identifier: Apache-2.0
// The enumeration conversions and the integer-attribute views.
#include <gtest/gtest.h>

#include "omta/IR/BuiltinAttributes.h"
#include "tazu/TazuDialect.h"
#include "tazu/TazuEnums.h"

using namespace omta;
using namespace omta::tazu;

namespace {

// Every case of E survives keyword and integer round trips, and the keyword
// and the value are those of the table.
template <typename E> void expectRoundTrips(std::initializer_list<std::pair<unsigned, const char *>> expected) {
  // Comparing the sizes first does two things: a case added to the table but not listed here
  // fails, and the indexing below cannot run past the table. The assertion leaves only this
  // helper, so the calls for the other enumerations still run.
  ASSERT_EQ(EnumTable<E>::cases.size(), expected.size());
  size_t i = 0;
  for (auto [value, keyword] : expected) {
    // The index moves in step with `expected`, so the order of the table is checked as well, not
    // just its contents.
    const EnumCase<E> &c = EnumTable<E>::cases[i++];
    EXPECT_EQ(static_cast<unsigned>(c.value), value) << keyword;
    EXPECT_EQ(stringifyEnum(c.value), vorn::StringRef(keyword));
    EXPECT_EQ(symbolizeEnum<E>(vorn::StringRef(keyword)), c.value) << keyword;
    // The cast picks the integer overload of `symbolizeEnum`; the line before picks the keyword
    // one. Both return an optional, and an empty one is unequal to any case, so a failed lookup
    // fails here without being dereferenced.
    EXPECT_EQ(symbolizeEnum<E>(uint32_t(value)), c.value) << keyword;
  }
}

TEST(EnumsTest, TablesRoundTrip) {
  expectRoundTrips<AddrSpace>({{0, "private"}, {1, "global"}, {2, "constant"}, {3, "shared"}, {4, "generic"}});
  expectRoundTrips<MemScope>(
      {{0, "lane"}, {1, "subgroup"}, {2, "workgroup"}, {3, "cluster"}, {4, "device"}, {5, "system"}});
  // Values 1 to 12 follow a pattern: 1, plus 4 for each step of L1 (uc, c, s), plus 2 if L2 is
  // cached, plus 1 if L3 is. `L1c_L2uc_L3c` is 1 + 4 + 0 + 1 = 6. `Use_Default` and `ir` stand
  // outside it.
  expectRoundTrips<LoadCacheControl>({{0, "Use_Default"},
                                      {1, "L1uc_L2uc_L3uc"},
                                      {2, "L1uc_L2uc_L3c"},
                                      {3, "L1uc_L2c_L3uc"},
                                      {4, "L1uc_L2c_L3c"},
                                      {5, "L1c_L2uc_L3uc"},
                                      {6, "L1c_L2uc_L3c"},
                                      {7, "L1c_L2c_L3uc"},
                                      {8, "L1c_L2c_L3c"},
                                      {9, "L1s_L2uc_L3uc"},
                                      {10, "L1s_L2uc_L3c"},
                                      {11, "L1s_L2c_L3uc"},
                                      {12, "L1s_L2c_L3c"},
                                      {13, "ir"}});
  // Values 1 to 12 follow the load pattern with wt as the middle step of L1 and wb for a cached L2
  // or L3: `L1wt_L2wb_L3uc` is 1 + 4 + 2 + 0 = 7. The last three do not: 14 has wb at L2 and 15
  // has it at L3, the other way round from what the pattern gives, and there is no case with wb at
  // all three levels. Do not compute these values.
  expectRoundTrips<StoreCacheControl>({{0, "Use_Default"},
                                       {1, "L1uc_L2uc_L3uc"},
                                       {2, "L1uc_L2uc_L3wb"},
                                       {3, "L1uc_L2wb_L3uc"},
                                       {4, "L1uc_L2wb_L3wb"},
                                       {5, "L1wt_L2uc_L3uc"},
                                       {6, "L1wt_L2uc_L3wb"},
                                       {7, "L1wt_L2wb_L3uc"},
                                       {8, "L1wt_L2wb_L3wb"},
                                       {9, "L1s_L2uc_L3uc"},
                                       {10, "L1s_L2uc_L3wb"},
                                       {11, "L1s_L2wb_L3uc"},
                                       {12, "L1s_L2wb_L3wb"},
                                       {13, "L1wb_L2uc_L3uc"},
                                       {14, "L1wb_L2wb_L3uc"},
                                       {15, "L1wb_L2uc_L3wb"}});
  // The numbering starts at 8, which leaves 0 free to mean "no type".
  expectRoundTrips<ElemType>({{8, "bf16"},
                              {9, "f16"},
                              {10, "s8"},
                              {11, "u8"},
                              {12, "s4"},
                              {13, "u4"},
                              {14, "tf32"},
                              {15, "f32"},
                              {16, "s32"},
                              {17, "e2m1"},
                              {18, "bf8"},
                              {19, "f8"}});
  // The conversion enumerations are subsets that keep the numbers of `ElemType`, so `bf16` is 8 in
  // each that has it. They are listed in table order, not by number: 9 comes before 8 here.
  expectRoundTrips<TruncfSrcElemTypes>({{9, "f16"}, {8, "bf16"}});
  expectRoundTrips<TruncfDstElemTypes>({{18, "bf8"}, {19, "f8"}, {17, "e2m1"}});
  // An extension reads the types a truncation writes, and the other way round, so these two lists
  // mirror the two above.
  expectRoundTrips<ExtfSrcElemTypes>({{18, "bf8"}, {19, "f8"}, {17, "e2m1"}});
  expectRoundTrips<ExtfDstElemTypes>({{9, "f16"}, {8, "bf16"}});
}

// Keywords are matched whole and case-sensitively, and each enumeration
// accepts only its own.
TEST(EnumsTest, KeywordsAreExact) {
  // Each `symbolize` function returns an optional of its own enumeration. This turns them all into
  // an optional number, so that one table can hold results of different types and still tell "no
  // case" from the value 0.
  auto u = [](auto symbol) -> std::optional<unsigned> {
    return symbol ? std::optional<unsigned>(static_cast<unsigned>(*symbol)) : std::nullopt;
  };
  struct Case {
    const char *what;
    std::optional<unsigned> got, expected;
  };
  // Some rows use a keyword that is valid, but for another enumeration: `L1uc_L2uc_L3wb` is store
  // setting 2 and must not be found among the load settings. The rows for 14 and 15 pin the two
  // store settings whose order is easily mistaken.
  const Case cases[] = {
      {"load ir", u(symbolizeLoadCacheControl("ir")), 13},
      {"load IR", u(symbolizeLoadCacheControl("IR")), std::nullopt},
      {"load Ir", u(symbolizeLoadCacheControl("Ir")), std::nullopt},
      {"load leading blank", u(symbolizeLoadCacheControl(" ir")), std::nullopt},
      {"load trailing blank", u(symbolizeLoadCacheControl("ir ")), std::nullopt},
      {"load empty", u(symbolizeLoadCacheControl("")), std::nullopt},
      {"load given a store setting", u(symbolizeLoadCacheControl("L1uc_L2uc_L3wb")), std::nullopt},
      {"store Use_Default", u(symbolizeStoreCacheControl("Use_Default")), 0},
      {"store lower case", u(symbolizeStoreCacheControl("use_default")), std::nullopt},
      {"store upper case", u(symbolizeStoreCacheControl("USE_DEFAULT")), std::nullopt},
      {"store 14", u(symbolizeStoreCacheControl("L1wb_L2wb_L3uc")), 14},
      {"store 15", u(symbolizeStoreCacheControl("L1wb_L2uc_L3wb")), 15},
      {"store given a load setting", u(symbolizeStoreCacheControl("L1c_L2c_L3c")), std::nullopt},
      {"store ir", u(symbolizeStoreCacheControl("ir")), std::nullopt},
      {"mem scope case", u(symbolizeMemScope("Workgroup")), std::nullopt},
      {"addr space", u(symbolizeAddrSpace("generic")), 4},
      {"elem type", u(symbolizeElemType("tf32")), 14},
      {"elem type f64", u(symbolizeElemType("f64")), std::nullopt},
      {"truncf src e2m1", u(symbolizeTruncfSrcElemTypes("e2m1")), std::nullopt},
      {"truncf dst e2m1", u(symbolizeTruncfDstElemTypes("e2m1")), 17},
      {"extf src bf8", u(symbolizeExtfSrcElemTypes("bf8")), 18},
      {"extf dst f8", u(symbolizeExtfDstElemTypes("f8")), std::nullopt},
  };
  for (const Case &c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
}

TEST(EnumsTest, IntegersOutsideTheCases) {
  // Zero is the mark of an absent type, 7 is just below the first case, 20 just above the last,
  // and 0xffffffff is what -1 becomes as an unsigned number.
  for (unsigned v : {0u, 7u, 20u, 0xffffffffu}) EXPECT_FALSE(symbolizeElemType(v)) << v;
  EXPECT_EQ(symbolizeElemType(8u), ElemType::BF16);
  EXPECT_EQ(symbolizeElemType(19u), ElemType::F8);
  // Here and in the next three lines the number is one past the last case: the address spaces end
  // at 4, for instance, so 5 is the first that is refused.
  EXPECT_FALSE(symbolizeAddrSpace(5u));
  EXPECT_FALSE(symbolizeMemScope(6u));
  EXPECT_FALSE(symbolizeLoadCacheControl(14u));
  EXPECT_FALSE(symbolizeStoreCacheControl(16u));
  // The subsets accept only their own values of ElemType's numbering.
  for (unsigned v : {8u, 9u}) {
    // 8 is `bf16` and 9 is `f16`: sources of a truncation and results of an extension, but not the
    // reverse.
    EXPECT_TRUE(symbolizeTruncfSrcElemTypes(v));
    EXPECT_TRUE(symbolizeExtfDstElemTypes(v));
    EXPECT_FALSE(symbolizeTruncfDstElemTypes(v));
    EXPECT_FALSE(symbolizeExtfSrcElemTypes(v));
  }
  for (unsigned v : {17u, 18u, 19u}) {
    EXPECT_FALSE(symbolizeTruncfSrcElemTypes(v));
    EXPECT_FALSE(symbolizeExtfDstElemTypes(v));
    EXPECT_TRUE(symbolizeTruncfDstElemTypes(v));
    EXPECT_TRUE(symbolizeExtfSrcElemTypes(v));
  }
  // 10 is `s8`, a case of `ElemType` that this subset leaves out.
  EXPECT_FALSE(symbolizeTruncfSrcElemTypes(10u));

  // Turning a value that is no case into a keyword gives an empty string, not an error, so a
  // caller that needs to know must test for it.
  EXPECT_EQ(stringifyElemType(ElemType(0)), "");
  EXPECT_EQ(stringifyElemType(ElemType(20)), "");
  EXPECT_EQ(stringifyAddrSpace(AddrSpace(5)), "");
  // 17 has a keyword in `ElemType`, `e2m1`, but the lookup goes by the table of the enumeration
  // that is asked.
  EXPECT_EQ(stringifyTruncfSrcElemTypes(TruncfSrcElemTypes(17)), "");
}

TEST(EnumsTest, IntegerAttributeViews) {
  OMTAContext context;
  context.getOrLoadDialect<TazuDialect>();
  // A 32-bit integer type without signedness, the only type the views below accept.
  Type i32 = IntegerType::get(&context, 32);

  // Every view of E2M1 is the same uniqued i32 attribute holding 17.
  Attribute e2m1 = ElemTypeAttr::get(&context, ElemType::E2M1);
  // Holds because the enumerations share one numbering and the view adds no class of its own to
  // the stored attribute. Code that needs to know which enumeration was meant cannot learn it from
  // the attribute.
  EXPECT_EQ(e2m1, ExtfSrcElemTypesAttr::get(&context, ExtfSrcElemTypes::E2M1));
  EXPECT_EQ(e2m1, TruncfDstElemTypesAttr::get(&context, TruncfDstElemTypes::E2M1));
  EXPECT_EQ(e2m1, IntegerAttr::get(i32, 17));
  EXPECT_EQ(vorn::cast<ElemTypeAttr>(e2m1).getValue(), ElemType::E2M1);

  struct Case {
    Attribute attr;
    // Three flags serve five views: the sources of a truncation are the results of an extension,
    // and its results are the sources of one, so each of the last two flags is checked twice
    // below.
    bool elemType, truncfSrc, truncfDst;
  };
  // A view matches on the type and the value together. 19 is `f8` and 8 is `bf16`; 7, 0 and 20
  // have the right type but are no case; the three after them hold a good 8 in an integer type of
  // the wrong width or signedness. The string spells a keyword, yet is no integer.
  const Case cases[] = {
      {IntegerAttr::get(i32, 19), true, false, true},
      {IntegerAttr::get(i32, 8), true, true, false},
      {IntegerAttr::get(i32, 7), false, false, false},
      {IntegerAttr::get(i32, 0), false, false, false},
      {IntegerAttr::get(i32, 20), false, false, false},
      {IntegerAttr::get(IntegerType::get(&context, 64), 8), false, false, false},
      {IntegerAttr::get(IntegerType::get(&context, 32, IntegerType::Unsigned), 8), false, false, false},
      {IntegerAttr::get(IntegerType::get(&context, 32, IntegerType::Signed), 8), false, false, false},
      {StringAttr::get(&context, "bf16"), false, false, false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(vorn::isa<ElemTypeAttr>(c.attr), c.elemType) << c.attr.str();
    EXPECT_EQ(vorn::isa<TruncfSrcElemTypesAttr>(c.attr), c.truncfSrc) << c.attr.str();
    EXPECT_EQ(vorn::isa<ExtfDstElemTypesAttr>(c.attr), c.truncfSrc) << c.attr.str();
    EXPECT_EQ(vorn::isa<TruncfDstElemTypesAttr>(c.attr), c.truncfDst) << c.attr.str();
    EXPECT_EQ(vorn::isa<ExtfSrcElemTypesAttr>(c.attr), c.truncfDst) << c.attr.str();
  }
  // `isa` on a null attribute is simply false, so a view can be tested without a null check before
  // it.
  EXPECT_FALSE(vorn::isa<ElemTypeAttr>(Attribute()));
}

} // namespace
