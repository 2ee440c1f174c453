// SPDX-License-Identifier: Apache-2.0
// Type: a value handle to a uniqued, immutable type in a context.
#pragma once

#include <string>

#include "omta/IR/NestingLimits.h"
#include "omta/IR/StorageUniquer.h"
#include "vorn/Casting.h"
#include "vorn/FunctionRef.h"

namespace vorn {
class raw_ostream;
}

namespace omta {

class Attribute;
class Dialect;
class OMTAContext;
class Type;

// What the context knows about a registered type class.
struct AbstractType {
  Dialect *dialect;
  TypeID typeID;
  vorn::StringRef name;
};

namespace detail {
struct TypeStorage : BaseStorage {
  const AbstractType *abstract = nullptr;
};
} // namespace detail

class Type {
public:
  using ImplType = detail::TypeStorage;

  Type() = default;
  Type(const detail::TypeStorage *impl) : impl(impl) {}

  explicit operator bool() const { return impl != nullptr; }
  bool operator!() const { return impl == nullptr; }
  friend bool operator==(Type a, Type b) { return a.impl == b.impl; }
  friend bool operator!=(Type a, Type b) { return a.impl != b.impl; }
  template <typename H> friend H AbslHashValue(H h, Type t) { return H::combine(std::move(h), t.impl); }
  friend uint64_t hash_value(Type t) { return reinterpret_cast<uintptr_t>(t.impl); }

  TypeID getTypeID() const { return impl->kind; }
  const AbstractType &getAbstractType() const { return *impl->abstract; }
  Dialect &getDialect() const { return *impl->abstract->dialect; }
  OMTAContext *getContext() const;
  const detail::TypeStorage *getImpl() const { return impl; }
  const void *getAsOpaquePointer() const { return impl; }
  static Type getFromOpaquePointer(const void *p) { return Type(static_cast<const detail::TypeStorage *>(p)); }

  // Levels of nesting the value's text takes, itself and everything within
  // included, as the parser counts them; computed when the value was made.
  unsigned getNestingDepth() const { return impl->nestingDepth; }
  // An upper bound of the length of the value's text (saturating at 2^32 - 1).
  uint64_t getPrintedSizeBound() const { return impl->printedSize; }

  template <typename... Ts> bool isa() const { return vorn::isa<Ts...>(*this); }
  template <typename T> T dyn_cast() const { return vorn::dyn_cast<T>(*this); }
  template <typename T> T cast() const { return vorn::cast<T>(*this); }

  // Builtin queries.
  bool isIndex() const;
  bool isF16() const;
  bool isBF16() const;
  bool isF32() const;
  bool isTF32() const;
  bool isF64() const;
  bool isInteger() const;
  bool isInteger(unsigned width) const;
  bool isSignlessInteger() const;
  bool isSignlessInteger(unsigned width) const;
  bool isSignedInteger() const;
  bool isUnsignedInteger() const;
  bool isIntOrIndex() const;
  bool isIntOrFloat() const;
  bool isIntOrIndexOrFloat() const;
  // Width of an integer or float type; 0 for any other type.
  unsigned getIntOrFloatBitWidth() const;

  void print(vorn::raw_ostream &os) const;
  // The same, stopping once about `limit` bytes are written (the text
  // then ends in "..."): for messages, where a value that shares its parts
  // many times over cannot be written out whole. True when it stopped.
  bool printAtMost(vorn::raw_ostream &os, size_t limit) const;
  std::string str() const;
  void dump() const;

protected:
  const detail::TypeStorage *impl = nullptr;
};

vorn::raw_ostream &operator<<(vorn::raw_ostream &os, Type type);

// The element type of a vector, or the type itself.
Type getElementTypeOrSelf(Type type);

// CRTP base of concrete type classes:
//   class FooType : public TypeBase<FooType, Type, FooTypeStorage> { using Base::Base; ... };
template <typename ConcreteT, typename BaseT, typename StorageT> class TypeBase : public BaseT {
public:
  using Base = TypeBase;
  using ImplType = StorageT;
  using BaseT::BaseT;

  static bool classof(Type t) { return t.getTypeID() == TypeID::get<ConcreteT>(); }
  const StorageT *getImpl() const { return static_cast<const StorageT *>(this->impl); }

protected:
  template <typename... Args> static ConcreteT getUniqued(OMTAContext *context, Args &&...args);
};

} // namespace omta
