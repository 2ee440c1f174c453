// SPDX-License-Identifier: Apache-2.0
// The tile-rule queries against the verifiers they feed: over the whole
// configuration space near every bound, the first broken rule is the
// verifier's message and a configuration is listed exactly when it verifies;
// every listed row verifies as a real operation; check-all, the share and the
// fitting result types, and the nearest legal configuration on chosen cases.
#include <gmock/gmock.h>

#include <algorithm>
#include <set>
#include <tuple>

#include "Fixture.h"
#include "tazu/TileRules.h"

using namespace omta;
using namespace omta::tazu;
using omta::tazu::testing::Block2dTest;
using ::testing::ElementsAre;

namespace {

// Values around every bound of the rules.
constexpr uint32_t kElemSizes[] = {0, 8, 16, 24, 32, 64};
// Widths 19 to 29 and 35 to 61 are not sampled, so the sweep meets fewer load rows than the table
// lists. The limits 32 and 64 have both neighbours here, so a bound that is off by one shows.
constexpr uint32_t kWidths[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                                15, 16, 17, 18, 30, 31, 32, 33, 34, 62, 63, 64, 65, 66};
// The powers of two up to 32 stand beside values such as 3, 6 and 31, which are in range but not
// powers of two; 0 and 33 lie just outside.
constexpr uint32_t kHeights[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17, 31, 32, 33};
// One past 8, the largest block count a prefetch accepts.
constexpr uint32_t kMaxVBlocks = 9;

using Key = std::tuple<uint32_t, uint32_t, uint32_t, uint32_t, bool, bool>;
// The operation, the base sizes and the result are left out, so keys compare only within the rows
// of one operation. The field order matters: the sortedness check below relies on it, with the
// element size deciding first and false before true.
Key keyOf(const TileConfig &c) {
  return {c.elemSizeInBits, c.tileWidth, c.tileHeight, c.vBlocks, c.transpose, c.packRegister};
}
// The set drops duplicates, so its size counts distinct rows.
std::set<Key> listedKeys(TileOp op) {
  std::set<Key> keys;
  for (const TileConfig &c : getLegalTileConfigs(op)) keys.insert(keyOf(c));
  return keys;
}

// Keeps the order of the violations, which the check-all test compares as well.
std::vector<std::string> messagesOf(const std::vector<TileViolation> &violations) {
  std::vector<std::string> messages;
  for (const TileViolation &violation : violations) messages.push_back(violation.message);
  return messages;
}

// One operation of each kind serves a whole test and is changed in place for each configuration.
// What a check does not set stays from the one before, so the caller has to set the load's result
// type before verifierMessage runs.
class TileRulesApiTest : public Block2dTest {
protected:
  // The starting settings agree with the result type: 16 bits * 16 * 8 * 1 block / 16 = 128 bits,
  // which is 8 x i16. The operands are ready because the base class constructor runs before this
  // initialiser.
  BlockLoad2dOp load = BlockLoad2dOp::create(builder, loc(), vectorOf(8, builder.getI16Type()), ptr, width, height,
                                             pitch, x, y, 16u, 16u, 8u, 1u, false, false, LoadCacheControlAttr());
  BlockStore2dOp store = BlockStore2dOp::create(builder, loc(), ptr, width, height, pitch, x, y, 16u, 16u, 8u, value,
                                                StoreCacheControlAttr());
  BlockPrefetch2dOp prefetch = BlockPrefetch2dOp::create(builder, loc(), ptr, width, height, pitch, x, y, 16u, 16u, 8u,
                                                         1u, LoadCacheControlAttr());

