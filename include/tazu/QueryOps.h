// The fifteen id, size and count queries: one family. QueryOp<> carries
// everything they share (no operands, one i32 or i64 result, an optional VORN
// constant range that is carried but never interpreted, the syntax
// `[range <range>] attr-dict : type`); a member is its class and name.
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
} // namespace detail

template <typename Derived>
using QueryOpBase = TazuOp<Derived, QueryFacts, OpTrait::ZeroRegions, OpTrait::OneResult,
                           OpTrait::OneTypedResult<Type>::Impl, OpTrait::ZeroSuccessors, OpTrait::ZeroOperands,
                           OpTrait::OpInvariants, BytecodeOpInterface::Trait>;

template <typename Derived> class QueryOp : public QueryOpBase<Derived> {
public:
  using QueryOpBase<Derived>::QueryOpBase;
  using OpTrait::OneResult<Derived>::getType;

  Value getRes() { return this->getOperation()->getResult(0); }
  void setRange(std::optional<VORN::ConstantRangeAttr> range) {
    this->template setValue<&QueryFacts::Properties::range>(range);
  }

  static ParseResult parse(OpAsmParser &parser, OperationState &state) { return detail::parseQuery(parser, state); }
  void print(OpAsmPrinter &printer) { detail::printQuery(printer, this->getOperation()); }
};

// The work-item's lane within its sub-group.
class LaneIdOp : public QueryOp<LaneIdOp> {
public:
  using QueryOp::QueryOp;
  static constexpr vorn::StringRef getOperationName() { return "tazu.lane_id"; }
};
// The sub-group's id.
class SubgroupIdOp : public QueryOp<SubgroupIdOp> {
public:
  using QueryOp::QueryOp;
  static constexpr vorn::StringRef getOperationName() { return "tazu.subgroup_id"; }
};
// The sub-group's size.
class SubgroupSizeOp : public QueryOp<SubgroupSizeOp> {
public:
  using QueryOp::QueryOp;
  static constexpr vorn::StringRef getOperationName() { return "tazu.subgroup_size"; }
};
// The work-item's id within its work-group, dimension x.
class WorkitemIdXOp : public QueryOp<WorkitemIdXOp> {
public:
  using QueryOp::QueryOp;
  static constexpr vorn::StringRef getOperationName() { return "tazu.local_id.x"; }
};
// The work-item's id within its work-group, dimension y.
class WorkitemIdYOp : public QueryOp<WorkitemIdYOp> {
public:
  using QueryOp::QueryOp;
  static constexpr vorn::StringRef getOperationName() { return "tazu.local_id.y"; }
};
// The work-item's id within its work-group, dimension z.
class WorkitemIdZOp : public QueryOp<WorkitemIdZOp> {
public:
  using QueryOp::QueryOp;
  static constexpr vorn::StringRef getOperationName() { return "tazu.local_id.z"; }
};
// The work-group's size, dimension x.
class WorkgroupDimXOp : public QueryOp<WorkgroupDimXOp> {
public:
  using QueryOp::QueryOp;
  static constexpr vorn::StringRef getOperationName() { return "tazu.local_size.x"; }
};
// The work-group's size, dimension y.
class WorkgroupDimYOp : public QueryOp<WorkgroupDimYOp> {
public:
  using QueryOp::QueryOp;
  static constexpr vorn::StringRef getOperationName() { return "tazu.local_size.y"; }
};
// The work-group's size, dimension z.
class WorkgroupDimZOp : public QueryOp<WorkgroupDimZOp> {
public:
  using QueryOp::QueryOp;
  static constexpr vorn::StringRef getOperationName() { return "tazu.local_size.z"; }
};
// The work-group's id within the grid, dimension x.
class WorkgroupIdXOp : public QueryOp<WorkgroupIdXOp> {
public:
  using QueryOp::QueryOp;
  static constexpr vorn::StringRef getOperationName() { return "tazu.group_id.x"; }
};
// The work-group's id within the grid, dimension y.
class WorkgroupIdYOp : public QueryOp<WorkgroupIdYOp> {
public:
  using QueryOp::QueryOp;
  static constexpr vorn::StringRef getOperationName() { return "tazu.group_id.y"; }
};
// The work-group's id within the grid, dimension z.
class WorkgroupIdZOp : public QueryOp<WorkgroupIdZOp> {
public:
  using QueryOp::QueryOp;
  static constexpr vorn::StringRef getOperationName() { return "tazu.group_id.z"; }
};
// The number of work-groups in the grid, dimension x.
class GridDimXOp : public QueryOp<GridDimXOp> {
public:
  using QueryOp::QueryOp;
  static constexpr vorn::StringRef getOperationName() { return "tazu.group_count.x"; }
};
// The number of work-groups in the grid, dimension y.
class GridDimYOp : public QueryOp<GridDimYOp> {
public:
  using QueryOp::QueryOp;
  static constexpr vorn::StringRef getOperationName() { return "tazu.group_count.y"; }
};
// The number of work-groups in the grid, dimension z.
class GridDimZOp : public QueryOp<GridDimZOp> {
public:
  using QueryOp::QueryOp;
  static constexpr vorn::StringRef getOperationName() { return "tazu.group_count.z"; }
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
