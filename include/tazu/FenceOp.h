// SPDX-License-Identifier: Apache-2.0
// The memory fence `tazu.memfence`: orders memory operations over a memory
// scope, in one address space. The address space may be left out; it is then
// the generic one, which every record of the operation is filled with as soon
// as it is made, so a created fence always names its address space.
#pragma once

#include "tazu/OpBase.h"
#include "tazu/OpSyntax.h"
#include "tazu/TazuAttrConstraints.h"

namespace omta::tazu {

// The address space of a fence that names none.
inline constexpr AddrSpace kDefaultFenceAddrSpace = AddrSpace::GENERIC;

namespace detail {
inline Attribute makeDefaultFenceAddrSpace(OMTAContext *context) {
  return AddrSpaceAttr::get(context, kDefaultFenceAddrSpace);
}
} // namespace detail

struct MemfenceOpFacts {
  static constexpr vorn::StringRef name = "tazu.memfence";
  static constexpr vorn::StringRef summary = "Orders memory operations over a memory scope, in one address space.";
  static constexpr vorn::StringRef description =
      "A memory fence: memory operations before it are ordered before those after it, as seen by the work-items "
      "of the memory scope `scope`, for the memory of the address space `addrspace` (generic when left out).";
  static constexpr vorn::StringRef example = "tazu.memfence <{scope = #tazu.mem_scope<workgroup>}>\n";
  using Syntax = PropertiesOnlyForm;
  static constexpr Purity purity = Purity::Pinned;

  struct Properties {
    AddrSpaceAttr addrspace;
    MemScopeAttr scope;
    bool operator==(const Properties &) const = default;
  };
  using Arguments = List<Prop<&Properties::scope, kMemScope>,
                         DefaultedProp<&Properties::addrspace, kAddrSpace, &detail::makeDefaultFenceAddrSpace>>;
  using Results = List<>;

  template <typename Self> struct Accessors {
    MemScope getScope() const { return valueOf<&Properties::scope>(*this); }
    MemScopeAttr getScopeAttr() const { return attrOf<&Properties::scope>(*this); }
    // Always set on a created operation; a record that was never filled (an
    // adaptor over a bare record) means the default all the same.
    AddrSpace getAddrspace() const {
      AddrSpaceAttr attr = attrOf<&Properties::addrspace>(*this);
      return attr ? attr.getValue() : kDefaultFenceAddrSpace;
    }
    AddrSpaceAttr getAddrspaceAttr() const { return attrOf<&Properties::addrspace>(*this); }
  };
};

class MemfenceOp
    : public TazuOp<MemfenceOp, MemfenceOpFacts, OpTrait::ZeroRegions, OpTrait::ZeroResults, OpTrait::ZeroSuccessors,
                    OpTrait::ZeroOperands, OpTrait::OpInvariants, BytecodeOpInterface::Trait> {
public:
  using TazuOp::TazuOp;

  void setScope(MemScope scope) { setValue<&Properties::scope>(scope); }
  void setAddrspace(AddrSpace addrspace) { setValue<&Properties::addrspace>(addrspace); }
};

using MemfenceOpGenericAdaptorBase = OpGenericAdaptorBase<MemfenceOp>;
using MemfenceOpAdaptor = OpAdaptor<MemfenceOp>;

} // namespace omta::tazu
