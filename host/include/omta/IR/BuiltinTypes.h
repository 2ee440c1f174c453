// SPDX-License-Identifier: Apache-2.0
// The builtin types: integers, index, floats, vectors and functions.
#pragma once

#include <cstdint>

#include "omta/IR/OMTAContext.h"
#include "omta/IR/Types.h"
#include "vorn/ArrayRef.h"

namespace omta {

namespace detail {
struct IntegerTypeStorage;
struct VectorTypeStorage;
struct FunctionTypeStorage;
struct EmptyTypeStorage;
} // namespace detail

class IntegerType : public TypeBase<IntegerType, Type, detail::IntegerTypeStorage> {
public:
  using Base::Base;
  static constexpr vorn::StringRef name = "builtin.integer";
  enum SignednessSemantics : uint8_t { Signless, Signed, Unsigned };
  // How each signedness is written before the width ("i32", "si8", "ui16"),
  // indexed by SignednessSemantics; the printer and the parser read it here.
  static constexpr vorn::StringRef kSignednessPrefixes[] = {"i", "si", "ui"};
  // Widest integer the framework represents; the readers refuse wider ones.
  static constexpr unsigned kMaxWidth = 64;

  // `width` must be between 1 and kMaxWidth and `signedness` one of the
  // three: a fatal error otherwise, so that no written IR fails to read back.
  static IntegerType get(OMTAContext *context, unsigned width, SignednessSemantics signedness = Signless);
  unsigned getWidth() const;
  SignednessSemantics getSignedness() const;
  bool isSignless() const { return getSignedness() == Signless; }
  bool isSigned() const { return getSignedness() == Signed; }
  bool isUnsigned() const { return getSignedness() == Unsigned; }
};

class IndexType : public TypeBase<IndexType, Type, detail::EmptyTypeStorage> {
public:
  using Base::Base;
  static constexpr vorn::StringRef name = "builtin.index";
  static IndexType get(OMTAContext *context);
};

// The layout of a binary float format: a sign bit, `exponentBits` of biased
// exponent and `mantissaBits` of fraction, written `keyword` in the text. The
// printer, the parser and the bytecode reader all read a format from here.
struct FloatFormat {
  vorn::StringRef keyword;
  unsigned exponentBits;
  unsigned mantissaBits;

  constexpr unsigned getWidth() const { return 1 + exponentBits + mantissaBits; }
  constexpr int getExponentBias() const { return (1 << (exponentBits - 1)) - 1; }
  // The largest finite magnitude: every fraction bit set, the largest
  // exponent below the one of infinities and NaNs.
  double getLargestFinite() const;
  // The value of the format nearest to `value`, ties to the even one: an
  // infinity beyond the largest finite, NaN for NaN, signs kept.
  double round(double value) const;
};

// Floats: one class per format; FloatType matches any of them.
class FloatType : public Type {
public:
  using Type::Type;
  static bool classof(Type t);
  // The float type written `keyword` ("f16", "bf16", ...), or null.
  static FloatType get(OMTAContext *context, vorn::StringRef keyword);
  static bool isKeyword(vorn::StringRef keyword);
  const FloatFormat &getFormat() const;
  unsigned getWidth() const { return getFormat().getWidth(); }
};

#define OMTA_FLOAT_TYPE(Class, Keyword, ExponentBits, MantissaBits)                                                    \
  class Class : public TypeBase<Class, FloatType, detail::EmptyTypeStorage> {                                          \
  public:                                                                                                              \
    using Base::Base;                                                                                                  \
    static constexpr vorn::StringRef name = "builtin." #Class;                                                         \
    static constexpr FloatFormat format{Keyword, ExponentBits, MantissaBits};                                          \
    static Class get(OMTAContext *context);                                                                            \
  };
OMTA_FLOAT_TYPE(Float16Type, "f16", 5, 10)
OMTA_FLOAT_TYPE(BFloat16Type, "bf16", 8, 7)
OMTA_FLOAT_TYPE(FloatTF32Type, "tf32", 8, 10)
OMTA_FLOAT_TYPE(Float32Type, "f32", 8, 23)
OMTA_FLOAT_TYPE(Float64Type, "f64", 11, 52)
#undef OMTA_FLOAT_TYPE

class VectorType : public TypeBase<VectorType, Type, detail::VectorTypeStorage> {
public:
  using Base::Base;
  static constexpr vorn::StringRef name = "builtin.vector";
  // `scalableDims` is empty (none scalable) or has one flag per dimension.
  // As the readers require, every dimension is positive, the element count
  // is at most kMaxElements and the element type an integer, index or float:
  // a fatal error otherwise.
  static VectorType get(vorn::ArrayRef<int64_t> shape, Type elementType, vorn::ArrayRef<bool> scalableDims = {});
  vorn::ArrayRef<int64_t> getShape() const;
  vorn::ArrayRef<bool> getScalableDims() const; // one flag per dimension
  Type getElementType() const;
  unsigned getRank() const { return static_cast<unsigned>(getShape().size()); }
  bool isScalable() const;
  // The product of the dimensions. The shape is validated when the type is
  // made, so the product always fits in 64 bits.
  int64_t getNumElements() const;
  // Largest element count a vector may have; readers refuse larger shapes.
  static constexpr int64_t kMaxElements = int64_t(1) << 48;
};

class FunctionType : public TypeBase<FunctionType, Type, detail::FunctionTypeStorage> {
public:
  using Base::Base;
  static constexpr vorn::StringRef name = "builtin.function";
  static FunctionType get(OMTAContext *context, vorn::ArrayRef<Type> inputs, vorn::ArrayRef<Type> results);
  vorn::ArrayRef<Type> getInputs() const;
  vorn::ArrayRef<Type> getResults() const;
  unsigned getNumInputs() const { return static_cast<unsigned>(getInputs().size()); }
  unsigned getNumResults() const { return static_cast<unsigned>(getResults().size()); }
};

// The builtin types without parameters, each written as one keyword. The
// printer and the parser find their spelling here, and bytecode gives each
// a kind by its place in this table (docs/bytecode.md), so entries are only
// ever appended.
struct KeywordType {
  vorn::StringRef keyword;
  TypeID (*getTypeID)();
  Type (*get)(OMTAContext *context);

