// SPDX-License-Identifier: Apache-2.0
// Attribute: a value handle to a uniqued, immutable attribute in a context.
#pragma once

#include <string>

#include "omta/IR/StorageUniquer.h"
#include "omta/IR/Types.h"
#include "vorn/Casting.h"
#include "vorn/FunctionRef.h"

namespace omta {

class Attribute;
class InterfaceMap;

using AttrSubElementWalkFn = void (*)(Attribute attr, vorn::function_ref<void(Attribute)> walkAttr,
                                      vorn::function_ref<void(Type)> walkType);
using AttrSubElementReplaceFn = Attribute (*)(Attribute attr, vorn::ArrayRef<Attribute> attrs,
                                              vorn::ArrayRef<Type> types);
using AttrUnwritableReasonFn = std::string (*)(Attribute attr);

// What the context knows about a registered attribute class.
struct AbstractAttribute {
  Dialect *dialect;
  TypeID typeID;
  vorn::StringRef name;
  AttrSubElementWalkFn walkImmediateSubElements;
  AttrSubElementReplaceFn replaceImmediateSubElements;
  AttrUnwritableReasonFn getUnwritableReason;
  const InterfaceMap *interfaces; // owned by the context
};

namespace detail {
struct AttributeStorage : BaseStorage {
  const AbstractAttribute *abstract = nullptr;
};
} // namespace detail

class Attribute {
public:
  using ImplType = detail::AttributeStorage;

  Attribute() = default;
  Attribute(const detail::AttributeStorage *impl) : impl(impl) {}

  explicit operator bool() const { return impl != nullptr; }
  bool operator!() const { return impl == nullptr; }
  friend bool operator==(Attribute a, Attribute b) { return a.impl == b.impl; }
  friend bool operator!=(Attribute a, Attribute b) { return a.impl != b.impl; }
  template <typename H> friend H AbslHashValue(H h, Attribute a) { return H::combine(std::move(h), a.impl); }
  friend uint64_t hash_value(Attribute a) { return reinterpret_cast<uintptr_t>(a.impl); }

  TypeID getTypeID() const { return impl->kind; }
  const AbstractAttribute &getAbstractAttribute() const { return *impl->abstract; }
  Dialect &getDialect() const { return *impl->abstract->dialect; }
  OMTAContext *getContext() const;
  const detail::AttributeStorage *getImpl() const { return impl; }
  const void *getAsOpaquePointer() const { return impl; }
  static Attribute getFromOpaquePointer(const void *p) {
    return Attribute(static_cast<const detail::AttributeStorage *>(p));
  }

  // Levels of nesting the value's text takes, itself and everything within
  // included, as the parser counts them; computed when the value was made.
  unsigned getNestingDepth() const { return impl->nestingDepth; }
  // An upper bound of the length of the value's text (saturating at 2^32 - 1).
  uint64_t getPrintedSizeBound() const { return impl->printedSize; }

  // False for a value that no reader accepts or that holds one (an
  // enumeration attribute made from an integer that is no case, say): the
  // writers of whole IR refuse an operation holding it, while printing the
  // value alone writes what its class prints for it.
  bool isWritable() const { return !impl->unwritable; }
  // For a value that is not writable: the innermost value within it that is
  // not, and why, as in "#tazu.addr_space<>: its value 9 is no case of its
  // enumeration".
  std::string getUnwritableReason() const;

  template <typename... Ts> bool isa() const { return vorn::isa<Ts...>(*this); }
  template <typename T> T dyn_cast() const { return vorn::dyn_cast<T>(*this); }
  template <typename T> T cast() const { return vorn::cast<T>(*this); }

  // Sub-elements: the attributes and types this one is built from.
  void walkImmediateSubElements(vorn::function_ref<void(Attribute)> walkAttr,
                                vorn::function_ref<void(Type)> walkType) const;
  Attribute replaceImmediateSubElements(vorn::ArrayRef<Attribute> attrs, vorn::ArrayRef<Type> types) const;

  // The implementation of the interface that the attribute's class registered
  // or was attached later (OMTAContext::attachAttributeInterface), or null. A
  // promise of the dialect is no implementation.
  const void *getInterfaceConcept(TypeID interfaceID) const;

  void print(vorn::raw_ostream &os) const;
  // The same, stopping once about `limit` bytes are written (the text
  // then ends in "..."): for messages, where a value that shares its parts
  // many times over cannot be written out whole. True when it stopped.
  bool printAtMost(vorn::raw_ostream &os, size_t limit) const;
  std::string str() const;
  void dump() const;

protected:
  const detail::AttributeStorage *impl = nullptr;
};

vorn::raw_ostream &operator<<(vorn::raw_ostream &os, Attribute attr);

template <typename ConcreteT, typename BaseT, typename StorageT> class AttrBase : public BaseT {
public:
  using Base = AttrBase;
  using ImplType = StorageT;
  using BaseT::BaseT;

  static bool classof(Attribute a) { return a.getTypeID() == TypeID::get<ConcreteT>(); }
  const StorageT *getImpl() const { return static_cast<const StorageT *>(this->impl); }

  // Sub-element hooks registered with the class (a class with sub-elements
  // defines its own). Defaults for attributes without sub-elements: nothing
  // to walk, and replacing rebuilds the same attribute. Callers use the
  // members Attribute::walkImmediateSubElements / replaceImmediateSubElements.
  static void walkImmediateSubElementsImpl(Attribute, vorn::function_ref<void(Attribute)>,
                                           vorn::function_ref<void(Type)>) {}
  static Attribute replaceImmediateSubElementsImpl(Attribute attr, vorn::ArrayRef<Attribute>, vorn::ArrayRef<Type>) {
    return attr;
  }
  // Why a value of the class cannot be written: asked only of one whose
  // storage the class marked unwritable, so a class that never does keeps
  // this.
  static std::string getUnwritableReasonImpl(Attribute) { return "it cannot be written"; }

protected:
  template <typename... Args> static ConcreteT getUniqued(OMTAContext *context, Args &&...args);
};

// A name and an attribute, as in an attribute dictionary.
class StringAttr;
class NamedAttribute;

} // namespace omta
