// SPDX-License-Identifier: Apache-2.0
// The dialect's attributes that carry settings and element types: the cache
// controls, memory scope and address space, the matrix shape and element
// types, and the narrow-float element types. The compilation target is in
// TazuTargetAttr.h.
//
// Every class states its names and message texts as static members; the
// dialect's dispatch and the operations' constraints read them from there.
#pragma once

#include <cstdint>
#include <tuple>

#include "omta/IR/Attributes.h"
#include "omta/IR/OpImplementation.h"
#include "tazu/TazuEnums.h"

namespace omta::tazu {

namespace detail {
// One enumeration value: the storage of every single-value attribute. The
// key also says whether the value is a case of the class's enumeration (which
// the class knows, not the storage it shares): one that is no case is kept,
// and marked as no value a reader accepts.
struct EnumValueAttrStorage : omta::detail::AttributeStorage {
  struct KeyTy {
    KeyTy(uint32_t value, bool isCase) : value(value), isCase(isCase) {}
    uint32_t value;
    bool isCase;
  };
  uint32_t value;
  static uint64_t hashKey(const KeyTy &key) { return vorn::hash_combine(key.value); }
  bool operator==(const KeyTy &key) const { return value == key.value; }
  static EnumValueAttrStorage *construct(StorageAllocator &allocator, const KeyTy &key);
};
using LoadCacheControlAttrStorage = EnumValueAttrStorage;
using StoreCacheControlAttrStorage = EnumValueAttrStorage;
using MemScopeAttrStorage = EnumValueAttrStorage;
using AddrSpaceAttrStorage = EnumValueAttrStorage;
using TruncfSrcElemTypeAttrStorage = EnumValueAttrStorage;
using TruncfDstElemTypeAttrStorage = EnumValueAttrStorage;
using ExtfSrcElemTypeAttrStorage = EnumValueAttrStorage;
using ExtfDstElemTypeAttrStorage = EnumValueAttrStorage;

struct MMAShapeAttrStorage : omta::detail::AttributeStorage {
  using KeyTy = std::tuple<int32_t, int32_t, int32_t>;
  int32_t m, n, k;
  static uint64_t hashKey(const KeyTy &key) {
    return vorn::hash_combine(std::get<0>(key), std::get<1>(key), std::get<2>(key));
  }
  bool operator==(const KeyTy &key) const { return KeyTy(m, n, k) == key; }
  static MMAShapeAttrStorage *construct(StorageAllocator &allocator, const KeyTy &key);
};

struct MMATypesAttrStorage : omta::detail::AttributeStorage {
  using KeyTy = std::tuple<uint32_t, uint32_t, uint32_t, uint32_t>;
  uint32_t d, a, b, c;
  static uint64_t hashKey(const KeyTy &key) {
    return vorn::hash_combine(std::get<0>(key), std::get<1>(key), std::get<2>(key), std::get<3>(key));
  }
  bool operator==(const KeyTy &key) const { return KeyTy(d, a, b, c) == key; }
  static MMATypesAttrStorage *construct(StorageAllocator &allocator, const KeyTy &key);
};
} // namespace detail

//===----------------------------------------------------------------------===//
// Cache control, memory scope, address space: `<keyword>`
//===----------------------------------------------------------------------===//

// An attribute holding one case of E. The body is "<" keyword ">"; the parser
// also takes the keyword as a quoted string. A derived class supplies `name`,
// `mnemonic`, `description`, `defName` and `valueTypeName`.
template <typename ConcreteT, typename E> class EnumValueAttr
    : public AttrBase<ConcreteT, Attribute, detail::EnumValueAttrStorage> {
  using AttrBaseT = AttrBase<ConcreteT, Attribute, detail::EnumValueAttrStorage>;

public:
  using ValueType = E;
  using AttrBaseT::AttrBaseT;

  // No check of `value`: one that is no case of E prints as "<>", and the
  // writers of whole IR refuse an operation holding it.
  static ConcreteT get(OMTAContext *context, E value) {
    return AttrBaseT::getUniqued(context, static_cast<uint32_t>(value), isEnumCase(value));
  }
  E getValue() const { return static_cast<E>(this->getImpl()->value); }

  static Attribute parse(AsmParser &parser, Type type);
  void print(AsmPrinter &printer) const;
  static std::string getUnwritableReasonImpl(Attribute attr) {
    return detail::describeNotACase(static_cast<uint32_t>(vorn::cast<ConcreteT>(attr).getValue()));
  }
};

class LoadCacheControlAttr : public EnumValueAttr<LoadCacheControlAttr, LoadCacheControl> {
public:
  using EnumValueAttr::EnumValueAttr;
  static constexpr vorn::StringRef name = "tazu.load_cache_control";
  static constexpr vorn::StringRef mnemonic = "load_cache_control";
  static constexpr vorn::StringRef description = "Describe the cache settings for load operators";
  static constexpr vorn::StringRef defName = "Tazu_LoadCacheControlAttr";
  static constexpr vorn::StringRef valueTypeName = "::omta::tazu::LoadCacheControl";
};

class StoreCacheControlAttr : public EnumValueAttr<StoreCacheControlAttr, StoreCacheControl> {
public:
  using EnumValueAttr::EnumValueAttr;
  static constexpr vorn::StringRef name = "tazu.store_cache_control";
  static constexpr vorn::StringRef mnemonic = "store_cache_control";
  static constexpr vorn::StringRef description = "Describe the cache settings for store operators";
  static constexpr vorn::StringRef defName = "Tazu_StoreCacheControlAttr";
  static constexpr vorn::StringRef valueTypeName = "::omta::tazu::StoreCacheControl";
};

class MemScopeAttr : public EnumValueAttr<MemScopeAttr, MemScope> {
public:
  using EnumValueAttr::EnumValueAttr;
  static constexpr vorn::StringRef name = "tazu.mem_scope";
  static constexpr vorn::StringRef mnemonic = "mem_scope";
  static constexpr vorn::StringRef description = "Describe memory scopes";
  static constexpr vorn::StringRef defName = "Tazu_MemScopeAttr";
  static constexpr vorn::StringRef valueTypeName = "::omta::tazu::MemScope";
};

class AddrSpaceAttr : public EnumValueAttr<AddrSpaceAttr, AddrSpace> {
public:
  using EnumValueAttr::EnumValueAttr;
  static constexpr vorn::StringRef name = "tazu.addr_space";
  static constexpr vorn::StringRef mnemonic = "addr_space";
  static constexpr vorn::StringRef description = "Describe address spaces";
  static constexpr vorn::StringRef defName = "Tazu_AddrSpaceAttr";
  // Spelled without the leading "::" in the messages, unlike the other three.
  static constexpr vorn::StringRef valueTypeName = "omta::tazu::AddrSpace";
};

//===----------------------------------------------------------------------===//
// Matrix shape and element types: `<m = 8, n = 16, k = 16>`, `<d = f32, ...>`
//===----------------------------------------------------------------------===//

// The shape m x n x k of a matrix multiply-accumulate. No range is imposed;
// the operations check what they need.
class MMAShapeAttr : public AttrBase<MMAShapeAttr, Attribute, detail::MMAShapeAttrStorage> {
public:
  using Base::Base;
  static constexpr vorn::StringRef name = "tazu.mma_shape";
  static constexpr vorn::StringRef mnemonic = "mma_shape";
  static constexpr vorn::StringRef description = "";
  static constexpr vorn::StringRef defName = "Tazu_MMAShapeAttr";

