// SPDX-License-Identifier: Apache-2.0
// The builtin attributes: integers, floats, strings, arrays, dictionaries,
// unit and type attributes, and NamedAttribute / NamedAttrList.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "omta/IR/BuiltinTypes.h"
#include "omta/IR/OMTAContext.h"
#include "vorn/APInt.h"
#include "vorn/ArrayRef.h"
#include "vorn/SmallVector.h"

namespace omta {

namespace detail {
// Only the names are needed here, as the storage argument of AttrBase. The definitions stand at
// the end of the header, after NamedAttribute, which DictionaryAttrStorage refers to.
struct IntegerAttrStorage;
struct FloatAttrStorage;
struct StringAttrStorage;
struct ArrayAttrStorage;
struct DictionaryAttrStorage;
struct TypeAttrStorage;
struct UnitAttrStorage;
} // namespace detail

class IntegerAttr : public AttrBase<IntegerAttr, Attribute, detail::IntegerAttrStorage> {
public:
  using Base::Base;
  static constexpr vorn::StringRef name = "builtin.integer";
  // `type` is an integer or index type; the value is truncated to its width.
  static IntegerAttr get(Type type, const vorn::APInt &value);
  // Truncation makes different inputs meet: for an i8, 300 is held as 44 (300 - 256), and -1 and
  // 255 are both held as the bits 0xFF, so they give the same attribute.
  static IntegerAttr get(Type type, int64_t value);
  Type getType() const;
  vorn::APInt getValue() const;
  int64_t getInt() const;   // sign-extended for signless and signed types
  // Differs from getUInt only when the top bit of the width is set: the bits 0xFF of an 8-bit
  // value read as -1 here and as 255 there.
  int64_t getSInt() const;  // sign-extended
  uint64_t getUInt() const; // zero-extended
};

// An i1 IntegerAttr.
class BoolAttr : public IntegerAttr {
public:
  using IntegerAttr::IntegerAttr;
  static BoolAttr get(OMTAContext *context, bool value);
  // Hides the base's getValue, which returns an APInt, so the static type of the handle decides
  // which one a call reaches. A true i1 reads as 1 through getUInt but as -1 through getSInt.
  bool getValue() const { return getUInt() != 0; }
  // BoolAttr shares the storage and name of IntegerAttr, so the test has to look at the type of
  // the integer and cannot rely on a separate attribute kind.
  static bool classof(Attribute attr);
};

class FloatAttr : public AttrBase<FloatAttr, Attribute, detail::FloatAttrStorage> {
public:
  using Base::Base;
  static constexpr vorn::StringRef name = "builtin.float";
  // `type` is a float type; the value is rounded to it (to the nearest value
  // of its format), so that one value of the type is one attribute.
  static FloatAttr get(Type type, double value);
  Type getType() const;
  // The double is exact, since no builtin float format has more exponent or fraction bits than
  // f64.
  double getValueAsDouble() const;
};

class StringAttr : public AttrBase<StringAttr, Attribute, detail::StringAttrStorage> {
public:
  using Base::Base;
  static constexpr vorn::StringRef name = "builtin.string";
  static StringAttr get(OMTAContext *context, vorn::StringRef value);
  // A view that owns nothing; str() makes a copy for callers that need their own string.
  vorn::StringRef getValue() const;
  vorn::StringRef strref() const { return getValue(); }
  std::string str() const { return getValue().str(); }
  size_t size() const { return getValue().size(); }
  bool empty() const { return getValue().empty(); }
};

class NamedAttribute {
public:
  // Leaves both handles null. There is no setter for the name, so a whole NamedAttribute has to be
  // assigned before getNameStr, which reads through the name, may be called.
  NamedAttribute() = default;
  NamedAttribute(StringAttr name, Attribute value) : name(name), value(value) {}
  StringAttr getName() const { return name; }
  vorn::StringRef getNameStr() const { return name.getValue(); }
  Attribute getValue() const { return value; }
  // Changes this pair only. A DictionaryAttr hands out its entries as const, so to change one,
  // copy the entries, edit the copy and build a new dictionary.
  void setValue(Attribute v) { value = v; }
  // Compares the handles of name and value. Comparing the entry arrays of two dictionaries comes
  // down to this operator.
  friend bool operator==(const NamedAttribute &a, const NamedAttribute &b) {
    return a.name == b.name && a.value == b.value;
  }

private:
  StringAttr name;
  Attribute value;
};

class ArrayAttr : public AttrBase<ArrayAttr, Attribute, detail::ArrayAttrStorage> {
public:
  using Base::Base;
  static constexpr vorn::StringRef name = "builtin.array";
  static ArrayAttr get(OMTAContext *context, vorn::ArrayRef<Attribute> elements);
  vorn::ArrayRef<Attribute> getValue() const;
  size_t size() const { return getValue().size(); }
  bool empty() const { return getValue().empty(); }
  // `i` must be below size().
  Attribute operator[](size_t i) const { return getValue()[i]; }
  // The ArrayRef is a temporary, but it only views the elements, so the pointer stays usable after
  // it is gone.
  const Attribute *begin() const { return getValue().begin(); }
  const Attribute *end() const { return getValue().end(); }

