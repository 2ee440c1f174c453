// SPDX-License-Identifier: Apache-2.0
// The dialect's enumerations: hardware settings and element types. Each is a
// constant table of (value, keyword) cases; the conversions between value,
// keyword and integer are written once over those tables.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "omta/IR/BuiltinAttributes.h"
#include "vorn/StringRef.h"

namespace omta::tazu {

enum class AddrSpace : uint32_t { PRIVATE = 0, GLOBAL = 1, CONSTANT = 2, SHARED = 3, GENERIC = 4 };

enum class MemScope : uint32_t { LANE = 0, SUBGROUP = 1, WORKGROUP = 2, CLUSTER = 3, DEVICE = 4, SYSTEM = 5 };

enum class LoadCacheControl : uint32_t {
  USE_DEFAULT = 0,
  L1UC_L2UC_L3UC = 1,
  L1UC_L2UC_L3C = 2,
  L1UC_L2C_L3UC = 3,
  L1UC_L2C_L3C = 4,
  L1C_L2UC_L3UC = 5,
  L1C_L2UC_L3C = 6,
  L1C_L2C_L3UC = 7,
  L1C_L2C_L3C = 8,
  L1S_L2UC_L3UC = 9,
  L1S_L2UC_L3C = 10,
  L1S_L2C_L3UC = 11,
  L1S_L2C_L3C = 12,
  IR = 13,
};

enum class StoreCacheControl : uint32_t {
  USE_DEFAULT = 0,
  L1UC_L2UC_L3UC = 1,
  L1UC_L2UC_L3WB = 2,
  L1UC_L2WB_L3UC = 3,
  L1UC_L2WB_L3WB = 4,
  L1WT_L2UC_L3UC = 5,
  L1WT_L2UC_L3WB = 6,
  L1WT_L2WB_L3UC = 7,
  L1WT_L2WB_L3WB = 8,
  L1S_L2UC_L3UC = 9,
  L1S_L2UC_L3WB = 10,
  L1S_L2WB_L3UC = 11,
  L1S_L2WB_L3WB = 12,
  L1WB_L2UC_L3UC = 13,
  L1WB_L2WB_L3UC = 14,
  L1WB_L2UC_L3WB = 15,
};

enum class ElemType : uint32_t {
  BF16 = 8,
  F16 = 9,
  S8 = 10,
  U8 = 11,
  S4 = 12,
  U4 = 13,
  TF32 = 14,
  F32 = 15,
  S32 = 16,
  E2M1 = 17,
  BF8 = 18,
  F8 = 19,
};

// The element types the narrow-float conversions accept on each side. They
// share ElemType's numbering so that a value means the same type everywhere.
enum class TruncfSrcElemTypes : uint32_t { F16 = 9, BF16 = 8 };
enum class TruncfDstElemTypes : uint32_t { BF8 = 18, F8 = 19, E2M1 = 17 };
enum class ExtfSrcElemTypes : uint32_t { BF8 = 18, F8 = 19, E2M1 = 17 };
enum class ExtfDstElemTypes : uint32_t { F16 = 9, BF16 = 8 };

template <typename E> struct EnumCase {
  E value;
  vorn::StringRef keyword;
};

// The case table of an enumeration, in declaration order (which is also the
// order of the keyword lists in diagnostics).
template <typename E> struct EnumTable;

#define TAZU_ENUM_TABLE(E, ...)                                                                                        \
  template <> struct EnumTable<E> {                                                                                    \
    using C = EnumCase<E>;                                                                                             \
    static constexpr auto cases = std::to_array<C>({__VA_ARGS__});                                                     \
  };

TAZU_ENUM_TABLE(AddrSpace, {AddrSpace::PRIVATE, "private"}, {AddrSpace::GLOBAL, "global"},
                {AddrSpace::CONSTANT, "constant"}, {AddrSpace::SHARED, "shared"}, {AddrSpace::GENERIC, "generic"})
TAZU_ENUM_TABLE(MemScope, {MemScope::LANE, "lane"}, {MemScope::SUBGROUP, "subgroup"},
                {MemScope::WORKGROUP, "workgroup"}, {MemScope::CLUSTER, "cluster"}, {MemScope::DEVICE, "device"},
                {MemScope::SYSTEM, "system"})
TAZU_ENUM_TABLE(LoadCacheControl, {LoadCacheControl::USE_DEFAULT, "Use_Default"},
                {LoadCacheControl::L1UC_L2UC_L3UC, "L1uc_L2uc_L3uc"},
                {LoadCacheControl::L1UC_L2UC_L3C, "L1uc_L2uc_L3c"}, {LoadCacheControl::L1UC_L2C_L3UC, "L1uc_L2c_L3uc"},
                {LoadCacheControl::L1UC_L2C_L3C, "L1uc_L2c_L3c"}, {LoadCacheControl::L1C_L2UC_L3UC, "L1c_L2uc_L3uc"},
                {LoadCacheControl::L1C_L2UC_L3C, "L1c_L2uc_L3c"}, {LoadCacheControl::L1C_L2C_L3UC, "L1c_L2c_L3uc"},
                {LoadCacheControl::L1C_L2C_L3C, "L1c_L2c_L3c"}, {LoadCacheControl::L1S_L2UC_L3UC, "L1s_L2uc_L3uc"},
                {LoadCacheControl::L1S_L2UC_L3C, "L1s_L2uc_L3c"}, {LoadCacheControl::L1S_L2C_L3UC, "L1s_L2c_L3uc"},
                {LoadCacheControl::L1S_L2C_L3C, "L1s_L2c_L3c"}, {LoadCacheControl::IR, "ir"})
TAZU_ENUM_TABLE(
    StoreCacheControl, {StoreCacheControl::USE_DEFAULT, "Use_Default"},
    {StoreCacheControl::L1UC_L2UC_L3UC, "L1uc_L2uc_L3uc"}, {StoreCacheControl::L1UC_L2UC_L3WB, "L1uc_L2uc_L3wb"},
    {StoreCacheControl::L1UC_L2WB_L3UC, "L1uc_L2wb_L3uc"}, {StoreCacheControl::L1UC_L2WB_L3WB, "L1uc_L2wb_L3wb"},
    {StoreCacheControl::L1WT_L2UC_L3UC, "L1wt_L2uc_L3uc"}, {StoreCacheControl::L1WT_L2UC_L3WB, "L1wt_L2uc_L3wb"},
    {StoreCacheControl::L1WT_L2WB_L3UC, "L1wt_L2wb_L3uc"}, {StoreCacheControl::L1WT_L2WB_L3WB, "L1wt_L2wb_L3wb"},
    {StoreCacheControl::L1S_L2UC_L3UC, "L1s_L2uc_L3uc"}, {StoreCacheControl::L1S_L2UC_L3WB, "L1s_L2uc_L3wb"},
    {StoreCacheControl::L1S_L2WB_L3UC, "L1s_L2wb_L3uc"}, {StoreCacheControl::L1S_L2WB_L3WB, "L1s_L2wb_L3wb"},
    {StoreCacheControl::L1WB_L2UC_L3UC, "L1wb_L2uc_L3uc"}, {StoreCacheControl::L1WB_L2WB_L3UC, "L1wb_L2wb_L3uc"},
    {StoreCacheControl::L1WB_L2UC_L3WB, "L1wb_L2uc_L3wb"})
TAZU_ENUM_TABLE(ElemType, {ElemType::BF16, "bf16"}, {ElemType::F16, "f16"}, {ElemType::S8, "s8"}, {ElemType::U8, "u8"},
                {ElemType::S4, "s4"}, {ElemType::U4, "u4"}, {ElemType::TF32, "tf32"}, {ElemType::F32, "f32"},
                {ElemType::S32, "s32"}, {ElemType::E2M1, "e2m1"}, {ElemType::BF8, "bf8"}, {ElemType::F8, "f8"})
TAZU_ENUM_TABLE(TruncfSrcElemTypes, {TruncfSrcElemTypes::F16, "f16"}, {TruncfSrcElemTypes::BF16, "bf16"})
TAZU_ENUM_TABLE(TruncfDstElemTypes, {TruncfDstElemTypes::BF8, "bf8"}, {TruncfDstElemTypes::F8, "f8"},
                {TruncfDstElemTypes::E2M1, "e2m1"})
TAZU_ENUM_TABLE(ExtfSrcElemTypes, {ExtfSrcElemTypes::BF8, "bf8"}, {ExtfSrcElemTypes::F8, "f8"},
                {ExtfSrcElemTypes::E2M1, "e2m1"})
TAZU_ENUM_TABLE(ExtfDstElemTypes, {ExtfDstElemTypes::F16, "f16"}, {ExtfDstElemTypes::BF16, "bf16"})
#undef TAZU_ENUM_TABLE

namespace detail {
// A table whose values run base, base+1, ... in order is indexed directly;
// the small subset tables, which are not in value order, are scanned.
template <typename E> constexpr bool isDenseTable() {
  const auto &cases = EnumTable<E>::cases;
  for (size_t i = 0; i < cases.size(); ++i)
    if (static_cast<uint32_t>(cases[i].value) != static_cast<uint32_t>(cases[0].value) + i) return false;
  return true;
}
template <typename E> constexpr const EnumCase<E> *findCase(uint32_t value) {
  const auto &cases = EnumTable<E>::cases;
  if constexpr (isDenseTable<E>()) {
    uint32_t index = value - static_cast<uint32_t>(cases[0].value); // wraps for values below the base
    return index < cases.size() ? &cases[index] : nullptr;
  } else {
    for (const EnumCase<E> &c : cases)
      if (static_cast<uint32_t>(c.value) == value) return &c;
    return nullptr;
  }
}
} // namespace detail

// The keyword of a case; empty for an integer that is not one.
template <typename E> constexpr vorn::StringRef stringifyEnum(E value) {
  const EnumCase<E> *c = detail::findCase<E>(static_cast<uint32_t>(value));
  return c ? c->keyword : vorn::StringRef();
}
// The case whose keyword is exactly `text` (case-sensitive, no trimming).
template <typename E> constexpr std::optional<E> symbolizeEnum(vorn::StringRef text) {
  for (const EnumCase<E> &c : EnumTable<E>::cases)
    if (c.keyword == text) return c.value;
  return std::nullopt;
}
// The case with that integer value.
template <typename E> constexpr std::optional<E> symbolizeEnum(uint32_t value) {
  const EnumCase<E> *c = detail::findCase<E>(value);
  return c ? std::optional<E>(c->value) : std::nullopt;
}
template <typename E> constexpr bool isEnumCase(E value) {
  return detail::findCase<E>(static_cast<uint32_t>(value)) != nullptr;
}
namespace detail {
[[noreturn]] void reportNotACase(vorn::StringRef maker, uint32_t value);
// "its value 99 is no case of its enumeration": why an attribute holding a
// value that is no case cannot be written; `value` as the attribute names it.
std::string describeNotACase(const std::string &value);
inline std::string describeNotACase(uint32_t value) { return describeNotACase(std::to_string(value)); }
} // namespace detail
// Stops with a fatal error naming `maker` unless `value` is a case of E: an
// attribute holding another value would print text no reader accepts.
template <typename E> constexpr void requireEnumCase(E value, vorn::StringRef maker) {
  if (!isEnumCase(value)) detail::reportNotACase(maker, static_cast<uint32_t>(value));
}

// The keywords in table order joined by `separator`, for diagnostics.
template <typename E> std::string joinEnumKeywords(vorn::StringRef separator) {
  std::string text;
  for (const EnumCase<E> &c : EnumTable<E>::cases) {
    if (!text.empty()) text.append(separator.data(), separator.size());
    text.append(c.keyword.data(), c.keyword.size());
  }
  return text;
}

// The per-enumeration names of the conversions.
#define TAZU_ENUM_FUNCTIONS(E)                                                                                         \
  constexpr vorn::StringRef stringify##E(E value) { return stringifyEnum(value); }                                     \
  constexpr std::optional<E> symbolize##E(vorn::StringRef text) { return symbolizeEnum<E>(text); }                     \
  constexpr std::optional<E> symbolize##E(unsigned int value) { return symbolizeEnum<E>(uint32_t(value)); }
TAZU_ENUM_FUNCTIONS(AddrSpace)
TAZU_ENUM_FUNCTIONS(MemScope)
TAZU_ENUM_FUNCTIONS(LoadCacheControl)
TAZU_ENUM_FUNCTIONS(StoreCacheControl)
TAZU_ENUM_FUNCTIONS(ElemType)
TAZU_ENUM_FUNCTIONS(TruncfSrcElemTypes)
TAZU_ENUM_FUNCTIONS(TruncfDstElemTypes)
TAZU_ENUM_FUNCTIONS(ExtfSrcElemTypes)
TAZU_ENUM_FUNCTIONS(ExtfDstElemTypes)
#undef TAZU_ENUM_FUNCTIONS

// An i32 IntegerAttr seen as an enumeration: the view accepts exactly the
// signless 32-bit integer attributes whose value is a case.
template <typename ConcreteT, typename E> class IntegerEnumAttr : public IntegerAttr {
public:
  using EnumType = E;
  using IntegerAttr::IntegerAttr;

  // The uniqued i32 attribute holding the case's integer; `value` must be a
  // case (a fatal error otherwise).
  static ConcreteT get(OMTAContext *context, E value);
  static bool classof(Attribute attr);
  E getValue() const { return static_cast<E>(static_cast<uint32_t>(getUInt())); }
};

class ElemTypeAttr : public IntegerEnumAttr<ElemTypeAttr, ElemType> {
public:
  using IntegerEnumAttr::IntegerEnumAttr;
};
class TruncfSrcElemTypesAttr : public IntegerEnumAttr<TruncfSrcElemTypesAttr, TruncfSrcElemTypes> {
public:
  using IntegerEnumAttr::IntegerEnumAttr;
};
class TruncfDstElemTypesAttr : public IntegerEnumAttr<TruncfDstElemTypesAttr, TruncfDstElemTypes> {
public:
  using IntegerEnumAttr::IntegerEnumAttr;
};
class ExtfSrcElemTypesAttr : public IntegerEnumAttr<ExtfSrcElemTypesAttr, ExtfSrcElemTypes> {
public:
  using IntegerEnumAttr::IntegerEnumAttr;
};
class ExtfDstElemTypesAttr : public IntegerEnumAttr<ExtfDstElemTypesAttr, ExtfDstElemTypes> {
public:
  using IntegerEnumAttr::IntegerEnumAttr;
};

} // namespace omta::tazu
