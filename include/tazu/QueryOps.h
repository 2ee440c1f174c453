// SPDX-License-Identifier: Apache-2.0
// The fifteen id, size and count queries: one family. QueryOp<> carries
// everything they share (no operands, one i32 or i64 result, an optional VORN
// constant range that is carried but never interpreted, the syntax
// `[range <range>] attr-dict : type`); a member is its class and its name.
#pragma once

#include "tazu/OpBase.h"

namespace omta::tazu {

struct QueryFacts {
  struct Properties {
    VORN::ConstantRangeAttr range;
    bool operator==(const Properties &) const = default;
  };
  using Arguments = List<OptionalProp<&Properties::range, kConstantRangeAttr>>;
  using Results = List<Result<kSignlessI32OrI64>>;

  template <typename Self> struct Accessors {
    // Empty when no range is set.
    std::optional<VORN::ConstantRangeAttr> getRange() const { return valueOf<&Properties::range>(*this); }
    VORN::ConstantRangeAttr getRangeAttr() const { return attrOf<&Properties::range>(*this); }
  };
};

namespace detail {
ParseResult parseQuery(OpAsmParser &parser, OperationState &state);
void printQuery(OpAsmPrinter &printer, Operation *op);

// An operation name as a template argument, so that a member of the family
// is its class and its name in one line.
template <size_t N> struct OpName {
  char text[N];
  constexpr OpName(const char (&name)[N]) {
    for (size_t i = 0; i < N; ++i) text[i] = name[i];
  }
};
} // namespace detail

template <typename Derived> using QueryOpBase =
    TazuOp<Derived, QueryFacts, OpTrait::ZeroRegions, OpTrait::OneResult, OpTrait::OneTypedResult<Type>::Impl,
           OpTrait::ZeroSuccessors, OpTrait::ZeroOperands, OpTrait::OpInvariants, BytecodeOpInterface::Trait>;

template <typename Derived, detail::OpName Name> class QueryOp : public QueryOpBase<Derived> {
public:
  using QueryOpBase<Derived>::QueryOpBase;
  using OpTrait::OneResult<Derived>::getType;
  static constexpr vorn::StringRef getOperationName() { return vorn::StringRef(Name.text, sizeof(Name.text) - 1); }

  Value getRes() { return this->getOperation()->getResult(0); }
  void setRange(std::optional<VORN::ConstantRangeAttr> range) {
    this->template setValue<&QueryFacts::Properties::range>(range);
  }

  static ParseResult parse(OpAsmParser &parser, OperationState &state) { return detail::parseQuery(parser, state); }
  void print(OpAsmPrinter &printer) { detail::printQuery(printer, this->getOperation()); }
};

// The work-item's lane within its sub-group, the sub-group's id and size.
struct LaneIdOp : QueryOp<LaneIdOp, "tazu.lane_id"> {
  using QueryOp::QueryOp;
};
struct SubgroupIdOp : QueryOp<SubgroupIdOp, "tazu.subgroup_id"> {
  using QueryOp::QueryOp;
};
struct SubgroupSizeOp : QueryOp<SubgroupSizeOp, "tazu.subgroup_size"> {
  using QueryOp::QueryOp;
};
// The work-item's id within its work-group, by dimension.
struct WorkitemIdXOp : QueryOp<WorkitemIdXOp, "tazu.local_id.x"> {
  using QueryOp::QueryOp;
};
struct WorkitemIdYOp : QueryOp<WorkitemIdYOp, "tazu.local_id.y"> {
  using QueryOp::QueryOp;
};
struct WorkitemIdZOp : QueryOp<WorkitemIdZOp, "tazu.local_id.z"> {
  using QueryOp::QueryOp;
};
// The work-group's size, by dimension.
struct WorkgroupDimXOp : QueryOp<WorkgroupDimXOp, "tazu.local_size.x"> {
  using QueryOp::QueryOp;
};
struct WorkgroupDimYOp : QueryOp<WorkgroupDimYOp, "tazu.local_size.y"> {
  using QueryOp::QueryOp;
};
struct WorkgroupDimZOp : QueryOp<WorkgroupDimZOp, "tazu.local_size.z"> {
  using QueryOp::QueryOp;
};
// The work-group's id within the grid, by dimension.
struct WorkgroupIdXOp : QueryOp<WorkgroupIdXOp, "tazu.group_id.x"> {
  using QueryOp::QueryOp;
};
struct WorkgroupIdYOp : QueryOp<WorkgroupIdYOp, "tazu.group_id.y"> {
  using QueryOp::QueryOp;
};
struct WorkgroupIdZOp : QueryOp<WorkgroupIdZOp, "tazu.group_id.z"> {
  using QueryOp::QueryOp;
};
// The number of work-groups in the grid, by dimension.
struct GridDimXOp : QueryOp<GridDimXOp, "tazu.group_count.x"> {
  using QueryOp::QueryOp;
};
struct GridDimYOp : QueryOp<GridDimYOp, "tazu.group_count.y"> {
  using QueryOp::QueryOp;
};
struct GridDimZOp : QueryOp<GridDimZOp, "tazu.group_count.z"> {
  using QueryOp::QueryOp;
};

using LaneIdOpGenericAdaptorBase = OpGenericAdaptorBase<LaneIdOp>;
using SubgroupIdOpGenericAdaptorBase = OpGenericAdaptorBase<SubgroupIdOp>;
using SubgroupSizeOpGenericAdaptorBase = OpGenericAdaptorBase<SubgroupSizeOp>;
using WorkitemIdXOpGenericAdaptorBase = OpGenericAdaptorBase<WorkitemIdXOp>;
using WorkitemIdYOpGenericAdaptorBase = OpGenericAdaptorBase<WorkitemIdYOp>;
using WorkitemIdZOpGenericAdaptorBase = OpGenericAdaptorBase<WorkitemIdZOp>;
using WorkgroupDimXOpGenericAdaptorBase = OpGenericAdaptorBase<WorkgroupDimXOp>;
using WorkgroupDimYOpGenericAdaptorBase = OpGenericAdaptorBase<WorkgroupDimYOp>;
using WorkgroupDimZOpGenericAdaptorBase = OpGenericAdaptorBase<WorkgroupDimZOp>;
using WorkgroupIdXOpGenericAdaptorBase = OpGenericAdaptorBase<WorkgroupIdXOp>;
using WorkgroupIdYOpGenericAdaptorBase = OpGenericAdaptorBase<WorkgroupIdYOp>;
using WorkgroupIdZOpGenericAdaptorBase = OpGenericAdaptorBase<WorkgroupIdZOp>;
using GridDimXOpGenericAdaptorBase = OpGenericAdaptorBase<GridDimXOp>;
using GridDimYOpGenericAdaptorBase = OpGenericAdaptorBase<GridDimYOp>;
using GridDimZOpGenericAdaptorBase = OpGenericAdaptorBase<GridDimZOp>;

using LaneIdOpAdaptor = OpAdaptor<LaneIdOp>;
using SubgroupIdOpAdaptor = OpAdaptor<SubgroupIdOp>;
using SubgroupSizeOpAdaptor = OpAdaptor<SubgroupSizeOp>;
using WorkitemIdXOpAdaptor = OpAdaptor<WorkitemIdXOp>;
using WorkitemIdYOpAdaptor = OpAdaptor<WorkitemIdYOp>;
using WorkitemIdZOpAdaptor = OpAdaptor<WorkitemIdZOp>;
using WorkgroupDimXOpAdaptor = OpAdaptor<WorkgroupDimXOp>;
using WorkgroupDimYOpAdaptor = OpAdaptor<WorkgroupDimYOp>;
using WorkgroupDimZOpAdaptor = OpAdaptor<WorkgroupDimZOp>;
using WorkgroupIdXOpAdaptor = OpAdaptor<WorkgroupIdXOp>;
using WorkgroupIdYOpAdaptor = OpAdaptor<WorkgroupIdYOp>;
using WorkgroupIdZOpAdaptor = OpAdaptor<WorkgroupIdZOp>;
using GridDimXOpAdaptor = OpAdaptor<GridDimXOp>;
using GridDimYOpAdaptor = OpAdaptor<GridDimYOp>;
using GridDimZOpAdaptor = OpAdaptor<GridDimZOp>;

} // namespace omta::tazu