  static void walkImmediateSubElementsImpl(Attribute attr, vorn::function_ref<void(Attribute)> walkAttr,
                                           vorn::function_ref<void(Type)> walkType);
  // The counterpart of the walk: `attrs` and `types` stand in for the sub-elements the walk hands
  // out, so they must come in the same order and number.
  static Attribute replaceImmediateSubElementsImpl(Attribute attr, vorn::ArrayRef<Attribute> attrs,
                                                   vorn::ArrayRef<Type> types);
};

// Entries sorted by name, names unique.
class DictionaryAttr : public AttrBase<DictionaryAttr, Attribute, detail::DictionaryAttrStorage> {
public:
  using Base::Base;
  static constexpr vorn::StringRef name = "builtin.dictionary";
  // Sorts the entries by name; a later entry replaces an earlier one of the same name.
  static DictionaryAttr get(OMTAContext *context, vorn::ArrayRef<NamedAttribute> entries = {});
  // The entries must already be sorted and unique.
  static DictionaryAttr getWithSorted(OMTAContext *context, vorn::ArrayRef<NamedAttribute> entries);
  vorn::ArrayRef<NamedAttribute> getValue() const;
  // Null when no entry has the name, which is what contains tests; getNamed answers with an empty
  // optional instead.
  Attribute get(vorn::StringRef name) const;
  std::optional<NamedAttribute> getNamed(vorn::StringRef name) const;
  bool contains(vorn::StringRef name) const { return static_cast<bool>(get(name)); }
  size_t size() const { return getValue().size(); }
  bool empty() const { return getValue().empty(); }
  const NamedAttribute *begin() const { return getValue().begin(); }
  const NamedAttribute *end() const { return getValue().end(); }

  static void walkImmediateSubElementsImpl(Attribute attr, vorn::function_ref<void(Attribute)> walkAttr,
                                           vorn::function_ref<void(Type)> walkType);
  static Attribute replaceImmediateSubElementsImpl(Attribute attr, vorn::ArrayRef<Attribute> attrs,
                                                   vorn::ArrayRef<Type> types);
};

// Lets a type stand where an attribute is expected, as in the "function_type" attribute of a
// function.
class TypeAttr : public AttrBase<TypeAttr, Attribute, detail::TypeAttrStorage> {
public:
  using Base::Base;
  static constexpr vorn::StringRef name = "builtin.type";
  static TypeAttr get(Type type);
  Type getValue() const;

  static void walkImmediateSubElementsImpl(Attribute attr, vorn::function_ref<void(Attribute)> walkAttr,
                                           vorn::function_ref<void(Type)> walkType);
  static Attribute replaceImmediateSubElementsImpl(Attribute attr, vorn::ArrayRef<Attribute> attrs,
                                                   vorn::ArrayRef<Type> types);
};

// Carries no value, so its presence under a name is all it says.
class UnitAttr : public AttrBase<UnitAttr, Attribute, detail::UnitAttrStorage> {
public:
  using Base::Base;
  static constexpr vorn::StringRef name = "builtin.unit";
  static UnitAttr get(OMTAContext *context);
};

// A list of named attributes being assembled (by a parser or a builder).
// Kept in insertion order; getDictionary sorts.
class NamedAttrList {
public:
  NamedAttrList() = default;
  // Not explicit, so an array of entries converts to a list wherever one is expected. The pairs
  // are copied, and later edits do not reach the source.
  NamedAttrList(vorn::ArrayRef<NamedAttribute> attrs) : attrs(attrs.begin(), attrs.end()) {}
  NamedAttrList(DictionaryAttr dict);

  // Does not look for an entry of the same name, unlike set. Appending a = 1 and then a = 2 leaves
  // two entries, and size() counts both; DictionaryAttr::get would keep only a = 2.
  void append(StringAttr name, Attribute value) { attrs.emplace_back(name, value); }
  void append(NamedAttribute attr) { attrs.push_back(attr); }
  void append(OMTAContext *context, vorn::StringRef name, Attribute value) {
    append(StringAttr::get(context, name), value);
  }
  // The range must not point into this list, since growing `attrs` can invalidate its iterators
  // during the insertion.
  template <typename It> void append(It begin, It end) { attrs.insert(attrs.end(), begin, end); }
  // Replaces the entry of that name, or appends one.
  void set(StringAttr name, Attribute value);
  void set(OMTAContext *context, vorn::StringRef name, Attribute value) { set(StringAttr::get(context, name), value); }
  Attribute get(vorn::StringRef name) const;
  std::optional<NamedAttribute> getNamed(vorn::StringRef name) const;
  // Removes the entry; returns its value (null if there was none).
  Attribute erase(vorn::StringRef name);
  void clear() { attrs.clear(); }