  template <typename T> static constexpr KeywordType of(vorn::StringRef keyword) {
    return {keyword, &TypeID::get<T>, [](OMTAContext *context) -> Type { return T::get(context); }};
  }
};
inline constexpr KeywordType kKeywordTypes[] = {
    KeywordType::of<IndexType>("index"),
    KeywordType::of<Float16Type>(Float16Type::format.keyword),
    KeywordType::of<BFloat16Type>(BFloat16Type::format.keyword),
    KeywordType::of<FloatTF32Type>(FloatTF32Type::format.keyword),
    KeywordType::of<Float32Type>(Float32Type::format.keyword),
    KeywordType::of<Float64Type>(Float64Type::format.keyword),
};
// The entry of `type`, or of the type written `keyword`; null for any other.
const KeywordType *lookupKeywordType(Type type);
const KeywordType *lookupKeywordType(vorn::StringRef keyword);

namespace detail {
struct EmptyTypeStorage : TypeStorage {
  struct KeyTy {};
  static uint64_t hashKey(const KeyTy &) { return 0; }
  bool operator==(const KeyTy &) const { return true; }
  static EmptyTypeStorage *construct(StorageAllocator &a, const KeyTy &) {
    auto *s = new (a.allocate<EmptyTypeStorage>()) EmptyTypeStorage();
    s->printedSize = 5; // "index", "bf16"
    return s;
  }
};
struct IntegerTypeStorage : TypeStorage {
  using KeyTy = std::pair<unsigned, IntegerType::SignednessSemantics>;
  unsigned width;
  IntegerType::SignednessSemantics signedness;
  static uint64_t hashKey(const KeyTy &k) { return vorn::hash_combine(k.first, k.second); }
  bool operator==(const KeyTy &k) const { return width == k.first && signedness == k.second; }
  static IntegerTypeStorage *construct(StorageAllocator &a, const KeyTy &k) {
    auto *s = new (a.allocate<IntegerTypeStorage>()) IntegerTypeStorage();
    s->width = k.first;
    s->signedness = k.second;
    s->printedSize = 2 + 10;
    return s;
  }
};
struct VectorTypeStorage : TypeStorage {
  struct KeyTy {
    vorn::ArrayRef<int64_t> shape;
    Type elementType;
    vorn::ArrayRef<bool> scalable;
  };
  vorn::ArrayRef<int64_t> shape;
  Type elementType;
  vorn::ArrayRef<bool> scalable;
  static uint64_t hashKey(const KeyTy &k);
  bool operator==(const KeyTy &k) const {
    return shape == k.shape && elementType == k.elementType && scalable == k.scalable;
  }
  static VectorTypeStorage *construct(StorageAllocator &a, const KeyTy &k);
};
struct FunctionTypeStorage : TypeStorage {
  using KeyTy = std::pair<vorn::ArrayRef<Type>, vorn::ArrayRef<Type>>;
  vorn::ArrayRef<Type> inputs, results;
  static uint64_t hashKey(const KeyTy &k);
  bool operator==(const KeyTy &k) const { return inputs == k.first && results == k.second; }
  static FunctionTypeStorage *construct(StorageAllocator &a, const KeyTy &k);
};
} // namespace detail

} // namespace omta
