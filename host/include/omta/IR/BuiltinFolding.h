// SPDX-License-Identifier: Apache-2.0
// The arithmetic the builtin operations fold with, on plain values: integers
// as their bits at a width of 1 to 64, floats as doubles that hold a value of
// the operation's format. Each answers nothing where the operation has no
// defined value (a division by zero, a shift by the width, a conversion out
// of range), so that folding leaves such an operation as it is.
#pragma once

#include <cstdint>
#include <optional>

#include "omta/IR/BuiltinTypes.h"

namespace omta::fold {

enum class IntBinary : uint8_t {
  Add,
  Sub,
  Mul,
  DivS,
  DivU,
  RemS,
  RemU,
  And,
  Or,
  Xor,
  Shl,
  ShrS,
  ShrU,
  MinS,
  MaxS,
  MinU,
  MaxU
};
enum class FloatBinary : uint8_t { Add, Sub, Mul, Div, Min, Max };

// The bits of `kind` on `a` and `b` (bits of `width`), wrapped at `width`.
std::optional<uint64_t> intBinary(IntBinary kind, uint64_t a, uint64_t b, unsigned width);

// `kind` on two values of `format`, rounded once to it (ties to even). Min
// and max give NaN when either is NaN and order -0 before +0.
double floatBinary(FloatBinary kind, double a, double b, const FloatFormat &format);
// a * b + c rounded once to `format`.
double fma(double a, double b, double c, const FloatFormat &format);

// The comparison predicates, in the order of their keywords (cmpi's
// `eq ne slt sle sgt sge ult ule ugt uge`, cmpf's `oeq one olt ole ogt oge
// ord ueq une ult ule ugt uge uno`).
enum class CmpIPredicate : uint8_t { eq, ne, slt, sle, sgt, sge, ult, ule, ugt, uge };
enum class CmpFPredicate : uint8_t { oeq, one, olt, ole, ogt, oge, ord, ueq, une, ult, ule, ugt, uge, uno };
bool cmpi(CmpIPredicate predicate, uint64_t a, uint64_t b, unsigned width);
bool cmpf(CmpFPredicate predicate, double a, double b);

// Integer conversions, from bits of `fromWidth`.
uint64_t signExtend(uint64_t bits, unsigned fromWidth);
// The integer (signed or unsigned bits of `width`) as the nearest value of
// `format`, rounded once.
double intToFloat(uint64_t bits, unsigned width, bool isSigned, const FloatFormat &format);
// The value truncated toward zero as a signed or unsigned integer of `width`
// bits; nothing for NaN, infinities and values out of range.
std::optional<uint64_t> floatToInt(double value, unsigned width, bool isSigned);

// The bits of a value of `format`, and back. A NaN has no one encoding here
// (a double does not keep a narrower format's payload): both answer nothing.
std::optional<uint64_t> floatToBits(double value, const FloatFormat &format);
std::optional<double> bitsToFloat(uint64_t bits, const FloatFormat &format);

} // namespace omta::fold