  static MMAShapeAttr get(OMTAContext *context, int m, int n, int k);
  int getM() const { return getImpl()->m; }
  int getN() const { return getImpl()->n; }
  int getK() const { return getImpl()->k; }

  static Attribute parse(AsmParser &parser, Type type);
  void print(AsmPrinter &printer) const;
};

// The element types of the result d and the operands a, b and c of a matrix
// multiply-accumulate. An absent c is held as 0, which is no ElemType case.
class MMATypesAttr : public AttrBase<MMATypesAttr, Attribute, detail::MMATypesAttrStorage> {
public:
  using Base::Base;
  static constexpr vorn::StringRef name = "tazu.mma_types";
  static constexpr vorn::StringRef mnemonic = "mma_types";
  static constexpr vorn::StringRef description = "";
  static constexpr vorn::StringRef defName = "Tazu_MMATypesAttr";

  // No check of the values: one that is no case of ElemType (but an absent
  // c) prints as an empty keyword, and the writers of whole IR refuse an
  // operation holding it.
  static MMATypesAttr get(OMTAContext *context, ElemType d, ElemType a, ElemType b, ElemType c);
  ElemType getD() const { return static_cast<ElemType>(getImpl()->d); }
  ElemType getA() const { return static_cast<ElemType>(getImpl()->a); }
  ElemType getB() const { return static_cast<ElemType>(getImpl()->b); }
  ElemType getC() const { return static_cast<ElemType>(getImpl()->c); }
  bool hasC() const { return getImpl()->c != 0; }

