// SPDX-License-Identifier: Apache-2.0
// The verifiers of the 2D block operations against the summary of the tile
// rules: every combination of element size, mode, width, height and block
// count near the limits verifies exactly when it is one of the accepted
// ones. Also the result size beyond 32 bits, the constant pitch rule of all
// three operations, and verifying operations that the invariants would refuse.
#include <gmock/gmock.h>

#include <functional>

#include "Fixture.h"

using namespace omta;
using namespace omta::tazu;
using omta::tazu::testing::Block2dTest;
using ::testing::ElementsAre;

namespace {

bool isPowerOfTwoUpTo(uint32_t value, uint32_t limit) {
  return value >= 1 && value <= limit && (value & (value - 1)) == 0;
}

enum class Mode { Plain, Transpose, Pack, Both };

// The accepted loads, row by row; every other combination fails.
bool loadAccepted(uint32_t e, Mode mode, uint32_t w, uint32_t h, uint32_t v) {
  const bool heightPow2 = isPowerOfTwoUpTo(h, 32);
  switch (mode) {
  case Mode::Plain:
    if (e == 8) return w >= 4 && w <= 64 && heightPow2 && (v == 1 || v == 2 || v == 4) && w * v <= 64;
    if (e == 16) return w >= 2 && w <= 32 && heightPow2 && (v == 1 || v == 2 || v == 4) && w * v <= 32;
    if (e == 32) return w >= 1 && w <= 16 && heightPow2 && (v == 1 || v == 2) && w * v <= 16;
    return false;
  case Mode::Pack:
    if (e == 8) return w == 16 && isPowerOfTwoUpTo(h, 32) && h >= 4 && (v == 1 || v == 2 || v == 4);
    if (e == 16) return w == 16 && isPowerOfTwoUpTo(h, 32) && h >= 2 && (v == 1 || v == 2);
    return false;
  case Mode::Transpose: return e == 32 && w >= 1 && w <= 8 && heightPow2 && v == 1;
  case Mode::Both: return false;
  }
  return false;
}

bool storeAccepted(uint32_t e, uint32_t w, uint32_t h) {
  if (!isPowerOfTwoUpTo(h, 8)) return false;
  return (e == 8 && (w == 16 || w == 32)) || (e == 16 && w == 16) || (e == 32 && w == 16);
}

bool prefetchAccepted(uint32_t e, uint32_t w, uint32_t h, uint32_t v) {
  if (!isPowerOfTwoUpTo(h, 32) || !isPowerOfTwoUpTo(v, 8)) return false;
  return (e == 8 && (w == 16 || w == 32)) || (e == 16 && w == 16) || (e == 32 && (w == 8 || w == 16));
}

// Values around every bound of the rules.
constexpr uint32_t kElemSizes[] = {0, 8, 16, 24, 32, 64};
constexpr uint32_t kWidths[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                                15, 16, 17, 18, 30, 31, 32, 33, 34, 62, 63, 64, 65, 66};
constexpr uint32_t kHeights[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17, 31, 32, 33};

class TileRulesTest : public Block2dTest {
protected:
  // Counts what was accepted, so that a test cannot pass by checking nothing.
  unsigned acceptedSeen = 0;
  // `describe` names the combination, only when it is needed.
  template <typename Describe> void expectVerifies(Operation *op, bool accepted, Describe describe) {
    messages.clear();
    if (succeeded(verify(op)) != accepted)
      ADD_FAILURE() << describe() << (accepted ? " refused: " + messages.front() : " accepted");
    acceptedSeen += accepted;
  }
};

TEST_F(TileRulesTest, LoadVerifiesExactlyTheAcceptedCombinations) {
  BlockLoad2dOp op = BlockLoad2dOp::create(builder, loc(), vectorOf(8, builder.getI16Type()), ptr, width, height, pitch,
                                           x, y, 16u, 16u, 8u, 1u, false, false, LoadCacheControlAttr());
  for (uint32_t e : kElemSizes)
    for (Mode mode : {Mode::Plain, Mode::Transpose, Mode::Pack, Mode::Both}) {
      op.setElemSizeInBits(e);
      op.setTranspose(mode == Mode::Transpose || mode == Mode::Both);
      op.setPackRegister(mode == Mode::Pack || mode == Mode::Both);
      // 32-bit result elements where they are required, else the element size.
      const bool wide = e == 32 || mode == Mode::Pack || e < 8 || e > 32;
      const unsigned bits = wide ? 32 : e;
      unsigned acceptedBefore = acceptedSeen;
      for (uint32_t w : kWidths)
        for (uint32_t h : kHeights)
          for (uint32_t v = 0; v <= 9; ++v) {
            // A result of the expected size, where one exists.
            const uint64_t expected = uint64_t(e) * h * w * v / 16;
            const bool sizeFits = expected != 0 && expected % bits == 0;
            op.getRes().setType(vectorOf(sizeFits ? int64_t(expected / bits) : 1, builder.getIntegerType(bits)));
            op.setTileWidth(w);
            op.setTileHeight(h);
            op.setVBlocks(v);
            expectVerifies(op, sizeFits && loadAccepted(e, mode, w, h, v), [&] {
              return "E=" + std::to_string(e) + " mode=" + std::to_string(int(mode)) + " W=" + std::to_string(w) +
                     " H=" + std::to_string(h) + " V=" + std::to_string(v);
            });
            if (HasFailure()) return;
          }
      // Every accepted row of the rules is met by some combination.
      const bool row = (e == 8 || e == 16) ? mode == Mode::Plain || mode == Mode::Pack
                                           : e == 32 && (mode == Mode::Plain || mode == Mode::Transpose);
      EXPECT_EQ(acceptedSeen > acceptedBefore, row) << "E=" << e << " mode=" << int(mode);
    }
}

TEST_F(TileRulesTest, StoreAndPrefetchVerifyExactlyTheAcceptedCombinations) {
  BlockStore2dOp store = BlockStore2dOp::create(builder, loc(), ptr, width, height, pitch, x, y, 16u, 16u, 8u, value,
                                                StoreCacheControlAttr());
  BlockPrefetch2dOp prefetch = BlockPrefetch2dOp::create(builder, loc(), ptr, width, height, pitch, x, y, 16u, 16u, 8u,
                                                         1u, LoadCacheControlAttr());
  for (uint32_t e : kElemSizes)
    for (uint32_t w : kWidths)
      for (uint32_t h : kHeights) {
        auto what = [&] { return "E=" + std::to_string(e) + " W=" + std::to_string(w) + " H=" + std::to_string(h); };
        store.setElemSizeInBits(e);
        store.setTileWidth(w);
        store.setTileHeight(h);
        expectVerifies(store, storeAccepted(e, w, h), [&] { return "store " + what(); });
        prefetch.setElemSizeInBits(e);
        prefetch.setTileWidth(w);
        prefetch.setTileHeight(h);
        for (uint32_t v = 0; v <= 17; ++v) {
          prefetch.setVBlocks(v);
          expectVerifies(prefetch, prefetchAccepted(e, w, h, v),
                         [&] { return "prefetch " + what() + " V=" + std::to_string(v); });
        }
        if (HasFailure()) return;
      }
  EXPECT_EQ(acceptedSeen, 16u + 5 * 6 * 4);
}

// Sizes are compared in full: a product that would wrap around in 32 bits to
// the result's size does not pass, and the message gives the true sizes.
TEST_F(TileRulesTest, ResultSizeDoesNotWrapAround) {
  struct Row {
    uint32_t e, w, h, v;
    int64_t elements;
    const char *message;
  };
  const Row rows[] = {
      // 33554448 * 128 = 2^32 + 2048; 2048 / 16 = 128 bits = 8 x i16.
      {33554448, 128, 1, 1, 8, "result size of 128 bits does not match the expected size of 268435584 bits"},
      // 2^31 * 2 wraps to 0.
      {2147483648u, 2, 1, 1, 1, "result size of 16 bits does not match the expected size of 268435456 bits"},
      {4294967295u, 4294967295u, 4294967295u, 4294967295u, 8,
       "result size of 128 bits does not match the expected size of 21267647912751613344812357592666865664 bits"},
      // The element count times the element width beyond 32 bits.
      {16, 16, 8, 1, int64_t(1) << 40,
       "result size of 17592186044416 bits does not match the expected size of 128 bits"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.message);
    BlockLoad2dOp op =
        BlockLoad2dOp::create(builder, loc(), vectorOf(row.elements, builder.getI16Type()), ptr, width, height, pitch,
                              x, y, row.e, row.w, row.h, row.v, false, false, LoadCacheControlAttr());
    EXPECT_EQ(ownVerifierMessage(op), std::string("'tazu.blockload2d' op ") + row.message);
    op->erase();
  }
}

// The constant pitch rule, shared by the three operations, with each
// operation's settings otherwise valid.
TEST_F(TileRulesTest, ConstantPitchNotBelowConstantWidth) {
  Type i32 = builder.getI32Type();
  auto constant = [&](int64_t v) -> Value { return ConstantOp::create(builder, loc(), i32, v)->getResult(0); };
  const std::function<Operation *(Value, Value)> makers[] = {
      [&](Value w, Value p) {
        return BlockLoad2dOp::create(builder, loc(), vectorOf(8, builder.getI16Type()), ptr, w, height, p, x, y, 16u,
                                     16u, 8u, 1u, false, false, LoadCacheControlAttr())
            .getOperation();
      },
      [&](Value w, Value p) {
        return BlockStore2dOp::create(builder, loc(), ptr, w, height, p, x, y, 16u, 16u, 8u, value,
                                      StoreCacheControlAttr())
            .getOperation();
      },
      [&](Value w, Value p) {
        return BlockPrefetch2dOp::create(builder, loc(), ptr, w, height, p, x, y, 16u, 16u, 8u, 1u,
                                         LoadCacheControlAttr())
            .getOperation();
      },
  };
  struct Row {
    std::optional<int64_t> width, pitch; // empty: not a constant
    bool passes;
  };
  const Row rows[] = {
      {64, 32, false},
      {64, 64, true},
      {64, 65, true},
      {64, std::nullopt, true},
      {std::nullopt, 0, true},
      // Compared as signed numbers.
      {0, -1, false},
      {-5, -3, true},
  };
  for (const auto &make : makers)
    for (const Row &row : rows) {
      Operation *op = make(row.width ? constant(*row.width) : width, row.pitch ? constant(*row.pitch) : pitch);
      SCOPED_TRACE(op->getName().getStringRef().str() + " width " + std::to_string(row.width.value_or(-1)) + " pitch " +
                   std::to_string(row.pitch.value_or(-1)));
      std::string expected;
      if (!row.passes)
        expected = "'" + op->getName().getStringRef().str() +
                   "' op 4th operand (base pitch) should be >= 2nd operand (base width)";
      EXPECT_EQ(verifyMessage(op), expected);
    }
}

// The own verifiers called on operations that the invariants refuse report a
// message rather than read what is not there.
TEST_F(TileRulesTest, OwnVerifiersOnMalformedOperations) {
  NamedAttribute props[] = {named("elem_size_in_bits", i32Attr(16)), named("tile_width", i32Attr(16)),
                            named("tile_height", i32Attr(8)),        named("v_blocks", i32Attr(1)),
                            named("transpose", flagAttr(false)),     named("pack_register", flagAttr(false))};
  Value two[] = {ptr, width};
  BlockLoad2dOp noResult = BlockLoad2dOp::create(builder, loc(), TypeRange(), ValueRange(two), props);
  ASSERT_TRUE(noResult);
  EXPECT_EQ(ownVerifierMessage(noResult), "'tazu.blockload2d' op expecting result element type to be int or float");
  EXPECT_EQ(verifyMessage(noResult), "'tazu.blockload2d' op requires one result");

  // Too few operands: the pitch rule has nothing to compare; the rest holds.
  Type results[] = {vectorOf(8, builder.getI16Type())};
  BlockLoad2dOp few = BlockLoad2dOp::create(builder, loc(), TypeRange(results), ValueRange(two), props);
  EXPECT_EQ(ownVerifierMessage(few), "");
  EXPECT_EQ(verifyMessage(few), "'tazu.blockload2d' op expected 6 operands, but found 2");

  // No properties at all read as zeros and fail the first rule.
  BlockStore2dOp bare = BlockStore2dOp::create(builder, loc(), TypeRange(), ValueRange(), BlockStore2dOp::Properties());
  EXPECT_EQ(ownVerifierMessage(bare), "'tazu.blockstore2d' op expecting tile_height to be between 1 and 8");
  BlockPrefetch2dOp barePrefetch =
      BlockPrefetch2dOp::create(builder, loc(), TypeRange(), ValueRange(), BlockPrefetch2dOp::Properties());
  EXPECT_EQ(ownVerifierMessage(barePrefetch),
            "'tazu.blockprefetch2d' op expecting 'elem_size_in_bits' to be 8, 16, or 32");
}

} // namespace
