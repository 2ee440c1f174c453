// SPDX-License-Identifier: Apache-2.0
// The shared constraints: their predicates and the one message form of each
// kind.
#include "tazu/Constraints.h"

#include <algorithm>
#include <initializer_list>

#include "omta/IR/BuiltinTypes.h"

namespace omta::tazu {

LogicalResult TypeConstraint::verify(Operation *op, Type type, vorn::StringRef role, unsigned index) const {
  if (accepts(type)) return success();
  return op->emitOpError(role) << " #" << index << " must be " << description << ", but got " << type;
}

LogicalResult AttrConstraint::verify(Attribute attr, vorn::StringRef name, EmitErrorFn emitError) const {
  if (!attr || accepts(attr)) return success();
  // A caller without a callback still gets the failure, just no text.
  if (!emitError) return failure();
  return emitError() << "attribute '" << name << "' failed to satisfy constraint: " << description;
}

namespace detail {
namespace {

bool isSignlessOfWidth(Type type, std::initializer_list<unsigned> widths) {
  return std::any_of(widths.begin(), widths.end(), [&](unsigned w) { return type.isSignlessInteger(w); });
}

// The element type of a fixed-length vector of rank 1, else null.
Type rank1FixedElement(Type type) {
  auto vector = vorn::dyn_cast<VectorType>(type);
  if (!vector || vector.getRank() != 1 || vector.isScalable()) return Type();
  return vector.getElementType();
}

bool isMatrixElement(Type type) {
  if (auto integer = vorn::dyn_cast<IntegerType>(type)) {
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
  return !vorn::isa<VectorType>(type) && element(type);
}

bool isSignlessIntegerAttrOfWidth(Attribute attr, unsigned width) {
  auto integer = vorn::dyn_cast<IntegerAttr>(attr);
  return integer && integer.getType().isSignlessInteger(width);
}

} // namespace

bool isVORNPointer(Type type) { return vorn::isa<VORN::VORNPointerType>(type); }
bool isSignlessI32(Type type) { return type.isSignlessInteger(32); }
bool isMatrixElementVector(Type type) {
  Type element = rank1FixedElement(type);
  return element && isMatrixElement(element);
}
bool isBlockIntOrVector(Type type) { return isScalarOrVectorOf(type, &isBlockInt); }
bool isNarrowIntOrVector(Type type) { return isScalarOrVectorOf(type, &isNarrowInt); }
bool isHalfFloatOrVector(Type type) { return isScalarOrVectorOf(type, &isHalfFloat); }
bool isSignlessI32OrI64(Type type) { return isSignlessOfWidth(type, {32, 64}); }
bool isI8OrVector(Type type) { return isScalarOrVectorOf(type, &isI8); }
bool isGlobalOrGenericPointer(Type type) {
  auto pointer = vorn::dyn_cast<VORN::VORNPointerType>(type);
  return pointer && (pointer.getAddressSpace() == 1 || pointer.getAddressSpace() == 4);
}
bool isSignlessI32Attr(Attribute attr) { return isSignlessIntegerAttrOfWidth(attr, 32); }
bool isSignlessI1Attr(Attribute attr) { return isSignlessIntegerAttrOfWidth(attr, 1); }

} // namespace detail
} // namespace omta::tazu