  static Attribute parse(AsmParser &parser, Type type);
  void print(AsmPrinter &printer) const;
  static std::string getUnwritableReasonImpl(Attribute attr);
};

//===----------------------------------------------------------------------===//
// Narrow-float element types: `src_etype = f16`
//===----------------------------------------------------------------------===//

// An attribute holding one case of an element-type subset E in the parameter
// `etype`. The body is `bodyKeyword = keyword`, with no brackets. A derived
// class supplies `name`, `mnemonic`, `bodyKeyword`, `fieldName`, `defName`
// and `valueTypeName`.
template <typename ConcreteT, typename E> class ElemTypeSubsetAttr
    : public AttrBase<ConcreteT, Attribute, detail::EnumValueAttrStorage> {
  using AttrBaseT = AttrBase<ConcreteT, Attribute, detail::EnumValueAttrStorage>;

public:
  using ValueType = E;
  using AttrBaseT::AttrBaseT;
  static constexpr vorn::StringRef description = "";
  // The body begins with a keyword, so the full form has a blank after the
  // mnemonic: `#tazu.src_etype src_etype = f16`.
  static constexpr bool blankAfterMnemonic = true;

  // No check of `etype`: one that is no case of E prints as nothing after
  // "= ", and the writers of whole IR refuse an operation holding it.
  static ConcreteT get(OMTAContext *context, E etype) {
    return AttrBaseT::getUniqued(context, static_cast<uint32_t>(etype), isEnumCase(etype));
  }
  E getEtype() const { return static_cast<E>(this->getImpl()->value); }

  static Attribute parse(AsmParser &parser, Type type);
  void print(AsmPrinter &printer) const;
  static std::string getUnwritableReasonImpl(Attribute attr) {
    return detail::describeNotACase(static_cast<uint32_t>(vorn::cast<ConcreteT>(attr).getEtype()));
  }
};

class TruncfSrcElemTypeAttr : public ElemTypeSubsetAttr<TruncfSrcElemTypeAttr, TruncfSrcElemTypes> {
public:
  using ElemTypeSubsetAttr::ElemTypeSubsetAttr;
  static constexpr vorn::StringRef name = "tazu.src_etype";
  static constexpr vorn::StringRef mnemonic = "src_etype";
  static constexpr vorn::StringRef bodyKeyword = "src_etype";
  static constexpr vorn::StringRef fieldName = "Source element type for tazu.truncf";
  static constexpr vorn::StringRef defName = "Tazu_TruncfSrcElemTypeAttr";
  static constexpr vorn::StringRef valueTypeName = "tazu::TruncfSrcElemTypes";
};

class TruncfDstElemTypeAttr : public ElemTypeSubsetAttr<TruncfDstElemTypeAttr, TruncfDstElemTypes> {
public:
  using ElemTypeSubsetAttr::ElemTypeSubsetAttr;
  static constexpr vorn::StringRef name = "tazu.dst_etype";
  static constexpr vorn::StringRef mnemonic = "dst_etype";
  static constexpr vorn::StringRef bodyKeyword = "dst_etype";
  static constexpr vorn::StringRef fieldName = "Destination element type for tazu.truncf";
  static constexpr vorn::StringRef defName = "Tazu_TruncfDstElemTypeAttr";
  static constexpr vorn::StringRef valueTypeName = "tazu::TruncfDstElemTypes";
};

class ExtfSrcElemTypeAttr : public ElemTypeSubsetAttr<ExtfSrcElemTypeAttr, ExtfSrcElemTypes> {
public:
  using ElemTypeSubsetAttr::ElemTypeSubsetAttr;
  static constexpr vorn::StringRef name = "tazu.ext_src_etype";
  static constexpr vorn::StringRef mnemonic = "ext_src_etype";
  static constexpr vorn::StringRef bodyKeyword = "src_etype";
  static constexpr vorn::StringRef fieldName = "Source element type for tazu.extf";
  static constexpr vorn::StringRef defName = "Tazu_ExtfSrcElemTypeAttr";
  static constexpr vorn::StringRef valueTypeName = "tazu::ExtfSrcElemTypes";
};

class ExtfDstElemTypeAttr : public ElemTypeSubsetAttr<ExtfDstElemTypeAttr, ExtfDstElemTypes> {
public:
  using ElemTypeSubsetAttr::ElemTypeSubsetAttr;
  static constexpr vorn::StringRef name = "tazu.ext_dst_etype";
  static constexpr vorn::StringRef mnemonic = "ext_dst_etype";
  static constexpr vorn::StringRef bodyKeyword = "dst_etype";
  static constexpr vorn::StringRef fieldName = "Destination element type for tazu.extf";
  static constexpr vorn::StringRef defName = "Tazu_ExtfDstElemTypeAttr";
  static constexpr vorn::StringRef valueTypeName = "tazu::ExtfDstElemTypes";
};

} // namespace omta::tazu
