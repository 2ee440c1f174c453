// SPDX-License-Identifier: Apache-2.0
// The predicates of the dialect's type constraints.
#include "tazu/Constraints.h"

#include <algorithm>
#include <initializer_list>

#include "omta/IR/BuiltinTypes.h"

namespace omta::tazu {

namespace detail {
namespace {

// Answers yes-or-no questions about types, holding no state. The OrVector predicates pass a scalar
// test to isScalarOrVectorOf, which applies it to the type itself or to the element of a
// fixed-length rank-1 vector, so they differ only in that test.
bool isSignlessOfWidth(Type type, std::initializer_list<unsigned> widths) {
  return std::any_of(widths.begin(), widths.end(), [&](unsigned w) { return type.isSignlessInteger(w); });
}

// The element type of a fixed-length vector of rank 1, else null.
Type rank1FixedElement(Type type) {
  auto vector = vorn::dyn_cast<VectorType>(type);
  // Null covers both non-vectors and vectors of the wrong shape, such as 4x4 or scalable ones;
  // callers that accept scalars must tell these apart themselves.
  if (!vector || vector.getRank() != 1 || vector.isScalable()) return Type();
  return vector.getElementType();
}

bool isMatrixElement(Type type) {
  if (auto integer = vorn::dyn_cast<IntegerType>(type)) {
    // Signedness is not looked at here, unlike in the signless tests below.
    unsigned width = integer.getWidth();
    return width == 8 || width == 16 || width == 32;
  }
  return type.isF32() || type.isTF32() || type.isF16() || type.isBF16();
}

bool isBlockInt(Type type) { return isSignlessOfWidth(type, {8, 16, 32, 64}); }
bool isNarrowInt(Type type) { return isSignlessOfWidth(type, {8, 4}); }
bool isHalfFloat(Type type) { return type.isF16() || type.isBF16(); }
bool isI8(Type type) { return type.isSignlessInteger(8); }

// A scalar accepted by `element`, or a fixed rank-1 vector of one.
bool isScalarOrVectorOf(Type type, bool (*element)(Type)) {
  if (Type inner = rank1FixedElement(type)) return element(inner);
  // A vector that gets here had an unsupported shape, so it is refused before the scalar test
  // runs.
  return !vorn::isa<VectorType>(type) && element(type);
}

} // namespace

bool isVORNPointer(Type type) { return vorn::isa<VORN::VORNPointerType>(type); }
bool isSignlessI32(Type type) { return type.isSignlessInteger(32); }
bool isMatrixElementVector(Type type) {
  Type element = rank1FixedElement(type);
  // No scalar fallback here: a plain f32 is refused, a vector of four f32 passes.
  return element && isMatrixElement(element);
}
bool isBlockIntOrVector(Type type) { return isScalarOrVectorOf(type, &isBlockInt); }
bool isNarrowIntOrVector(Type type) { return isScalarOrVectorOf(type, &isNarrowInt); }
bool isHalfFloatOrVector(Type type) { return isScalarOrVectorOf(type, &isHalfFloat); }
bool isSignlessI32OrI64(Type type) { return isSignlessOfWidth(type, {32, 64}); }
bool isI8OrVector(Type type) { return isScalarOrVectorOf(type, &isI8); }
bool isGlobalOrGenericPointer(Type type) {
  auto pointer = vorn::dyn_cast<VORN::VORNPointerType>(type);
  // Pointers in other address spaces, including 0, are refused.
  return pointer && (pointer.getAddressSpace() == 1 || pointer.getAddressSpace() == 4);
}

} // namespace detail
} // namespace omta::tazu
