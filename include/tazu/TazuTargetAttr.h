// SPDX-License-Identifier: Apache-2.0
// `#tazu.target<...>`: a compilation target (optimization level, triple, chip,
// compiler flags, files to link). The GPU dialect's target-attribute
// interface is promised for it and implemented outside this library.
#pragma once

#include <cstdint>

#include "omta/IR/Attributes.h"
#include "omta/IR/BuiltinAttributes.h"
#include "omta/IR/OpImplementation.h"
#include "omta/IR/OperationSupport.h"

namespace omta::tazu {

namespace detail {
struct TazuTargetAttrStorage : omta::detail::AttributeStorage {
  struct KeyTy {
    int O;
    vorn::StringRef triple;
    vorn::StringRef chip;
    DictionaryAttr flags;
    ArrayAttr linkFiles;
  };
  int O;
  vorn::StringRef triple; // copied into the context's allocator
  vorn::StringRef chip;   // likewise
  DictionaryAttr flags;
  ArrayAttr linkFiles;

  static uint64_t hashKey(const KeyTy &key) {
    return vorn::hash_combine(key.O, key.triple, key.chip, key.flags, key.linkFiles);
  }
  bool operator==(const KeyTy &key) const {
    return O == key.O && triple == key.triple && chip == key.chip && flags == key.flags && linkFiles == key.linkFiles;
  }
  static TazuTargetAttrStorage *construct(StorageAllocator &allocator, const KeyTy &key);
};
} // namespace detail

class TazuTargetAttr : public AttrBase<TazuTargetAttr, Attribute, detail::TazuTargetAttrStorage> {
public:
  using Base::Base;
  static constexpr vorn::StringRef name = "tazu.target";
  static constexpr vorn::StringRef mnemonic = "target";
  static constexpr vorn::StringRef description = "";
  static constexpr vorn::StringRef defName = "Tazu_TargetAttr";

  // The values a parameter takes when the text leaves it out; the printer
  // leaves out every parameter equal to its default.
  static constexpr int kDefaultO = 2;
  static constexpr vorn::StringRef kDefaultTriple = "spirv64-unknown-unknown";
  static constexpr vorn::StringRef kDefaultChip = "qtx";

  // Neither get nor getChecked verifies; only verify (through
  // verifyInvariants) checks the parameters.
  static TazuTargetAttr get(OMTAContext *context, int O = kDefaultO, vorn::StringRef triple = kDefaultTriple,
                            vorn::StringRef chip = kDefaultChip, DictionaryAttr flags = {}, ArrayAttr linkFiles = {});
  static TazuTargetAttr getChecked(EmitErrorFn emitError, OMTAContext *context, int O, vorn::StringRef triple,
                                   vorn::StringRef chip, DictionaryAttr flags, ArrayAttr linkFiles);
  // Checks the level range, the non-empty triple and chip, and that every
  // string in linkFiles names an existing file. Reports the first failure.
  [[nodiscard]] static LogicalResult verify(EmitErrorFn emitError, int O, vorn::StringRef triple, vorn::StringRef chip,
                                            DictionaryAttr flags, ArrayAttr linkFiles);
  [[nodiscard]] static LogicalResult verifyInvariants(EmitErrorFn emitError, int O, vorn::StringRef triple,
                                                      vorn::StringRef chip, DictionaryAttr flags, ArrayAttr linkFiles);
  // verifyInvariants on this attribute's own parameters.
  [[nodiscard]] LogicalResult verifyInvariants(EmitErrorFn emitError) const;

  int getO() const { return getImpl()->O; }
  vorn::StringRef getTriple() const { return getImpl()->triple; }
  vorn::StringRef getChip() const { return getImpl()->chip; }
  DictionaryAttr getFlags() const { return getImpl()->flags; }
  ArrayAttr getLinkFiles() const { return getImpl()->linkFiles; }

  static Attribute parse(AsmParser &parser, Type type);
  void print(AsmPrinter &printer) const;

  // Sub-elements: flags, then linkFiles, each only when present.
  static void walkImmediateSubElementsImpl(Attribute attr, vorn::function_ref<void(Attribute)> walkAttr,
                                           vorn::function_ref<void(Type)> walkType);
  static Attribute replaceImmediateSubElementsImpl(Attribute attr, vorn::ArrayRef<Attribute> attrs,
                                                   vorn::ArrayRef<Type> types);
};

} // namespace omta::tazu
