// SPDX-License-Identifier: Apache-2.0
// The shared type and attribute constraints of the Tazu operations. Each is a
// pure predicate plus the description text that names it in messages; the
// operation facts (OpFacts.h) refer to them by these objects.
#pragma once

#include "omta/Dialect/VORN/VORNDialect.h"
#include "omta/IR/BuiltinTypes.h"
#include "omta/IR/OpConstraints.h"

namespace omta::tazu {

// The constraint vocabulary is the host's (omta/IR/OpConstraints.h); these
// names keep their Tazu spelling.
using omta::AttrConstraint;
using omta::attrOfClass;
using omta::ClassConstraint;
using omta::IntegerView;
using omta::kI1Attr;
using omta::kI32Attr;
using omta::TypeConstraint;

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
} // namespace detail

// Type constraints, each named by its description.
inline constexpr TypeConstraint kVORNPointerType{"VORN pointer type", &detail::isVORNPointer};
inline constexpr TypeConstraint kSignlessI32{"32-bit signless integer", &detail::isSignlessI32};
inline constexpr ClassConstraint<VectorType> kMatrixElementVector{
    {"fixed-length vector of 8-bit integer or 16-bit integer or 32-bit integer or 32-bit float or tf32 type or "
     "16-bit float or bfloat16 type values of ranks 1",
     &detail::isMatrixElementVector}};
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

// Attribute constraints on VORN attributes (kI32Attr and kI1Attr are the
// host's); those on the dialect's own attribute classes are in
// TazuAttrConstraints.h.
inline constexpr AttrConstraint kConstantRangeAttr =
    attrOfClass<VORN::ConstantRangeAttr>("A range of two integers, corresponding to VORN's ConstantRange");

} // namespace omta::tazu
