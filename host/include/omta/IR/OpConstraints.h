// SPDX-License-Identifier: Apache-2.0
// Constraints on the types and attributes of declared operations (OpFacts.h):
// each is a pure predicate plus the description text that names it in
// messages. A dialect defines its own next to its operations; the ones every
// dialect needs are here.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "omta/IR/BuiltinAttributes.h"
#include "omta/IR/Operation.h"

namespace omta {

// A predicate on the type of an operand or a result.
struct TypeConstraint {
  vorn::StringRef description;
  bool (*accepts)(Type);

  // Reports "'<op>' op <role> #<index> must be <description>, but got <type>"
  // when `type` is refused. `role` is "operand" or "result".
  LogicalResult verify(Operation *op, Type type, vorn::StringRef role, unsigned index) const;
};

// A type constraint whose accepted types are all of the class T: a single
// result it constrains reads as a T (OneTypedResult<T>).
template <typename T> struct ClassConstraint : TypeConstraint { using CppType = T; };

// What an integer attribute that satisfies a constraint stands for as a plain
// value: nothing in particular, an unsigned 32-bit number, or a flag.
enum class IntegerView : uint8_t { None, U32, Flag };

// A predicate on an inherent attribute. An absent (null) attribute passes:
// presence is the "requires attribute" check's business.
struct AttrConstraint {
  vorn::StringRef description;
  bool (*accepts)(Attribute);
  IntegerView view = IntegerView::None;

  // Reports, through a diagnostic started by `emitError`, "attribute '<name>'
  // failed to satisfy constraint: <description>" when `attr` is refused.
  LogicalResult verify(Attribute attr, vorn::StringRef name, EmitErrorFn emitError) const;
};

// A constraint that accepts exactly the attributes of the class AttrT.
template <typename AttrT> constexpr AttrConstraint attrOfClass(vorn::StringRef description) {
  return {description, [](Attribute attr) { return vorn::isa<AttrT>(attr); }};
}

namespace detail {
bool isSignlessI32Attr(Attribute attr);
bool isSignlessI1Attr(Attribute attr);
} // namespace detail

//===-- Attribute kinds of properties ---------------------------------------===//

// A list of integers (a shuffle's indices, the sizes of operand groups): an
// array of 64-bit signless integer attributes. Its plain value is a
// std::vector<int64_t>.
class IntegerListAttr : public ArrayAttr {
public:
  using ArrayAttr::ArrayAttr;
  static IntegerListAttr get(OMTAContext *context, vorn::ArrayRef<int64_t> values);
  std::vector<int64_t> getValues() const;
  static bool classof(Attribute attr);
};

// The cases of an enumeration E that a property holds, each with the keyword
// custom syntax writes: one table, from which the property's attribute class
// (EnumPropAttr), its constraint (kEnumCaseOf) and the keyword conversions
// come.
template <typename E> struct EnumCase {
  E value;
  vorn::StringRef keyword;
};
template <typename E, size_t N> struct EnumCases {
  using Enum = E;
  vorn::StringRef description; // what the constraint's message names
  std::array<EnumCase<E>, N> cases;

  constexpr std::optional<E> symbolize(vorn::StringRef keyword) const {
    for (const EnumCase<E> &c : cases)
      if (c.keyword == keyword) return c.value;
    return std::nullopt;
  }
  // The keyword of `value`; empty for a value that is no case.
  constexpr vorn::StringRef stringify(E value) const {
    for (const EnumCase<E> &c : cases)
      if (c.value == value) return c.keyword;
    return {};
  }
  constexpr bool contains(int64_t value) const {
    for (const EnumCase<E> &c : cases)
      if (static_cast<int64_t>(c.value) == value) return true;
    return false;
  }
};

// A property holding a case of the enumeration `Cases` is stored as a 64-bit
// signless integer attribute (the generic form prints `predicate = 2 : i64`)
// and read as the enumeration.
template <const auto &Cases> class EnumPropAttr : public IntegerAttr {
public:
  using Enum = typename std::remove_cvref_t<decltype(Cases)>::Enum;
  using IntegerAttr::IntegerAttr;
  static EnumPropAttr get(OMTAContext *context, Enum value) {
    return vorn::cast<EnumPropAttr>(
        Attribute(IntegerAttr::get(IntegerType::get(context, 64), static_cast<int64_t>(value))));
  }
  Enum getValue() const { return static_cast<Enum>(getInt()); }
  static bool classof(Attribute attr) {
    auto integer = vorn::dyn_cast<IntegerAttr>(attr);
    return integer && integer.getType().isSignlessInteger(64);
  }
};

namespace detail {
template <const auto &Cases> bool isCaseOf(Attribute attr) {
  auto integer = vorn::dyn_cast<IntegerAttr>(attr);
  return integer && integer.getType().isSignlessInteger(64) && Cases.contains(integer.getInt());
}
bool isIntegerList(Attribute attr);
} // namespace detail

// The constraint of a property holding a case of `Cases`.
template <const auto &Cases> inline constexpr AttrConstraint kEnumCaseOf{Cases.description, &detail::isCaseOf<Cases>};
inline constexpr AttrConstraint kIntegerListAttr{"list of 64-bit signless integers", &detail::isIntegerList};

//===-- Shared constraints ----------------------------------------------------===//

// Any type at all.
inline constexpr TypeConstraint kAnyType{"any type", [](Type type) { return static_cast<bool>(type); }};

inline constexpr AttrConstraint kI32Attr{"32-bit signless integer attribute", &detail::isSignlessI32Attr,
                                         IntegerView::U32};
inline constexpr AttrConstraint kI1Attr{"1-bit signless integer attribute", &detail::isSignlessI1Attr,
                                        IntegerView::Flag};

} // namespace omta