  // The verifier's message for `c` set on the operation, or "".
  std::string verifierMessage(const TileConfig &c) {
    // Each case writes every tile field its operation has, so none is left from an earlier
    // configuration. The base width, base pitch and result in `c` are not applied: the operands
    // stay function arguments, and the load keeps the result type it has.
    switch (c.op) {
    case TileOp::Load:
      load.setElemSizeInBits(c.elemSizeInBits);
      load.setTileWidth(c.tileWidth);
      load.setTileHeight(c.tileHeight);
      load.setVBlocks(c.vBlocks);
      load.setTranspose(c.transpose);
      load.setPackRegister(c.packRegister);
      return ownVerifierMessage(load);
    case TileOp::Store:
      // The block count and the two modes in `c` are not applied to a store; the sweep holds them
      // at 1 and false.
      store.setElemSizeInBits(c.elemSizeInBits);
      store.setTileWidth(c.tileWidth);
      store.setTileHeight(c.tileHeight);
      return ownVerifierMessage(store);
    case TileOp::Prefetch:
      prefetch.setElemSizeInBits(c.elemSizeInBits);
      prefetch.setTileWidth(c.tileWidth);
      prefetch.setTileHeight(c.tileHeight);
      prefetch.setVBlocks(c.vBlocks);
      return ownVerifierMessage(prefetch);
    }
    // Not empty, so a value outside the enum cannot pass for a configuration that verified.
    return "<no operation>";
  }

  // What the table says the verifier reports for `c`.
  static std::string tableMessage(const TileConfig &c) {
    // ownVerifierMessage returns just the first message, so one violation is enough to compare
    // with it.
    std::vector<TileViolation> first = checkTileConfig(c, /*firstOnly=*/true);
    if (first.empty()) return "";
    // Adds the prefix that an operation's error carries, so that the whole text can be compared;
    // for a load it is 'tazu.blockload2d' op.
    return "'tazu." + getTileOpName(c.op).str() + "' op " + first.front().message;
  }

  // Compares one configuration; for the load, with the first fitting result
  // type, or a result of 8 x i16 when none fits.
  void crossCheck(TileConfig c, const std::set<Key> &listed, unsigned &legalSeen) {
    bool legal = false;
    if (c.op == TileOp::Load) {
      // For a load, legal means that some result type fits. The comparison with the list below
      // therefore also demands that no type is offered for a configuration that breaks a rule.
      std::vector<VectorType> fitting = getFittingResultTypes(c, &context);
      VectorType result = fitting.empty() ? vectorOf(8, builder.getI16Type()) : fitting.front();
      load.getRes().setType(result);
      // The operation and `c` must hold the same result, or the two sides would judge different
      // sizes. With 8-bit elements and a 4 x 1 tile the share is 2 bits, no type fits, and both
      // have to report the same mismatch for 8 x i16.
      c.result = TileConfig::Result{result.getElementType().getIntOrFloatBitWidth(),
                                    static_cast<uint64_t>(result.getNumElements())};
      legal = !fitting.empty();
    }
    const std::string expected = tableMessage(c), actual = verifierMessage(c);
    // With no result to fit, a store or prefetch is legal exactly when the table finds no
    // violation.
    if (c.op != TileOp::Load) legal = expected.empty();
    if (expected != actual || legal != (listed.count(keyOf(c)) > 0))
      ADD_FAILURE() << formatTileConfig(c, false) << ": table \"" << expected << "\", verifier \"" << actual
                    << "\", listed " << listed.count(keyOf(c));
    legalSeen += legal;
  }
};

// The sweep covers 6 * 29 * 16 * 10 * 4 = 111360 load configurations, 27840 for the prefetch and
// 2784 for the store.
TEST_F(TileRulesApiTest, TableAgreesWithTheVerifierOverTheWholeSpace) {
  for (TileOp op : {TileOp::Load, TileOp::Store, TileOp::Prefetch}) {
    const std::set<Key> listed = listedKeys(op);
    unsigned legalSeen = 0;
    for (uint32_t e : kElemSizes)
      for (uint32_t w : kWidths)
        for (uint32_t h : kHeights)
          for (uint32_t v = op == TileOp::Store ? 1 : 0; v <= (op == TileOp::Store ? 1 : kMaxVBlocks); ++v)
            for (int mode = 0; mode < (op == TileOp::Load ? 4 : 1); ++mode) {
              // Bit 0 of `mode` is transpose and bit 1 is pack_register, so 3 sets both, which is
              // itself a broken rule.
              crossCheck(TileConfig::of(op, e, w, h, v, mode & 1, mode & 2), listed, legalSeen);
              // Stops at the first mismatch, since one wrong rule could fail for thousands of
              // configurations.
              if (HasFailure()) return;
            }
    // The sampled space holds every listed row but the load's 8-bit widths
    // between the sampled ones.
    if (op != TileOp::Load) {
      // crossCheck has already matched each legal configuration to a listed row and no
      // configuration is sampled twice, so equal counts mean that no listed row was missed.
      EXPECT_EQ(legalSeen, listed.size()) << getTileOpName(op).str();
    }
    // The load's count is not compared above; this keeps it from passing with nothing legal seen.
    EXPECT_GT(legalSeen, 0u);
  }
}

TEST_F(TileRulesApiTest, EveryListedRowVerifiesAsAnOperation) {
  for (TileOp op : {TileOp::Load, TileOp::Store, TileOp::Prefetch}) {
    const std::vector<TileConfig> &rows = getLegalTileConfigs(op);
    ASSERT_FALSE(rows.empty());
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end(),
                               [](const TileConfig &a, const TileConfig &b) { return keyOf(a) < keyOf(b); }));
    for (const TileConfig &row : rows) {
      if (op == TileOp::Load) {
        std::vector<VectorType> fitting = getFittingResultTypes(row, &context);
        ASSERT_FALSE(fitting.empty()) << formatTileConfig(row);
        for (VectorType result : fitting) {
          // verifierMessage leaves the result type alone, so each fitting type is set here before
          // the row is verified with it.
          load.getRes().setType(result);
          EXPECT_EQ(verifierMessage(row), "") << formatTileConfig(row) << " with " << result.getNumElements();
        }
      } else {
        EXPECT_EQ(verifierMessage(row), "") << formatTileConfig(row);
      }
      if (HasFailure()) return;
    }
  }
  // Four heights (1, 2, 4, 8) times four pairs of element size and width: 8 with 16 or 32, 16 with
  // 16, and 32 with 16.
  EXPECT_EQ(getLegalTileConfigs(TileOp::Store).size(), 16u);
  // Six heights times four block counts times five pairs of element size and width; the prefetch
  // also takes 32-bit elements at width 8.
  EXPECT_EQ(getLegalTileConfigs(TileOp::Prefetch).size(), 120u);
}

