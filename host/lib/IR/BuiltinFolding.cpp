// SPDX-License-Identifier: Apache-2.0
#include "omta/IR/BuiltinFolding.h"

#include <bit>
#include <cmath>

#include "vorn/APInt.h"

namespace omta::fold {

uint64_t signExtend(uint64_t bits, unsigned fromWidth) { return vorn::APInt(fromWidth, bits).getSExtValue(); }

std::optional<uint64_t> intBinary(IntBinary kind, uint64_t a, uint64_t b, unsigned width) {
  const uint64_t mask = vorn::APInt::mask(width);
  a &= mask, b &= mask;
  const int64_t sa = static_cast<int64_t>(signExtend(a, width)), sb = static_cast<int64_t>(signExtend(b, width));
  const int64_t minSigned = static_cast<int64_t>(signExtend(uint64_t(1) << (width - 1), width));
  uint64_t result = 0;
  switch (kind) {
  case IntBinary::Add: result = a + b; break;
  case IntBinary::Sub: result = a - b; break;
  case IntBinary::Mul: result = a * b; break;
  case IntBinary::DivS:
  case IntBinary::RemS:
    // The quotient of the minimum by -1 does not fit; at 64 bits C++ would
    // not even compute it.
    if (b == 0 || (sa == minSigned && sb == -1)) return std::nullopt;
    result = static_cast<uint64_t>(kind == IntBinary::DivS ? sa / sb : sa % sb);
    break;
  case IntBinary::DivU:
  case IntBinary::RemU:
    if (b == 0) return std::nullopt;
    result = kind == IntBinary::DivU ? a / b : a % b;
    break;
  case IntBinary::And: result = a & b; break;
  case IntBinary::Or: result = a | b; break;
  case IntBinary::Xor: result = a ^ b; break;
  case IntBinary::Shl:
  case IntBinary::ShrS:
  case IntBinary::ShrU:
    // The amount is read unsigned: a "negative" one is a huge shift.
    if (b >= width) return std::nullopt;
    result = kind == IntBinary::Shl ? a << b : kind == IntBinary::ShrU ? a >> b : static_cast<uint64_t>(sa >> b);
    break;
  case IntBinary::MinS: result = sa < sb ? a : b; break;
  case IntBinary::MaxS: result = sa > sb ? a : b; break;
  case IntBinary::MinU: result = a < b ? a : b; break;
  case IntBinary::MaxU: result = a > b ? a : b; break;
  }
  return result & mask;
}

// Sums, differences, products and quotients of two values of a format of p
// bits, computed in double (53 bits, at least 2p + 2 for p <= 24) and then
// rounded to the format, are rounded once: the double result is never a tie
// of the narrower format unless the exact one is.
double floatBinary(FloatBinary kind, double a, double b, const FloatFormat &format) {
  double result = 0;
  switch (kind) {
  case FloatBinary::Add: result = a + b; break;
  case FloatBinary::Sub: result = a - b; break;
  case FloatBinary::Mul: result = a * b; break;
  case FloatBinary::Div: result = a / b; break;
  case FloatBinary::Min:
  case FloatBinary::Max: {
    if (std::isnan(a) || std::isnan(b)) return std::nan("");
    // -0 orders before +0: between equal values the sign bit decides.
    bool aFirst = a < b || (a == b && std::signbit(a));
    return (kind == FloatBinary::Min) == aFirst ? a : b;
  }
  }
  return format.round(result);
}

// For f64, the library's fma rounds once. For the narrower formats the exact
// product fits a double (at most 2 * 24 bits, exponents far inside its
// range), and the sum s + t == a * b + c is exact with t the error of s
// (Knuth's two-sum). Every tie of the narrower format is a double, so no tie
// lies strictly between the exact value and s: rounding s gives the exact
// value's rounding, except when s is itself a tie and t breaks it. Then the
// double next to s on t's side, which is no tie (ties are far apart), lies
// on the exact value's side of s and rounds as the exact value does.
double fma(double a, double b, double c, const FloatFormat &format) {
  if (format.mantissaBits >= 52) return std::fma(a, b, c);
  const double product = a * b;
  const double s = product + c;
  if (!std::isfinite(s)) return format.round(s);
  const double bb = s - product;
  const double t = (product - (s - bb)) + (c - bb);
  if (t == 0) return format.round(s);
  const bool isTie = format.round(std::nextafter(s, INFINITY)) != format.round(std::nextafter(s, -INFINITY));
  if (!isTie) return format.round(s);
  return format.round(std::nextafter(s, t > 0 ? INFINITY : -INFINITY));
}

bool cmpi(CmpIPredicate predicate, uint64_t a, uint64_t b, unsigned width) {
  const uint64_t mask = vorn::APInt::mask(width);
  a &= mask, b &= mask;
  const int64_t sa = static_cast<int64_t>(signExtend(a, width)), sb = static_cast<int64_t>(signExtend(b, width));
  switch (predicate) {
  case CmpIPredicate::eq: return a == b;
  case CmpIPredicate::ne: return a != b;
  case CmpIPredicate::slt: return sa < sb;
  case CmpIPredicate::sle: return sa <= sb;
  case CmpIPredicate::sgt: return sa > sb;
  case CmpIPredicate::sge: return sa >= sb;
  case CmpIPredicate::ult: return a < b;
  case CmpIPredicate::ule: return a <= b;
  case CmpIPredicate::ugt: return a > b;
  case CmpIPredicate::uge: return a >= b;
  }
  return false;
}

bool cmpf(CmpFPredicate predicate, double a, double b) {
  const bool unordered = std::isnan(a) || std::isnan(b);
  switch (predicate) {
  case CmpFPredicate::oeq: return !unordered && a == b;
  case CmpFPredicate::one: return !unordered && a != b;
  case CmpFPredicate::olt: return !unordered && a < b;
  case CmpFPredicate::ole: return !unordered && a <= b;
  case CmpFPredicate::ogt: return !unordered && a > b;
  case CmpFPredicate::oge: return !unordered && a >= b;
  case CmpFPredicate::ord: return !unordered;
  case CmpFPredicate::ueq: return unordered || a == b;
  case CmpFPredicate::une: return unordered || a != b;
  case CmpFPredicate::ult: return unordered || a < b;
  case CmpFPredicate::ule: return unordered || a <= b;
  case CmpFPredicate::ugt: return unordered || a > b;
  case CmpFPredicate::uge: return unordered || a >= b;
  case CmpFPredicate::uno: return unordered;
  }
  return false;
}

// The magnitude rounded to odd at 53 bits (cut, and the lowest kept bit set
// when anything was cut) is exact in a double, and rounding that to a format
// of at most 51 bits gives the magnitude's own rounding. A double target
// rounds once in the conversion itself.
static double magnitudeToFloat(uint64_t magnitude, const FloatFormat &format) {
  if (format.mantissaBits >= 52 || magnitude < (uint64_t(1) << 53)) return format.round(static_cast<double>(magnitude));
  const int cut = std::bit_width(magnitude) - 53;
  const uint64_t kept = (magnitude >> cut) | ((magnitude & ((uint64_t(1) << cut) - 1)) != 0 ? 1 : 0);
  return format.round(std::ldexp(static_cast<double>(kept), cut));
}

double intToFloat(uint64_t bits, unsigned width, bool isSigned, const FloatFormat &format) {
  bits &= vorn::APInt::mask(width);
  if (!isSigned) return magnitudeToFloat(bits, format);
  const uint64_t extended = signExtend(bits, width);
  const bool negative = static_cast<int64_t>(extended) < 0;
  const double magnitude = magnitudeToFloat(negative ? 0 - extended : extended, format);
  return negative ? -magnitude : magnitude;
}

std::optional<uint64_t> floatToInt(double value, unsigned width, bool isSigned) {
  if (!std::isfinite(value)) return std::nullopt;
  const double truncated = std::trunc(value);
  if (isSigned) {
    const double limit = std::ldexp(1.0, static_cast<int>(width) - 1);
    if (truncated < -limit || truncated >= limit) return std::nullopt;
    return static_cast<uint64_t>(static_cast<int64_t>(truncated)) & vorn::APInt::mask(width);
  }
  if (truncated < 0 || truncated >= std::ldexp(1.0, static_cast<int>(width))) return std::nullopt;
  // -0.5 truncates to -0, which is 0.
  return static_cast<uint64_t>(truncated < 0 ? 0 : truncated);
}

std::optional<uint64_t> floatToBits(double value, const FloatFormat &format) {
  if (std::isnan(value)) return std::nullopt;
  if (format.mantissaBits >= 52) return std::bit_cast<uint64_t>(value);
  const uint64_t sign = std::signbit(value) ? uint64_t(1) << (format.getWidth() - 1) : 0;
  const uint64_t exponentAllOnes = (uint64_t(1) << format.exponentBits) - 1;
  value = std::fabs(format.round(value));
  if (std::isinf(value)) return sign | exponentAllOnes << format.mantissaBits;
  if (value == 0) return sign;
  const int minExponent = 1 - format.getExponentBias();
  const int exponent = std::max(std::ilogb(value), minExponent);
  // The significand as an integer of mantissaBits + 1 bits (exact: the
  // value is one of the format's); a subnormal's has no leading one.
  const auto significand = static_cast<uint64_t>(std::ldexp(value, static_cast<int>(format.mantissaBits) - exponent));
  const bool normal = significand >> format.mantissaBits;
  const uint64_t biased = normal ? static_cast<uint64_t>(exponent + format.getExponentBias()) : 0;
  return sign | biased << format.mantissaBits | (significand & ((uint64_t(1) << format.mantissaBits) - 1));
}

std::optional<double> bitsToFloat(uint64_t bits, const FloatFormat &format) {
  if (format.mantissaBits >= 52) {
    double value = std::bit_cast<double>(bits);
    return std::isnan(value) ? std::nullopt : std::optional<double>(value);
  }
  const uint64_t fraction = bits & ((uint64_t(1) << format.mantissaBits) - 1);
  const uint64_t biased = (bits >> format.mantissaBits) & ((uint64_t(1) << format.exponentBits) - 1);
  const bool negative = (bits >> (format.getWidth() - 1)) & 1;
  double magnitude = 0;
  if (biased == (uint64_t(1) << format.exponentBits) - 1) {
    if (fraction != 0) return std::nullopt;
    magnitude = INFINITY;
  } else {
    const uint64_t significand = biased ? fraction | uint64_t(1) << format.mantissaBits : fraction;
    const int exponent = (biased ? static_cast<int>(biased) : 1) - format.getExponentBias();
    magnitude = std::ldexp(static_cast<double>(significand), exponent - static_cast<int>(format.mantissaBits));
  }
  return negative ? -magnitude : magnitude;
}

} // namespace omta::fold
