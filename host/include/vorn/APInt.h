// SPDX-License-Identifier: Apache-2.0
// Fixed-width integers of 1 to 64 bits. The value is kept masked to the width;
// signed views sign-extend from the top bit. Wider integers are refused by the
// readers with a clear error rather than silently truncated.
#pragma once

#include <cstdint>
#include <string>

namespace vorn {

class APInt {
public:
  static constexpr unsigned kMaxBitWidth = 64;

  APInt() = default;
  // `width` must be in [1, 64]; the readers check widths before constructing.
  APInt(unsigned width, uint64_t value, bool isSigned = false)
      : width(width < 1 ? 1 : (width > kMaxBitWidth ? kMaxBitWidth : width)), bits(value & mask(this->width)) {
    (void)isSigned;
  }

  unsigned getBitWidth() const { return width; }
  uint64_t getZExtValue() const { return bits; }
  int64_t getSExtValue() const {
    if (width == 64) return static_cast<int64_t>(bits);
    uint64_t sign = uint64_t(1) << (width - 1);
    return static_cast<int64_t>((bits ^ sign) - sign);
  }
  bool isZero() const { return bits == 0; }
  bool isNegative() const { return (bits >> (width - 1)) & 1; }

  // True when `value` is representable as a signed / unsigned integer of `width` bits.
  static bool isSignedIntN(unsigned width, int64_t value) {
    if (width >= 64) return true;
    int64_t lo = -(int64_t(1) << (width - 1)), hi = (int64_t(1) << (width - 1)) - 1;
    return value >= lo && value <= hi;
  }
  static bool isUIntN(unsigned width, uint64_t value) { return width >= 64 || value <= mask(width); }

  std::string toString(bool isSigned) const {
    return isSigned ? std::to_string(getSExtValue()) : std::to_string(getZExtValue());
  }

  friend bool operator==(const APInt &a, const APInt &b) { return a.width == b.width && a.bits == b.bits; }

  static constexpr uint64_t mask(unsigned width) { return width >= 64 ? ~uint64_t(0) : ((uint64_t(1) << width) - 1); }

private:
  unsigned width = 1;
  uint64_t bits = 0;
};

} // namespace vorn
