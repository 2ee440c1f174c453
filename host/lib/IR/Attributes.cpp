// SPDX-License-Identifier: Apache-2.0
#include <algorithm>
#include <bit>
#include <cstring>

#include "omta/IR/BuiltinAttributes.h"
#include "omta/IR/Diagnostics.h"
#include "omta/IR/Dialect.h"
#include "omta/IR/Location.h"

namespace omta {

// Builds and reads the builtin attributes, from integers and strings to dictionaries and source
// locations. A get call brings its input to one form where several would mean the same (masked
// integer bits, a rounded float, name-sorted entries) and hands it to getUniqued as the key;
// construct then turns a key into storage taken from the allocator and sets its printed size.
// Accessors read that storage through getImpl. The generic Attribute methods dispatch through the
// abstract record held by the storage, so a type's walk and replace functions have to agree on the
// order of children. NamedAttrList is the mutable counterpart, turned into a dictionary by
// getDictionary.
OMTAContext *Attribute::getContext() const { return impl->abstract->dialect->getContext(); }

void Attribute::walkImmediateSubElements(vorn::function_ref<void(Attribute)> walkAttr,
                                         vorn::function_ref<void(Type)> walkType) const {
  impl->abstract->walkImmediateSubElements(*this, walkAttr, walkType);
}

Attribute Attribute::replaceImmediateSubElements(vorn::ArrayRef<Attribute> attrs, vorn::ArrayRef<Type> types) const {
  return impl->abstract->replaceImmediateSubElements(*this, attrs, types);
}

std::string Attribute::getUnwritableReason() const {
  // Down to the value that is marked for itself, not only for what it holds.
  Attribute innermost = *this;
  // Each round goes down one level, to the first child that is not writable, and the loop ends
  // when the current attribute has no such child. An array holding a dictionary holding an
  // unwritable leaf takes two steps down and a third round that finds nothing.
  for (bool deeper = true; deeper;) {
    deeper = false;
    innermost.walkImmediateSubElements(
        [&](Attribute child) {
          // The callback cannot stop the walk, so `deeper` also marks that a child was taken;
          // without that test a later sibling would replace the first one found.
          if (deeper || !child || child.isWritable()) return;
          innermost = child;
          deeper = true;
        },
        [](Type) {});
  }
  return innermost.str() + ": " + innermost.getAbstractAttribute().getUnwritableReason(innermost);
}

const void *Attribute::getInterfaceConcept(TypeID interfaceID) const {
  // A promised interface that nothing has implemented yet is not
  // implemented: the attribute is no instance of it until one is attached.
  const AbstractAttribute &abstract = *impl->abstract;
  return abstract.interfaces ? abstract.interfaces->lookup(interfaceID) : nullptr;
}

//===-- Integers and floats -----------------------------------------------===//

detail::IntegerAttrStorage *detail::IntegerAttrStorage::construct(StorageAllocator &a, const KeyTy &k) {
  auto *s = new (a.allocate<IntegerAttrStorage>()) IntegerAttrStorage();
  s->type = k.first;
  // Index carries no bit width of its own and is stored in 64 bits. integerAttrWidth makes the
  // same choice when it masks the key, and the two have to stay in step.
  unsigned width = k.first.isIndex() ? 64 : k.first.getIntOrFloatBitWidth();
  s->value = vorn::APInt(width, k.second);
  // "value : type", or "true" and "false"; those still count the level of
  // their type, as bytecode gives every integer one.
  s->printedSize = 20 + 3;
  s->addChild(k.first.getImpl());
  return s;
}

// Gives the width that values are masked to. Any type other than integer or index aborts, so the
// get functions below yield no IntegerAttr of a vector type; folding code that asks for one simply
// finds nothing.
static unsigned integerAttrWidth(Type type) {
  if (type.isIndex()) return 64;
  if (auto it = vorn::dyn_cast<IntegerType>(type)) return it.getWidth();
  report_fatal_error("IntegerAttr::get: the type must be an integer or index type");
}

IntegerAttr IntegerAttr::get(Type type, const vorn::APInt &value) {
  unsigned width = integerAttrWidth(type);
  return getUniqued(type.getContext(), type, value.getZExtValue() & vorn::APInt::mask(width));
}
// Bits above the width are cleared before uniquing, so equal values share one key: for i8, both -1
// and 255 become 0xFF and give the same attribute. The overload taking an APInt masks in the same
// way.
IntegerAttr IntegerAttr::get(Type type, int64_t value) {
  unsigned width = integerAttrWidth(type);
  return getUniqued(type.getContext(), type, static_cast<uint64_t>(value) & vorn::APInt::mask(width));
}
Type IntegerAttr::getType() const { return getImpl()->type; }
vorn::APInt IntegerAttr::getValue() const { return getImpl()->value; }
// Reads the stored bits as signed at the width of the type: an i8 holding 0xFF gives -1 here and
// 255 from getUInt. An i1 that is true therefore gives -1, not 1.
int64_t IntegerAttr::getInt() const { return getImpl()->value.getSExtValue(); }
int64_t IntegerAttr::getSInt() const { return getImpl()->value.getSExtValue(); }
uint64_t IntegerAttr::getUInt() const { return getImpl()->value.getZExtValue(); }

BoolAttr BoolAttr::get(OMTAContext *context, bool value) {
  // A bool has no storage of its own: it is the i1 integer attribute seen through another class,
  // which is why classof tests for an integer attribute of signless width 1.
  return BoolAttr(IntegerAttr::get(IntegerType::get(context, 1), value ? 1 : 0).getImpl());
}
bool BoolAttr::classof(Attribute attr) {
  auto i = vorn::dyn_cast<IntegerAttr>(attr);
  return i && i.getType().isSignlessInteger(1);
}

bool detail::FloatAttrStorage::operator==(const KeyTy &k) const {
  // Compares bit patterns, not numbers. With a floating comparison a NaN would not match its own
  // stored copy, and 0.0 would match -0.0 although their sign bits differ.
  return type == k.first && std::bit_cast<uint64_t>(value) == k.second;
}
detail::FloatAttrStorage *detail::FloatAttrStorage::construct(StorageAllocator &a, const KeyTy &k) {
  auto *s = new (a.allocate<FloatAttrStorage>()) FloatAttrStorage();
  s->type = k.first;
  s->value = std::bit_cast<double>(k.second);
  // The shortest digits of a double, a sign, a point and an exponent, " : ".
  s->printedSize = 26 + 3;
  s->addChild(k.first.getImpl());
  return s;
}
FloatAttr FloatAttr::get(Type type, double value) {
  // Rounds to the format before the key is made, so two doubles that round to the same f32 give
  // one attribute, and the stored value is one the type can hold.
  if (auto floatType = vorn::dyn_cast<FloatType>(type)) value = floatType.getFormat().round(value);
  return getUniqued(type.getContext(), type, std::bit_cast<uint64_t>(value));
}
Type FloatAttr::getType() const { return getImpl()->type; }
double FloatAttr::getValueAsDouble() const { return getImpl()->value; }

//===-- Strings, arrays, dictionaries ---------------------------------------===//

detail::StringAttrStorage *detail::StringAttrStorage::construct(StorageAllocator &a, const KeyTy &k) {
  auto *s = new (a.allocate<StringAttrStorage>()) StringAttrStorage();
  // The key only views the caller's characters, so they are copied into the allocator that also
  // holds the storage.
  s->value = a.copyInto(k);
  // Quotes, and the escapes the printer writes (two or three characters).
  uint64_t size = 2;
  for (char c : k) {
    auto u = static_cast<unsigned char>(c);
    // For the three characters a, quote and b the sum is 2 + 1 + 2 + 1 = 6. A byte outside
    // printable ASCII counts three, so a two-byte UTF-8 character adds six.
    size += c == '"' || c == '\\' || c == '\n' || c == '\t' ? 2 : u >= 0x20 && u < 0x7f ? 1 : 3;
  }
  s->printedSize = 0;
  s->addPrintedSize(size);
  return s;
}

StringAttr StringAttr::get(OMTAContext *context, vorn::StringRef value) { return getUniqued(context, value); }
vorn::StringRef StringAttr::getValue() const { return getImpl()->value; }

uint64_t detail::ArrayAttrStorage::hashKey(const KeyTy &k) {
  // The size seeds the hash and the elements are mixed in by position, so arrays that differ in
  // order are different keys.
  uint64_t h = vorn::hash_combine(k.size());
  for (Attribute a : k) h = vorn::hash_combine(h, a);
  return h;
}
detail::ArrayAttrStorage *detail::ArrayAttrStorage::construct(StorageAllocator &a, const KeyTy &k) {
  auto *s = new (a.allocate<ArrayAttrStorage>()) ArrayAttrStorage();
  s->value = a.copyInto(k);
  // The base is set before the loop adds to it; assigning it afterwards would discard what was
  // counted. Three elements give 2 + 3 * 2 = 8, apart from what addChild accounts for.
  s->printedSize = 2;
  for (Attribute element : k) {
    s->addChild(element.getImpl());
    s->addPrintedSize(2);
  }
  return s;
}

ArrayAttr ArrayAttr::get(OMTAContext *context, vorn::ArrayRef<Attribute> elements) {
  return getUniqued(context, elements);
}
vorn::ArrayRef<Attribute> ArrayAttr::getValue() const { return getImpl()->value; }
void ArrayAttr::walkImmediateSubElementsImpl(Attribute attr, vorn::function_ref<void(Attribute)> walkAttr,
                                             vorn::function_ref<void(Type)>) {
  for (Attribute a : vorn::cast<ArrayAttr>(attr).getValue())
    if (a) walkAttr(a);
}
// `attrs` is the complete new element list in walk order, not a set of changes by index, and its
// length becomes the length of the new array.
Attribute ArrayAttr::replaceImmediateSubElementsImpl(Attribute attr, vorn::ArrayRef<Attribute> attrs,
                                                     vorn::ArrayRef<Type>) {
  return ArrayAttr::get(attr.getContext(), attrs);
}

// Entries are hashed in the order given, so equal dictionaries meet in one key only when both are
// sorted by name. DictionaryAttr::get sees to that before uniquing.
uint64_t detail::DictionaryAttrStorage::hashKey(const KeyTy &k) {
  uint64_t h = vorn::hash_combine(k.size());
  for (const NamedAttribute &a : k) h = vorn::hash_combine(h, a.getName(), a.getValue());
  return h;
}

detail::DictionaryAttrStorage *detail::DictionaryAttrStorage::construct(StorageAllocator &a, const KeyTy &k) {
  auto *s = new (a.allocate<DictionaryAttrStorage>()) DictionaryAttrStorage();
  s->value = a.copyInto(k);
  // The names print as keywords or strings, never as attributes of a level
  // of their own; the values are one level below the braces.
  s->printedSize = 2;
  for (const NamedAttribute &entry : k) {
    s->addChild(entry.getValue().getImpl());
    // With two names whose bounds are 3 and 5, the total is 2 + (3 + 5) + (5 + 5) = 20 before the
    // values are considered.
    s->addPrintedSize(entry.getName().getPrintedSizeBound() + 5);
  }
  return s;
}

static bool nameLess(const NamedAttribute &a, const NamedAttribute &b) { return a.getNameStr() < b.getNameStr(); }

DictionaryAttr DictionaryAttr::get(OMTAContext *context, vorn::ArrayRef<NamedAttribute> entries) {
  if (entries.empty()) return getWithSorted(context, entries);
  vorn::SmallVector<NamedAttribute, 8> sorted(entries.begin(), entries.end());
  // Stable, so that of two entries with one name the later one wins below.
  std::stable_sort(sorted.begin(), sorted.end(), nameLess);
  vorn::SmallVector<NamedAttribute, 8> unique;
  // Equal names are now neighbours, so comparing with the last kept entry is enough. The input
  // b=1, a=2, b=3 sorts to a=2, b=1, b=3 and leaves a=2, b=3.
  for (const NamedAttribute &a : sorted) {
    if (!unique.empty() && unique.back().getName() == a.getName()) unique.back() = a;
    else unique.push_back(a);
  }
  return getUniqued(context, vorn::ArrayRef<NamedAttribute>(unique));
}
// The caller must pass entries sorted by name and without duplicates; nothing here checks it.
// Unsorted entries would break the binary search in getNamed and give a second attribute for the
// same contents.
DictionaryAttr DictionaryAttr::getWithSorted(OMTAContext *context, vorn::ArrayRef<NamedAttribute> entries) {
  if (entries.empty())
    if (Attribute empty = context->getEmptyDictionary()) return vorn::cast<DictionaryAttr>(empty);
  return getUniqued(context, entries);
}
vorn::ArrayRef<NamedAttribute> DictionaryAttr::getValue() const { return getImpl()->value; }
Attribute DictionaryAttr::get(vorn::StringRef name) const {
  auto named = getNamed(name);
  return named ? named->getValue() : Attribute();
}
std::optional<NamedAttribute> DictionaryAttr::getNamed(vorn::StringRef name) const {
  vorn::ArrayRef<NamedAttribute> entries = getValue();
  // Small dictionaries are the rule; a linear scan beats a binary search there.
  if (entries.size() <= 8) {
    for (const NamedAttribute &a : entries)
      if (a.getNameStr() == name) return a;
    return std::nullopt;
  }
  // Relies on the entries being in the order nameLess defines. lower_bound gives the first name
  // not less than the one sought, so the match still has to be confirmed, as must the end of the
  // range.
  auto it = std::lower_bound(entries.begin(), entries.end(), name,
                             [](const NamedAttribute &a, vorn::StringRef n) { return a.getNameStr() < n; });
  if (it != entries.end() && it->getNameStr() == name) return *it;
  return std::nullopt;
}
void DictionaryAttr::walkImmediateSubElementsImpl(Attribute attr, vorn::function_ref<void(Attribute)> walkAttr,
                                                  vorn::function_ref<void(Type)>) {
  for (const NamedAttribute &a : vorn::cast<DictionaryAttr>(attr).getValue()) {
    // Reports a name and then its value, the alternation that replaceImmediateSubElementsImpl
    // reads back in steps of two.
    walkAttr(a.getName());
    if (a.getValue()) walkAttr(a.getValue());
  }
}
Attribute DictionaryAttr::replaceImmediateSubElementsImpl(Attribute attr, vorn::ArrayRef<Attribute> attrs,
                                                          vorn::ArrayRef<Type>) {
  vorn::SmallVector<NamedAttribute, 8> entries;
  for (size_t i = 0; i + 1 < attrs.size(); i += 2) entries.emplace_back(vorn::cast<StringAttr>(attrs[i]), attrs[i + 1]);
  // Goes through the sorting get, because replaced names may be out of order or have become equal.
  return DictionaryAttr::get(attr.getContext(), entries);
}

detail::TypeAttrStorage *detail::TypeAttrStorage::construct(StorageAllocator &a, const KeyTy &k) {
  auto *s = new (a.allocate<TypeAttrStorage>()) TypeAttrStorage();
  s->value = k;
  s->printedSize = 0;
  s->addChild(k.getImpl());
  return s;
}

TypeAttr TypeAttr::get(Type type) { return getUniqued(type.getContext(), type); }
Type TypeAttr::getValue() const { return getImpl()->value; }
void TypeAttr::walkImmediateSubElementsImpl(Attribute attr, vorn::function_ref<void(Attribute)>,
                                            vorn::function_ref<void(Type)> walkType) {
  walkType(vorn::cast<TypeAttr>(attr).getValue());
}
Attribute TypeAttr::replaceImmediateSubElementsImpl(Attribute attr, vorn::ArrayRef<Attribute>,
                                                    vorn::ArrayRef<Type> types) {
  // One type is the whole content, so the first replacement is the new value; with no replacement
  // the attribute is returned as it was.
  return types.empty() ? attr : TypeAttr::get(types[0]);
}

UnitAttr UnitAttr::get(OMTAContext *context) { return getUniqued(context); }

//===-- NamedAttrList ---------------------------------------------------------===//

NamedAttrList::NamedAttrList(DictionaryAttr dict) {
  // A null dictionary gives an empty list.
  if (dict) attrs.assign(dict.begin(), dict.end());
}

// Overwrites in place or appends, so a name keeps its position and set adds no second entry for
// it. The list stays in insertion order, which is why lookups here scan from the front.
void NamedAttrList::set(StringAttr name, Attribute value) {
  for (NamedAttribute &a : attrs)
    if (a.getName() == name) {
      a.setValue(value);
      return;
    }
  attrs.emplace_back(name, value);
}
Attribute NamedAttrList::get(vorn::StringRef name) const {
  for (const NamedAttribute &a : attrs)
    if (a.getNameStr() == name) return a.getValue();
  return Attribute();
}
std::optional<NamedAttribute> NamedAttrList::getNamed(vorn::StringRef name) const {
  for (const NamedAttribute &a : attrs)
    if (a.getNameStr() == name) return a;
  return std::nullopt;
}
Attribute NamedAttrList::erase(vorn::StringRef name) {
  for (auto it = attrs.begin(); it != attrs.end(); ++it)
    if (it->getNameStr() == name) {
      // The value is read out before the erase, which invalidates the iterator. A name that is not
      // in the list gives a null attribute.
      Attribute value = it->getValue();
      attrs.erase(it);
      return value;
    }
  return Attribute();
}
DictionaryAttr NamedAttrList::getDictionary(OMTAContext *context) const {
  // Sorting and removal of duplicates happen in DictionaryAttr::get; this list itself is left
  // unchanged.
  return DictionaryAttr::get(context, vorn::ArrayRef<NamedAttribute>(attrs));
}

//===-- Locations -------------------------------------------------------------===//

bool LocationAttr::classof(Attribute attr) { return vorn::isa<UnknownLoc, FileLineColLoc>(attr); }
UnknownLoc UnknownLoc::get(OMTAContext *context) { return getUniqued(context); }
FileLineColLoc FileLineColLoc::get(OMTAContext *context, vorn::StringRef filename, unsigned line, unsigned column) {
  // The filename becomes a uniqued StringAttr first, so locations in one file share its text and
  // their keys compare a handle.
  return get(StringAttr::get(context, filename), line, column);
}
FileLineColLoc FileLineColLoc::get(StringAttr filename, unsigned line, unsigned column) {
  return getUniqued(filename.getContext(), detail::FileLineColLocStorage::KeyTy{filename, line, column});
}
StringAttr FileLineColLoc::getFilename() const { return getImpl()->filename; }
unsigned FileLineColLoc::getLine() const { return getImpl()->line; }
unsigned FileLineColLoc::getColumn() const { return getImpl()->column; }

} // namespace omta