TEST_F(TileRulesApiTest, CheckAllReportsEveryBrokenRuleInOrder) {
  struct Case {
    TileConfig config;
    std::vector<std::string> messages;
  };
  // Expected size: 16 * 64 * 3 * 4 / 16 = 768 bits, against 16 * 8 = 128 given below. The row is
  // 64 * 4 = 256 elements wide, against a limit of 32.
  TileConfig wideLoad = TileConfig::of(TileOp::Load, 16, 64, 3, 4);
  wideLoad.result = TileConfig::Result{16, 8};
  // The tile itself is legal, so the pitch of 32 below the width of 64 is the one rule broken.
  TileConfig lowPitch = TileConfig::of(TileOp::Prefetch, 16, 16, 8, 1);
  lowPitch.baseWidth = 64;
  lowPitch.basePitch = 32;
  // A load without a result gets no size message, as the 24-bit row shows. A refused element size
  // also leaves the width unreported: the 64-bit store has width 8, which no store accepts, yet
  // just two messages are expected.
  const Case cases[] = {
      {TileConfig::of(TileOp::Load, 16, 16, 8), {}},
      {wideLoad,
       {"result size of 128 bits does not match the expected size of 768 bits",
        "expecting tile_width to be between 2 and 32",
        "tile_width * v_blocks should be less than or equal to 32 for 16 bit elements",
        "expecting tile_height to be 1, 2, 4, 8, 16, or 32"}},
      {TileConfig::of(TileOp::Load, 24, 16, 8, 1, true, true),
       {"transpose and pack_register are mutually exclusive", "expecting 'elem_size_in_bits' to be 8, 16, or 32"}},
      {TileConfig::of(TileOp::Load, 32, 16, 8, 1, false, true),
       {"pack_register is only supported for 8 and 16 bit elements"}},
      {TileConfig::of(TileOp::Store, 64, 8, 16),
       {"expecting tile_height to be between 1 and 8", "expecting 'elem_size_in_bits' to be 8, 16, or 32"}},
      {TileConfig::of(TileOp::Prefetch, 16, 32, 8, 3),
       {"expecting v_blocks to be 1, 2, 4, or 8", "tile_width for 16 bit elements should be equal to 16"}},
      {lowPitch, {"4th operand (base pitch) should be >= 2nd operand (base width)"}},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(messagesOf(checkTileConfig(c.config)), c.messages) << formatTileConfig(c.config);
    // Asking for the first violation gives one entry for a broken configuration and none for a
    // legal one.
    std::vector<TileViolation> first = checkTileConfig(c.config, /*firstOnly=*/true);
    EXPECT_EQ(first.size(), std::min<size_t>(1, c.messages.size()));
  }
}

