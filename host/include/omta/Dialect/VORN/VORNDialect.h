// SPDX-License-Identifier: Apache-2.0
// The VORN dialect: the pointer type of the memory operations and the
// constant-range attribute.
#pragma once

#include "omta/IR/BuiltinAttributes.h"
#include "omta/IR/Dialect.h"
#include "omta/IR/OpImplementation.h"

namespace omta::VORN {

namespace detail {
struct VORNPointerTypeStorage : omta::detail::TypeStorage {
  using KeyTy = unsigned;
  unsigned addressSpace;
  static uint64_t hashKey(const KeyTy &k) { return k; }
  bool operator==(const KeyTy &k) const { return addressSpace == k; }
  static VORNPointerTypeStorage *construct(StorageAllocator &a, const KeyTy &k) {
    auto *s = new (a.allocate<VORNPointerTypeStorage>()) VORNPointerTypeStorage();
    s->addressSpace = k;
    s->printedSize = 22; // "!vorn.ptr<4294967295>"
    return s;
  }
};
struct ConstantRangeAttrStorage : omta::detail::AttributeStorage {
  using KeyTy = std::pair<vorn::APInt, vorn::APInt>;
  vorn::APInt lower, upper;
  static uint64_t hashKey(const KeyTy &k) {
    return vorn::hash_combine(k.first.getBitWidth(), k.first.getZExtValue(), k.second.getZExtValue());
  }
  bool operator==(const KeyTy &k) const { return lower == k.first && upper == k.second; }
  static ConstantRangeAttrStorage *construct(StorageAllocator &a, const KeyTy &k) {
    auto *s = new (a.allocate<ConstantRangeAttrStorage>()) ConstantRangeAttrStorage();
    s->lower = k.first;
    s->upper = k.second;
    // "<i64, lower, upper>": the integer type is read as a type, one level in.
    s->nestingDepth = 2;
    s->printedSize = 30 + 2 * 21;
    return s;
  }
};
} // namespace detail

// `!vorn.ptr` (address space 0) or `!vorn.ptr<N>`.
class VORNPointerType : public TypeBase<VORNPointerType, Type, detail::VORNPointerTypeStorage> {
public:
  using Base::Base;
  static constexpr vorn::StringRef name = "vorn.ptr";
  static VORNPointerType get(OMTAContext *context, unsigned addressSpace = 0);
  unsigned getAddressSpace() const { return getImpl()->addressSpace; }
};

// `#vorn.constant_range<i32, 0, 16>`: a half-open range of integers of one width.
class ConstantRangeAttr : public AttrBase<ConstantRangeAttr, Attribute, detail::ConstantRangeAttrStorage> {
public:
  using Base::Base;
  static constexpr vorn::StringRef name = "vorn.constant_range";
  // Both bounds must have the same bit width.
  static ConstantRangeAttr get(OMTAContext *context, const vorn::APInt &lower, const vorn::APInt &upper);
  // `bitWidth` must be in [1, 64] and both bounds fit in a signed integer of
  // that width: a fatal error otherwise.
  static ConstantRangeAttr get(OMTAContext *context, unsigned bitWidth, int64_t lower, int64_t upper);
  // Either bound would do, as they share one width.
  unsigned getBitWidth() const { return getImpl()->lower.getBitWidth(); }
  vorn::APInt getLower() const { return getImpl()->lower; }
  vorn::APInt getUpper() const { return getImpl()->upper; }

  // The body after the mnemonic: "<" integer-type "," lower "," upper ">".
  static Attribute parse(AsmParser &parser, Type type);
  void print(AsmPrinter &printer) const;
};

class VORNDialect : public Dialect {
public:
  explicit VORNDialect(OMTAContext *context);
  static constexpr vorn::StringRef getDialectNamespace() { return "vorn"; }

  // This hook and the next three are the text form of the dialect's own attributes and types. A
  // change to what a print hook writes needs the matching change in its parse hook, or printed
  // text no longer reads back.
  Attribute parseAttribute(DialectAsmParser &parser, Type type) const override;
  void printAttribute(Attribute attr, DialectAsmPrinter &printer) const override;
  Type parseType(DialectAsmParser &parser) const override;
  void printType(Type type, DialectAsmPrinter &printer) const override;
};

} // namespace omta::VORN