  // Leaves the list as it is, so it can be edited further and asked for another dictionary.
  DictionaryAttr getDictionary(OMTAContext *context) const;
  // A view into the list's own memory: adding or removing entries can invalidate it, as it can the
  // iterators below.
  vorn::ArrayRef<NamedAttribute> getAttrs() const { return attrs; }
  bool empty() const { return attrs.empty(); }
  size_t size() const { return attrs.size(); }
  auto begin() const { return attrs.begin(); }
  auto end() const { return attrs.end(); }
  auto begin() { return attrs.begin(); }
  auto end() { return attrs.end(); }

private:
  // Up to four entries fit inside the object before the vector allocates memory.
  vorn::SmallVector<NamedAttribute, 4> attrs;
};

namespace detail {
// The storages below share one pattern: hashKey and operator== find an existing storage for a key,
// and construct makes one when there is none. Keys that compare equal must hash alike, or the
// lookup would miss the existing storage.
struct IntegerAttrStorage : AttributeStorage {
  using KeyTy = std::pair<Type, uint64_t>; // the value masked to the width
  // Part of the key, so 1 : i32 and 1 : i64 are different attributes.
  Type type;
  vorn::APInt value;
  static uint64_t hashKey(const KeyTy &k) { return vorn::hash_combine(k.first, k.second); }
  // Zero-extension matches the masked key: -1 : i8 has the key 255 and its value reads back as
  // 255. A key left sign-extended to 64 bits would never match.
  bool operator==(const KeyTy &k) const { return type == k.first && value.getZExtValue() == k.second; }
  static IntegerAttrStorage *construct(StorageAllocator &a, const KeyTy &k);
};
// With the bits as the key, +0.0 and -0.0 are different keys and a NaN has a key equal to itself;
// comparing doubles with == gives neither.
struct FloatAttrStorage : AttributeStorage {
  using KeyTy = std::pair<Type, uint64_t>; // the bits of the double
  Type type;
  double value;
  static uint64_t hashKey(const KeyTy &k) { return vorn::hash_combine(k.first, k.second); }
  bool operator==(const KeyTy &k) const;
  static FloatAttrStorage *construct(StorageAllocator &a, const KeyTy &k);
};
struct StringAttrStorage : AttributeStorage {
  using KeyTy = vorn::StringRef;
  // Must stay valid as long as the storage does, whereas a lookup key may view characters its
  // caller soon drops.
  vorn::StringRef value;
  static uint64_t hashKey(const KeyTy &k) { return vorn::xxh3_64bits(k); }
  bool operator==(const KeyTy &k) const { return value == k; }
  static StringAttrStorage *construct(StorageAllocator &a, const KeyTy &k);
};
struct ArrayAttrStorage : AttributeStorage {
  using KeyTy = vorn::ArrayRef<Attribute>;
  vorn::ArrayRef<Attribute> value;
  static uint64_t hashKey(const KeyTy &k);
  // Compares element by element and in order, so [a, b] and [b, a] are different attributes.
  bool operator==(const KeyTy &k) const { return value == k; }
  static ArrayAttrStorage *construct(StorageAllocator &a, const KeyTy &k);
};
struct DictionaryAttrStorage : AttributeStorage {
  using KeyTy = vorn::ArrayRef<NamedAttribute>;
  vorn::ArrayRef<NamedAttribute> value;
  static uint64_t hashKey(const KeyTy &k);
  // Depends on the order of entries, which is why getWithSorted needs them sorted: {b, a} and {a,
  // b} are one dictionary only after sorting.
  bool operator==(const KeyTy &k) const { return value == k; }
  static DictionaryAttrStorage *construct(StorageAllocator &a, const KeyTy &k);
};
struct TypeAttrStorage : AttributeStorage {
  using KeyTy = Type;
  Type value;
  static uint64_t hashKey(const KeyTy &k) { return vorn::hash_combine(k); }
  bool operator==(const KeyTy &k) const { return value == k; }
  static TypeAttrStorage *construct(StorageAllocator &a, const KeyTy &k);
};
struct UnitAttrStorage : AttributeStorage {
  // With nothing to tell keys apart, they all hash to 0 and compare equal, so a lookup finds the
  // one storage once it has been made.
  struct KeyTy {};
  static uint64_t hashKey(const KeyTy &) { return 0; }
  bool operator==(const KeyTy &) const { return true; }
  static UnitAttrStorage *construct(StorageAllocator &a, const KeyTy &) {
    // Built in place in the allocator's memory, so it must not be deleted on its own.
    auto *s = new (a.allocate<UnitAttrStorage>()) UnitAttrStorage();
    s->printedSize = 4;
    return s;
  }
};
} // namespace detail

} // namespace omta