TEST_F(TileRulesApiTest, ShareAndFittingResultTypes) {
  // The share is 16 * 16 * 8 * 1 / 16 = 128 bits.
  TileConfig plain = TileConfig::of(TileOp::Load, 16, 16, 8);
  EXPECT_EQ(getTileShareBits(plain), 128u);
  std::vector<std::string> plainTypes;
  for (VectorType type : getFittingResultTypes(plain, &context)) {
    std::string text;
    vorn::raw_string_ostream os(text);
    os << type;
    plainTypes.push_back(os.str());
  }
  // Integers come before floats, each from narrow to wide. There is no tf32 because 128 is not a
  // multiple of 19.
  EXPECT_THAT(plainTypes, ElementsAre("vector<16xi8>", "vector<8xi16>", "vector<4xi32>", "vector<8xf16>",
                                      "vector<8xbf16>", "vector<4xf32>"));
  // 32-bit elements and packed loads need 32-bit result elements; tf32 is 19
  // bits wide and fits only a share that is a multiple of 19.
  std::vector<VectorType> wide = getFittingResultTypes(TileConfig::of(TileOp::Load, 32, 16, 8), &context);
  ASSERT_EQ(wide.size(), 2u);
  EXPECT_TRUE(wide[0].getElementType().isInteger(32));
  EXPECT_TRUE(wide[1].getElementType().isF32());
  // 8 * 38 * 1 / 16 = 19 bits, exactly one tf32 and not a whole number of 8, 16 or 32-bit
  // elements.
  std::vector<VectorType> tf32 = getFittingResultTypes(TileConfig::of(TileOp::Load, 8, 38, 1), &context);
  ASSERT_EQ(tf32.size(), 1u);
  EXPECT_TRUE(tf32[0].getElementType().isTF32());
  // A share below the narrowest element fits nothing; stores have no result.
  EXPECT_TRUE(getFittingResultTypes(TileConfig::of(TileOp::Load, 8, 4, 1), &context).empty());
  EXPECT_TRUE(getFittingResultTypes(TileConfig::of(TileOp::Store, 16, 16, 8), &context).empty());
  // A share beyond 64 bits has no value.
  EXPECT_EQ(getTileShareBits(TileConfig::of(TileOp::Load, 4294967295u, 4294967295u, 4294967295u, 4294967295u)),
            std::nullopt);
}

