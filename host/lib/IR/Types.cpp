// SPDX-License-Identifier: Apache-2.0
// The builtin types, and the questions verifiers ask of any type.
#include <algorithm>
#include <cmath>

#include "omta/IR/BuiltinTypes.h"
#include "omta/IR/Diagnostics.h"
#include "omta/IR/Dialect.h"

namespace omta {

// A type carries no context of its own; it is reached through the dialect that registered the
// type's class. The type must not be null.
OMTAContext *Type::getContext() const { return impl->abstract->dialect->getContext(); }

bool Type::isIndex() const { return vorn::isa<IndexType>(*this); }
bool Type::isF16() const { return vorn::isa<Float16Type>(*this); }
bool Type::isBF16() const { return vorn::isa<BFloat16Type>(*this); }
bool Type::isF32() const { return vorn::isa<Float32Type>(*this); }
bool Type::isTF32() const { return vorn::isa<FloatTF32Type>(*this); }
bool Type::isF64() const { return vorn::isa<Float64Type>(*this); }
bool Type::isInteger() const { return vorn::isa<IntegerType>(*this); }
// Matches on width alone, so signed, unsigned and signless integers of that width all qualify. The
// signless variant below is stricter.
bool Type::isInteger(unsigned width) const {
  auto t = vorn::dyn_cast<IntegerType>(*this);
  return t && t.getWidth() == width;
}
bool Type::isSignlessInteger() const {
  auto t = vorn::dyn_cast<IntegerType>(*this);
  return t && t.isSignless();
}
bool Type::isSignlessInteger(unsigned width) const {
  auto t = vorn::dyn_cast<IntegerType>(*this);
  return t && t.isSignless() && t.getWidth() == width;
}
bool Type::isSignedInteger() const {
  auto t = vorn::dyn_cast<IntegerType>(*this);
  return t && t.isSigned();
}
bool Type::isUnsignedInteger() const {
  auto t = vorn::dyn_cast<IntegerType>(*this);
  return t && t.isUnsigned();
}
// Index is not an integer in these queries, which is why it is named separately here and in the
// combined query below.
bool Type::isIntOrIndex() const { return isInteger() || isIndex(); }
bool Type::isIntOrFloat() const { return isInteger() || vorn::isa<FloatType>(*this); }
bool Type::isIntOrIndexOrFloat() const { return isIntOrFloat() || isIndex(); }

// Returns 0 for anything without a width of its own, index and vectors included, so callers must
// treat 0 as "no width" and not as a size.
unsigned Type::getIntOrFloatBitWidth() const {
  if (auto t = vorn::dyn_cast<IntegerType>(*this)) return t.getWidth();
  if (auto t = vorn::dyn_cast<FloatType>(*this)) return t.getWidth();
  return 0;
}

// Unwraps vectors only. One step is enough, since VectorType::get() refuses a vector as element
// type.
Type getElementTypeOrSelf(Type type) {
  if (auto v = vorn::dyn_cast<VectorType>(type)) return v.getElementType();
  return type;
}

// Integer types are requested often, so each pair of signedness and width has a slot in the
// context that answers repeated requests without going through the uniquer.
IntegerType IntegerType::get(OMTAContext *context, unsigned width, SignednessSemantics signedness) {
  if (width == 0 || width > kMaxWidth)
    report_fatal_error("IntegerType::get: width " + std::to_string(width) + " is outside [1, " +
                       std::to_string(kMaxWidth) + "]");
  // Relies on Unsigned being the last enumerator. The value is used as a table index below, so it
  // has to be checked first.
  if (signedness > Unsigned)
    report_fatal_error("IntegerType::get: invalid signedness " + std::to_string(unsigned(signedness)));
  static_assert(OMTAContext::kIntegerTypeWidths == kMaxWidth + 1);
  // One row of kMaxWidth + 1 slots per signedness, indexed by width: signedness 1 and width 8 use
  // slot kIntegerTypeWidths + 8. Column 0 stays unused because width 0 is refused above.
  std::atomic<const void *> &slot = context->integerTypes[signedness * OMTAContext::kIntegerTypeWidths + width];
  // The acquire pairs with the release store below, so a thread that sees the pointer also sees
  // the finished storage behind it. Threads that both miss ask the uniquer for the same key and
  // store the same pointer.
  if (const void *known = slot.load(std::memory_order_acquire))
    return vorn::cast<IntegerType>(Type::getFromOpaquePointer(known));
  IntegerType type = getUniqued(context, width, signedness);
  slot.store(type.getAsOpaquePointer(), std::memory_order_release);
  return type;
}
unsigned IntegerType::getWidth() const { return getImpl()->width; }
IntegerType::SignednessSemantics IntegerType::getSignedness() const { return getImpl()->signedness; }

IndexType IndexType::get(OMTAContext *context) { return getUniqued(context); }

#define OMTA_FLOAT_GET(Class)                                                                                          \
  Class Class::get(OMTAContext *context) { return getUniqued(context); }
OMTA_FLOAT_GET(Float16Type)
OMTA_FLOAT_GET(BFloat16Type)
OMTA_FLOAT_GET(FloatTF32Type)
OMTA_FLOAT_GET(Float32Type)
OMTA_FLOAT_GET(Float64Type)
#undef OMTA_FLOAT_GET

namespace {
// Every float class, once: the questions FloatType answers go through them in turn.
template <typename... Classes> struct FloatClassList {
  static bool contains(Type t) { return vorn::isa<Classes...>(t); }
  static const FloatFormat *formatOf(Type t) {
    // Stays null if no class matches. The fold over || stops at the first match, so later classes
    // are not tested.
    const FloatFormat *format = nullptr;
    (void)((vorn::isa<Classes>(t) ? (format = &Classes::format, true) : false) || ...);
    return format;
  }
  // An unknown keyword yields a null type and no diagnostic; reporting it is left to the caller.
  static FloatType get(OMTAContext *context, vorn::StringRef keyword) {
    FloatType type;
    (void)((keyword == Classes::format.keyword ? (type = Classes::get(context), true) : false) || ...);
    return type;
  }
  static bool isKeyword(vorn::StringRef keyword) { return ((keyword == Classes::format.keyword) || ...); }
};
using FloatClasses = FloatClassList<Float16Type, BFloat16Type, FloatTF32Type, Float32Type, Float64Type>;
} // namespace

// All fraction bits set at the highest exponent. With 10 fraction bits and a bias of 15 this is (2
// - 1/1024) * 32768 = 65504.
double FloatFormat::getLargestFinite() const {
  double fraction = 2.0 - std::ldexp(1.0, -static_cast<int>(mantissaBits));
  return std::ldexp(fraction, getExponentBias());
}

// Gives the nearest value of this format, still held in a double. Zeros, infinities and NaNs pass
// through unchanged, as does any value when the format has at least the 52 fraction bits of a
// double.
double FloatFormat::round(double value) const {
  if (mantissaBits >= 52 || !std::isfinite(value) || value == 0) return value;
  // The spacing of the format's values around `value`: fixed below the
  // smallest normal exponent (subnormals), else its exponent less the
  // fraction bits. Scaling by a power of two is exact, and nearbyint rounds
  // ties to even in the default rounding mode.
  const int minExponent = 1 - getExponentBias();
  // With 10 fraction bits, 2049 has exponent 11 and spacing 2^1. Scaled it is 1024.5, which rounds
  // to the even 1024, giving 2048.
  const int exponent = std::max(std::ilogb(value), minExponent);
  const int spacing = exponent - static_cast<int>(mantissaBits);
  const double rounded = std::ldexp(std::nearbyint(std::ldexp(value, -spacing)), spacing);
  // Compared after rounding, so values just above the largest finite one can still round down to
  // it. With a limit of 65504 and a spacing of 32, 65519 becomes 65504, while 65520 is a tie that
  // rounds to 65536 and becomes infinity. The sign is kept.
  if (std::fabs(rounded) > getLargestFinite()) return std::copysign(INFINITY, value);
  return rounded;
}

bool FloatType::classof(Type t) { return FloatClasses::contains(t); }
FloatType FloatType::get(OMTAContext *context, vorn::StringRef keyword) { return FloatClasses::get(context, keyword); }
bool FloatType::isKeyword(vorn::StringRef keyword) { return FloatClasses::isKeyword(keyword); }
// The lookup finds a format for any non-null FloatType, because classof() tests against the same
// class list.
const FloatFormat &FloatType::getFormat() const { return *FloatClasses::formatOf(*this); }

// The key's arrays may point to the caller's memory, such as the local flags in VectorType::get(),
// so they are copied into the arena that also holds the storage.
detail::VectorTypeStorage *detail::VectorTypeStorage::construct(StorageAllocator &a, const KeyTy &k) {
  auto *s = new (a.allocate<VectorTypeStorage>()) VectorTypeStorage();
  s->shape = a.copyInto(k.shape);
  s->elementType = k.elementType;
  s->scalable = a.copyInto(k.scalable);
  // "vector<" ... ">", each dimension at most 20 digits, its brackets and 'x'.
  s->printedSize = 8;
  // 20 digits, two brackets and an 'x' make 23 per dimension, so two dimensions add 46 to the 8
  // above. It is an upper bound and not the exact length.
  s->addPrintedSize(23 * k.shape.size());
  s->addChild(k.elementType.getImpl());
  return s;
}

// Compares class identities and so takes types without parameters of their own. Null means the
// type has no keyword entry.
const KeywordType *lookupKeywordType(Type type) {
  TypeID id = type.getTypeID();
  for (const KeywordType &entry : kKeywordTypes)
    if (entry.getTypeID() == id) return &entry;
  return nullptr;
}
const KeywordType *lookupKeywordType(vorn::StringRef keyword) {
  for (const KeywordType &entry : kKeywordTypes)
    if (entry.keyword == keyword) return &entry;
  return nullptr;
}

// The number of dimensions goes in first and the order of dimensions counts. The flags must
// already be in the reduced form VectorType::get() makes, or equal types would hash differently.
uint64_t detail::VectorTypeStorage::hashKey(const KeyTy &k) {
  uint64_t h = vorn::hash_combine(k.elementType, k.shape.size());
  for (int64_t d : k.shape) h = vorn::hash_combine(h, d);
  for (bool b : k.scalable) h = vorn::hash_combine(h, b);
  return h;
}

// An empty shape is accepted and counts as one element. Violations are fatal errors and not
// diagnostics, so callers handling user input must check before calling.
VectorType VectorType::get(vorn::ArrayRef<int64_t> shape, Type elementType, vorn::ArrayRef<bool> scalableDims) {
  int64_t elements = 1;
  for (int64_t dim : shape) {
    if (dim <= 0) report_fatal_error("VectorType::get: dimension " + std::to_string(dim) + " is not positive");
    // Dividing the limit avoids a product that could overflow. With a limit of 100 and 30 elements
    // so far, 100 / 30 = 3, so a dimension of 3 passes with 90 and 4 is refused.
    if (dim > kMaxElements / elements)
      report_fatal_error("VectorType::get: the shape has more than " + std::to_string(kMaxElements) + " elements");
    elements *= dim;
  }
  if (!elementType) report_fatal_error("VectorType::get: the element type is null");
  if (!elementType.isIntOrIndexOrFloat())
    report_fatal_error("VectorType::get: the element type " + elementType.str() + " is not an integer, index or float");
  // Store one flag per dimension, or none when nothing is scalable, so that
  // equal types are one storage whichever way they were spelled.
  vorn::SmallVector<bool, 4> flags;
  // Flags that are all false are dropped, so {false, false} and no flags at all lead to the same
  // key.
  bool anyScalable = false;
  for (bool b : scalableDims) anyScalable |= b;
  if (anyScalable) {
    if (scalableDims.size() != shape.size())
      report_fatal_error("VectorType::get: one scalable flag per dimension is required");
    flags.assign(scalableDims.begin(), scalableDims.end());
  }
  return getUniqued(elementType.getContext(), detail::VectorTypeStorage::KeyTy{shape, elementType, flags});
}
vorn::ArrayRef<int64_t> VectorType::getShape() const { return getImpl()->shape; }
vorn::ArrayRef<bool> VectorType::getScalableDims() const { return getImpl()->scalable; }
Type VectorType::getElementType() const { return getImpl()->elementType; }
// Sufficient because flags are stored only if at least one of them is true.
bool VectorType::isScalable() const { return !getImpl()->scalable.empty(); }
// Cannot overflow, since get() bounded this same product. An empty shape gives 1. Scalable
// dimensions count with their written size.
int64_t VectorType::getNumElements() const {
  int64_t n = 1;
  for (int64_t d : getShape()) n *= d;
  return n;
}

detail::FunctionTypeStorage *detail::FunctionTypeStorage::construct(StorageAllocator &a, const KeyTy &k) {
  auto *s = new (a.allocate<FunctionTypeStorage>()) FunctionTypeStorage();
  s->inputs = a.copyInto(k.first);
  s->results = a.copyInto(k.second);
  // "(" inputs ") -> (" results ")", with ", " between the types.
  s->printedSize = 8;
  // Two characters per type cover the ", " separators. The last type of each list has none, so the
  // sum is an upper bound.
  for (vorn::ArrayRef<Type> list : {k.first, k.second})
    for (Type type : list) {
      s->addChild(type.getImpl());
      s->addPrintedSize(2);
    }
  return s;
}

// Hashing both counts first keeps the boundary between the lists: (a, b) -> () and (a) -> (b) hold
// the same types in the same order but are different keys.
uint64_t detail::FunctionTypeStorage::hashKey(const KeyTy &k) {
  uint64_t h = vorn::hash_combine(k.first.size(), k.second.size());
  for (Type t : k.first) h = vorn::hash_combine(h, t);
  for (Type t : k.second) h = vorn::hash_combine(h, t);
  return h;
}

FunctionType FunctionType::get(OMTAContext *context, vorn::ArrayRef<Type> inputs, vorn::ArrayRef<Type> results) {
  return getUniqued(context, inputs, results);
}
vorn::ArrayRef<Type> FunctionType::getInputs() const { return getImpl()->inputs; }
vorn::ArrayRef<Type> FunctionType::getResults() const { return getImpl()->results; }

} // namespace omta
