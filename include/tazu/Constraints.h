// SPDX-License-Identifier: Apache-2.0
// The shared type and attribute constraints of the Tazu operations. Each is a
// pure predicate plus the description text that names it in messages; the
// operation facts (OpFacts.h) refer to them by these objects.
#pragma once

#include "omta/Dialect/VORN/VORNDialect.h"
#include "omta/IR/Operation.h"

namespace omta::tazu {

// A predicate on the type of an operand or a result.
struct TypeConstraint {
  vorn::StringRef description;
  bool (*accepts)(Type);

  // Reports "'<op>' op <role> #<index> must be <description>, but got <type>"
  // when `type` is refused. `role` is "operand" or "result".
  LogicalResult verify(Operation *op, Type type, vorn::StringRef role, unsigned index) const;
};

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

// Predicates of the type constraints (Constraints.cpp).
namespace detail {
bool isVORNPointer(Type type);
bool isSignlessI32(Type type);
bool isMatrixElementVector(Type type);
bool isBlockIntOrVector(Type type);
bool isNarrowIntOrVector(Type type);
bool isHalfFloatOrVector(Type type);
bool isSignlessI32OrI64(Type type);
bool isI8OrVector(Type type);
bool isGlobalOrGenericPointer(Type type);
bool isSignlessI32Attr(Attribute attr);
bool isSignlessI1Attr(Attribute attr);
} // namespace detail

// Type constraints, each named by its description.
inline constexpr TypeConstraint kVORNPointerType{"VORN pointer type", &detail::isVORNPointer};
inline constexpr TypeConstraint kSignlessI32{"32-bit signless integer", &detail::isSignlessI32};
inline constexpr TypeConstraint kMatrixElementVector{
    "fixed-length vector of 8-bit integer or 16-bit integer or 32-bit integer or 32-bit float or tf32 type or "
    "16-bit float or bfloat16 type values of ranks 1",
    &detail::isMatrixElementVector};
inline constexpr TypeConstraint kBlockIntOrVector{
    "8-bit signless integer or 16-bit signless integer or 32-bit signless integer or 64-bit signless integer or "
    "fixed-length vector of 8-bit signless integer or 16-bit signless integer or 32-bit signless integer or 64-bit "
    "signless integer values of ranks 1",
    &detail::isBlockIntOrVector};
inline constexpr TypeConstraint kNarrowIntOrVector{
    "fixed-length vector of 8-bit signless integer or 4-bit signless integer values of ranks 1 or 8-bit signless "
    "integer or 4-bit signless integer",
    &detail::isNarrowIntOrVector};
inline constexpr TypeConstraint kHalfFloatOrVector{
    "fixed-length vector of 16-bit float or bfloat16 type values of ranks 1 or 16-bit float or bfloat16 type",
    &detail::isHalfFloatOrVector};
inline constexpr TypeConstraint kSignlessI32OrI64{"32-bit signless integer or 64-bit signless integer",
                                                  &detail::isSignlessI32OrI64};
inline constexpr TypeConstraint kI8OrVector{
    "fixed-length vector of 8-bit signless integer values of ranks 1 or 8-bit signless integer", &detail::isI8OrVector};
// Only the cache prefetch uses it, as its own operand rule.
inline constexpr TypeConstraint kGlobalOrGenericPointer{
    "VORN pointer in address space 1 or VORN pointer in address space 4", &detail::isGlobalOrGenericPointer};

// Attribute constraints on builtin and VORN attributes; those on the dialect's
// own attribute classes are in TazuAttrConstraints.h.
inline constexpr AttrConstraint kI32Attr{"32-bit signless integer attribute", &detail::isSignlessI32Attr,
                                         IntegerView::U32};
inline constexpr AttrConstraint kI1Attr{"1-bit signless integer attribute", &detail::isSignlessI1Attr,
                                        IntegerView::Flag};
inline constexpr AttrConstraint kConstantRangeAttr =
    attrOfClass<VORN::ConstantRangeAttr>("A range of two integers, corresponding to VORN's ConstantRange");

} // namespace omta::tazu
