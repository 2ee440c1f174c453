// SPDX-License-Identifier: Apache-2.0
// The arithmetic the builtin operations fold with: wrapping, the rounding of
// f16 and bf16, NaN, signed zero, fma's single rounding, and every case that
// has no defined value.
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "omta/IR/BuiltinFolding.h"

namespace omta::fold {
namespace {

constexpr const FloatFormat &kF16 = Float16Type::format;
constexpr const FloatFormat &kBF16 = BFloat16Type::format;
constexpr const FloatFormat &kF32 = Float32Type::format;
constexpr const FloatFormat &kF64 = Float64Type::format;

struct IntCase {
  IntBinary kind;
  uint64_t a, b;
  unsigned width;
  std::optional<uint64_t> expected;
};

TEST(BuiltinFolding, IntegersWrapAndRefuseWhatIsUndefined) {
  const std::optional<uint64_t> none;
  const IntCase cases[] = {
      {IntBinary::Add, 127, 1, 8, 0x80},
      {IntBinary::Sub, 0, 1, 16, 0xFFFF},
      {IntBinary::Mul, 0x10000, 0x10000, 32, 0},
      {IntBinary::Mul, ~uint64_t(0), 2, 64, ~uint64_t(0) - 1},
      {IntBinary::DivS, 0xF9 /* -7 */, 2, 8, 0xFD /* -3 */},
      {IntBinary::RemS, 0xF9, 2, 8, 0xFF /* -1 */},
      {IntBinary::DivU, 0xF9, 2, 8, 0x7C},
      {IntBinary::RemU, 7, 4, 8, 3},
      {IntBinary::DivS, 5, 0, 32, none},
      {IntBinary::DivU, 5, 0, 32, none},
      {IntBinary::RemS, 5, 0, 32, none},
      {IntBinary::RemU, 5, 0, 32, none},
      {IntBinary::DivS, 0x80, 0xFF, 8, none},
      {IntBinary::RemS, 0x80, 0xFF, 8, none},
      {IntBinary::DivS, uint64_t(1) << 63, ~uint64_t(0), 64, none},
      {IntBinary::DivS, 0x80, 1, 8, 0x80},
      {IntBinary::Shl, 1, 7, 8, 0x80},
      {IntBinary::Shl, 1, 8, 8, none},
      {IntBinary::ShrU, 0x80, 7, 8, 1},
      {IntBinary::ShrS, 0x80, 7, 8, 0xFF},
      {IntBinary::ShrS, 0x80, 0xFF /* -1: a huge amount */, 8, none},
      {IntBinary::ShrU, 1, 64, 64, none},
      {IntBinary::MinS, 0xFF, 1, 8, 0xFF},
      {IntBinary::MinU, 0xFF, 1, 8, 1},
      {IntBinary::MaxS, 0xFF, 1, 8, 1},
      {IntBinary::MaxU, 0xFF, 1, 8, 0xFF},
      {IntBinary::Xor, 0xF0, 0xFF, 8, 0x0F},
      {IntBinary::And, 1, 1, 1, 1},
      {IntBinary::Add, 1, 1, 1, 0},
  };
  for (const IntCase &c : cases)
    EXPECT_EQ(intBinary(c.kind, c.a, c.b, c.width), c.expected)
        << "kind " << int(c.kind) << " of " << c.a << " and " << c.b << " at " << c.width << " bits";
}

TEST(BuiltinFolding, FloatsRoundInTheirType) {
  // 2048 + 1 is a tie in f16 (spacing 2 there): to even, 2048.
  EXPECT_EQ(floatBinary(FloatBinary::Add, 2048, 1, kF16), 2048);
  EXPECT_EQ(floatBinary(FloatBinary::Add, 2048, 3, kF16), 2052);
  // bf16 has 8 bits of precision: 256 + 1 is a tie, 256 + 3 rounds up.
  EXPECT_EQ(floatBinary(FloatBinary::Add, 256, 1, kBF16), 256);
  EXPECT_EQ(floatBinary(FloatBinary::Add, 256, 3, kBF16), 260);
  // Overflow to infinity, in the operation's type.
  EXPECT_TRUE(std::isinf(floatBinary(FloatBinary::Mul, 65504, 2, kF16)));
  EXPECT_EQ(floatBinary(FloatBinary::Mul, 65504, 2, kF32), 131008);
  // A division rounded once: 1/3 in f32.
  EXPECT_EQ(floatBinary(FloatBinary::Div, 1, 3, kF32), static_cast<double>(1.0f / 3.0f));
  EXPECT_TRUE(std::isnan(floatBinary(FloatBinary::Div, 0, 0, kF32)));
  EXPECT_TRUE(std::isnan(floatBinary(FloatBinary::Sub, INFINITY, INFINITY, kF16)));
}

TEST(BuiltinFolding, MinAndMaxPropagateNaNAndOrderSignedZeros) {
  const double nan = std::nan("");
  for (FloatBinary kind : {FloatBinary::Min, FloatBinary::Max}) {
    EXPECT_TRUE(std::isnan(floatBinary(kind, nan, 1, kF32)));
    EXPECT_TRUE(std::isnan(floatBinary(kind, 1, nan, kF32)));
  }
  EXPECT_TRUE(std::signbit(floatBinary(FloatBinary::Min, 0.0, -0.0, kF32)));
  EXPECT_TRUE(std::signbit(floatBinary(FloatBinary::Min, -0.0, 0.0, kF32)));
  EXPECT_FALSE(std::signbit(floatBinary(FloatBinary::Max, 0.0, -0.0, kF32)));
  EXPECT_FALSE(std::signbit(floatBinary(FloatBinary::Max, -0.0, 0.0, kF32)));
  EXPECT_EQ(floatBinary(FloatBinary::Min, -1, 2, kF16), -1);
  // The sum of opposite zeros is +0; of two negative ones, -0.
  EXPECT_FALSE(std::signbit(floatBinary(FloatBinary::Add, 0.0, -0.0, kF32)));
  EXPECT_TRUE(std::signbit(floatBinary(FloatBinary::Add, -0.0, -0.0, kF32)));
}

TEST(BuiltinFolding, FmaRoundsOnce) {
  // In f32, (1 + 2^-12)^2 = 1 + 2^-11 + 2^-24 is a tie; an addend of 2^-100
  // is lost in the double sum, which rounded again would go to even (down).
  // The exact sum is just above the tie and rounds up.
  const double t = 1 + std::ldexp(1, -12);
  EXPECT_EQ(fma(t, t, std::ldexp(1, -100), kF32), 1 + std::ldexp(1, -11) + std::ldexp(1, -23));
  EXPECT_EQ(fma(t, t, -std::ldexp(1, -100), kF32), 1 + std::ldexp(1, -11));
  EXPECT_EQ(fma(t, t, std::ldexp(1, -100), kF32),
            static_cast<double>(std::fmaf(float(t), float(t), std::ldexp(1.0f, -100))));
  // In f16 an exact product on a tie, nudged by the least subnormal.
  const double a = 1 + std::ldexp(1, -6), b = 1 + std::ldexp(1, -5); // exact in f16
  const double product = a * b;                                      // 1 + 3*2^-6 + 2^-11: a tie in f16
  ASSERT_EQ(kF16.round(product), 1 + 3 * std::ldexp(1, -6));         // ties to even, down
  const double tiny = std::ldexp(1, -24);                            // the least f16 subnormal
  EXPECT_EQ(fma(a, b, tiny, kF16), 1 + 3 * std::ldexp(1, -6) + std::ldexp(1, -10));
  EXPECT_EQ(fma(a, b, -tiny, kF16), 1 + 3 * std::ldexp(1, -6));
  // The same tie reached from below by a negative addend.
  EXPECT_EQ(fma(a, b, 0, kF16), 1 + 3 * std::ldexp(1, -6));
  // f64 uses the library's fma: the product's low bits survive.
  const double x = 1 + std::ldexp(1, -30);
  EXPECT_EQ(fma(x, x, -1, kF64), std::ldexp(1, -29) + std::ldexp(1, -60));
  // Against the library's single-rounded f32 fma, over random operands of
  // all magnitudes.
  std::mt19937 random(26);
  std::uniform_int_distribution<uint32_t> bits;
  for (int i = 0; i < 20000; ++i) {
    float fa, fb, fc;
    uint32_t raw[3] = {bits(random), bits(random), bits(random)};
    std::memcpy(&fa, &raw[0], 4), std::memcpy(&fb, &raw[1], 4), std::memcpy(&fc, &raw[2], 4);
    // Nearby exponents make the interesting ties; keep some operands close.
    if (i % 2 && std::isnormal(fa) && std::isnormal(fb) && std::isnormal(fc))
      fc = std::ldexp(fc, -std::ilogb(fc) + std::ilogb(fa) + std::ilogb(fb) - 24);
    float expected = std::fmaf(fa, fb, fc);
    double got = fma(fa, fb, fc, kF32);
    if (std::isnan(expected)) EXPECT_TRUE(std::isnan(got));
    else EXPECT_EQ(got, static_cast<double>(expected)) << fa << " * " << fb << " + " << fc;
  }
}

TEST(BuiltinFolding, ComparisonsOfNaNAndSignedness) {
  const double nan = std::nan("");
  EXPECT_FALSE(cmpf(CmpFPredicate::oeq, nan, nan));
  EXPECT_TRUE(cmpf(CmpFPredicate::une, nan, nan));
  EXPECT_TRUE(cmpf(CmpFPredicate::uno, nan, 1));
  EXPECT_FALSE(cmpf(CmpFPredicate::ord, 1, nan));
  EXPECT_TRUE(cmpf(CmpFPredicate::oeq, 0.0, -0.0));
  EXPECT_TRUE(cmpf(CmpFPredicate::ult, nan, 1));
  EXPECT_FALSE(cmpf(CmpFPredicate::olt, nan, 1));
  EXPECT_TRUE(cmpi(CmpIPredicate::slt, 0x80, 0x7F, 8));
  EXPECT_FALSE(cmpi(CmpIPredicate::ult, 0x80, 0x7F, 8));
  EXPECT_TRUE(cmpi(CmpIPredicate::uge, ~uint64_t(0), 0, 64));
  EXPECT_TRUE(cmpi(CmpIPredicate::sle, 1, 1, 1));
}

TEST(BuiltinFolding, Conversions) {
  EXPECT_EQ(signExtend(0x80, 8), ~uint64_t(0x7F));
  // A 64-bit integer converts to f32 rounded once: 2^53 + 2^29 + 1 is above
  // the f32 tie 2^53 + 2^29, which a conversion through double would hit.
  const uint64_t big = (uint64_t(1) << 53) + (uint64_t(1) << 29) + 1;
  EXPECT_EQ(intToFloat(big, 64, false, kF32), std::ldexp(1, 53) + std::ldexp(1, 30));
  EXPECT_EQ(intToFloat(0xFF, 8, true, kF16), -1);
  EXPECT_EQ(intToFloat(2049, 32, true, kF16), 2048);
  EXPECT_TRUE(std::isinf(intToFloat(70000, 32, false, kF16)));
  EXPECT_EQ(floatToInt(-2.9, 8, true), 0xFEu);
  EXPECT_EQ(floatToInt(-0.5, 8, false), 0u);
  EXPECT_EQ(floatToInt(255.9, 8, false), 255u);
  EXPECT_EQ(floatToInt(256, 8, false), std::nullopt);
  EXPECT_EQ(floatToInt(-1, 8, false), std::nullopt);
  EXPECT_EQ(floatToInt(128, 8, true), std::nullopt);
  EXPECT_EQ(floatToInt(-129, 8, true), std::nullopt);
  EXPECT_EQ(floatToInt(std::nan(""), 32, true), std::nullopt);
  EXPECT_EQ(floatToInt(INFINITY, 64, true), std::nullopt);
  EXPECT_EQ(floatToInt(std::ldexp(-1, 63), 64, true), uint64_t(1) << 63);
}

TEST(BuiltinFolding, BitsOfEachFormat) {
  struct Case {
    const FloatFormat &format;
    double value;
    uint64_t bits;
  };
  const Case cases[] = {
      {kF16, 1, 0x3C00},
      {kF16, -2, 0xC000},
      {kF16, 65504, 0x7BFF},
      {kF16, std::ldexp(1, -24), 0x0001},
      {kF16, -0.0, 0x8000},
      {kF16, INFINITY, 0x7C00},
      {kBF16, 1, 0x3F80},
      {kBF16, -INFINITY, 0xFF80},
      {kF32, 1, 0x3F800000},
      {kF32, std::ldexp(1, -149), 1},
      {kF64, 1, 0x3FF0000000000000},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(floatToBits(c.value, c.format), c.bits) << c.value << " in " << c.format.keyword.str();
    EXPECT_EQ(bitsToFloat(c.bits, c.format), c.value) << std::hex << c.bits << " in " << c.format.keyword.str();
  }
  // A NaN has no one encoding: neither direction answers.
  EXPECT_EQ(bitsToFloat(0x7C01, kF16), std::nullopt);
  EXPECT_EQ(bitsToFloat(0x7FF8000000000001, kF64), std::nullopt);
  EXPECT_EQ(floatToBits(std::nan(""), kBF16), std::nullopt);
}

} // namespace
} // namespace omta::fold