TEST_F(TileRulesApiTest, NearestLegalConfiguration) {
  struct Case {
    TileConfig from;
    const char *nearest;
  };
  // The given result has 16 * 16 = 256 bits while one block yields 128, so the tile is legal but
  // its result is not.
  TileConfig withResult = TileConfig::of(TileOp::Load, 16, 16, 8);
  withResult.result = TileConfig::Result{16, 16};
  // The expected text names v_blocks for loads and prefetches, and the modes and share for loads.
  // By ratio, 3 to 4 is 1.33 and 2 to 3 is 1.5, hence height 4. Transpose is dropped for 16-bit
  // elements because it needs 32-bit ones.
  const Case cases[] = {
      // Legal: itself.
      {TileConfig::of(TileOp::Load, 16, 16, 8),
       "elem_size_in_bits=16 tile_width=16 tile_height=8 v_blocks=1 transpose=false "
       "pack_register=false share_bits=128"},
      // One field out of range: the nearest value of that field.
      {TileConfig::of(TileOp::Load, 16, 40, 8),
       "elem_size_in_bits=16 tile_width=32 tile_height=8 v_blocks=1 transpose=false pack_register=false "
       "share_bits=256"},
      // Heights are compared by ratio: 3 is nearer to 4 than to 2.
      {TileConfig::of(TileOp::Store, 16, 16, 3), "elem_size_in_bits=16 tile_width=16 tile_height=4"},
      // The element size and mode are kept when they can be.
      {TileConfig::of(TileOp::Load, 16, 16, 8, 1, false, true),
       "elem_size_in_bits=16 tile_width=16 tile_height=8 v_blocks=1 transpose=false pack_register=true "
       "share_bits=128"},
      {TileConfig::of(TileOp::Load, 16, 16, 8, 1, true, false),
       "elem_size_in_bits=16 tile_width=16 tile_height=8 v_blocks=1 transpose=false pack_register=false "
       "share_bits=128"},
      // The nearest element size: 32 rather than 8 bits for 64.
      {TileConfig::of(TileOp::Prefetch, 64, 16, 8, 1), "elem_size_in_bits=32 tile_width=16 tile_height=8 v_blocks=1"},
      // A given result is kept: two blocks rather than a different size.
      {withResult, "elem_size_in_bits=16 tile_width=16 tile_height=8 v_blocks=2 transpose=false "
                   "pack_register=false share_bits=256"},
  };
  for (const Case &c : cases) {
    TileConfig nearest = getNearestLegalTileConfig(c.from);
    EXPECT_EQ(formatTileConfig(nearest), c.nearest) << formatTileConfig(c.from);
    // The answer must pass the full check, which for the last case includes the size of the result
    // it kept.
    EXPECT_TRUE(checkTileConfig(nearest).empty()) << formatTileConfig(nearest);
  }
}

TEST_F(TileRulesApiTest, LegalValuesAndNames) {
  TileLegalValues plain16 = getTileLegalValues(TileOp::Load, TileMode::Plain, 16);
  EXPECT_EQ(plain16.widths.front(), 2u);
  EXPECT_EQ(plain16.widths.back(), 32u);
  EXPECT_THAT(plain16.heights, ElementsAre(1, 2, 4, 8, 16, 32));
  EXPECT_THAT(plain16.vBlocks, ElementsAre(1, 2, 4));
  // The limit on tile_width * v_blocks, not on the width of one block.
  EXPECT_EQ(plain16.maxRowWidth, 32u);
  // Zero means that no particular result element width is required.
  EXPECT_EQ(plain16.resultElementBits, 0u);
  TileLegalValues packed8 = getTileLegalValues(TileOp::Load, TileMode::PackRegister, 8);
  EXPECT_THAT(packed8.widths, ElementsAre(16));
  // Heights start at 4 because one block of 16 x 4 gives 8 * 16 * 4 / 16 = 32 bits, a single
  // result element; height 2 would give half of one.
  EXPECT_THAT(packed8.heights, ElementsAre(4, 8, 16, 32));
  EXPECT_EQ(packed8.resultElementBits, 32u);
  EXPECT_TRUE(getTileLegalValues(TileOp::Load, TileMode::Transpose, 64).empty());

  for (TileOp op : {TileOp::Load, TileOp::Store, TileOp::Prefetch}) EXPECT_EQ(symbolizeTileOp(getTileOpName(op)), op);
  // The whole name has to match; a prefix without the "2d" is refused.
  EXPECT_EQ(symbolizeTileOp("blockload"), std::nullopt);
}

} // namespace
