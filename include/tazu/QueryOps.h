// SPDX-License-Identifier: Apache-2.0
// The fifteen id, size and count queries: one family. QueryOp<> carries
// everything they share (no operands, one i32 or i64 result, an optional VORN
// constant range that is carried but never interpreted, the syntax
// `[range <range>] attr-dict : type`); a member is its class, its name and
// its summary.
#pragma once

#include "tazu/OpBase.h"

namespace omta::tazu {

namespace detail {
// Neither function is told which operation class it works for: the parser sees only `state` and
// the printer only `op`. One definition of each therefore serves all fifteen queries, and a change
// to either changes the text of the whole family.
ParseResult parseQuery(OpAsmParser &parser, OperationState &state);
void printQuery(OpAsmPrinter &printer, Operation *op);

} // namespace detail

// `[range <range>] attr-dict : type`.
struct QueryForm {
  // The one property, the range, is written in its own `range` clause, so the text has no separate
  // properties dictionary.
  static constexpr bool kHasPropertiesDictionary = false;
  // The same text for every `Facts`. The result type is spelled out because there are no operands
  // to infer it from, and both i32 and i64 are allowed.
  template <typename Facts> static constexpr vorn::StringRef grammar = "[`range` constant-range] attr-dict `:` type";
  // `OpT` is not used: the template only gives the form its expected shape and hands over to the
  // shared function.
  template <typename OpT> static ParseResult parse(OpAsmParser &parser, OperationState &state) {
    return detail::parseQuery(parser, state);
  }
  template <typename OpT> static void print(OpAsmPrinter &printer, Operation *op) { detail::printQuery(printer, op); }
};

// What the fifteen share.
struct QueryFamilyFacts {
  struct Properties {
    // Null when the query has no range, which is the case where the `range` clause is left out of
    // the text.
    VORN::ConstantRangeAttr range;
    // Compares member by member, so a field added to the record takes part without a change here.
    bool operator==(const Properties &) const = default;
  };
  using Arguments = List<OptionalProp<&Properties::range, kConstantRangeAttr>>;
  using Results = List<Result<kSignlessI32OrI64, "res">>;
  using Syntax = QueryForm;
  // Stated once for the family, whose members only read a value. A query with an effect on memory
  // would need facts of its own.
  static constexpr Purity purity = Purity::Pure;
  static constexpr vorn::StringRef description =
      "Reads an identity, a size or a count of the executing work-item, its sub-group, its work-group or the "
      "grid, as a scalar i32 or i64. The optional `range` is a constant range that the operation carries, "
      "converts and prints, but never interprets.";

  template <typename Self> struct Accessors {
    // Empty when no range is set.
    std::optional<VORN::ConstantRangeAttr> getRange() const { return valueOf<&Properties::range>(*this); }
    // The bare handle, null when no range is set, where getRange() gives an empty optional
    // instead.
    VORN::ConstantRangeAttr getRangeAttr() const { return attrOf<&Properties::range>(*this); }
  };
};

// One member of the family: its name and its summary.
template <detail::FixedString Name, detail::FixedString Summary> struct QueryFacts : QueryFamilyFacts {
  // The view points into the template argument, which has static storage duration, so it stays
  // valid for the whole program.
  static constexpr vorn::StringRef name = Name.view();
  static constexpr vorn::StringRef summary = Summary.view();
  // Joined at compile time. For `tazu.lane_id` it reads `%r = tazu.lane_id range <i32, 0, 16> :
  // i32`.
  static constexpr vorn::StringRef example = detail::kJoined<"%r = ", Name, " range <i32, 0, 16> : i32\n">;
};

// These traits restate what QueryFamilyFacts declares and are checked against it, so a change to
// its operands or results needs a matching change here. The typed-result trait takes plain `Type`
// because the result may be i32 or i64.
template <typename Derived, typename Facts> using QueryOpBase =
    TazuOp<Derived, Facts, OpTrait::ZeroRegions, OpTrait::OneResult, OpTrait::OneTypedResult<Type>::Impl,
           OpTrait::ZeroSuccessors, OpTrait::ZeroOperands, OpTrait::OpInvariants, BytecodeOpInterface::Trait>;

// Passes the member class up as `Derived`, so the check for a place in TazuOperations falls on the
// member and not on this template. Each name and summary makes a QueryFacts of its own. getType is
// taken from OneResult by name, since the OneTypedResult trait has one too.
template <typename Derived, detail::FixedString Name, detail::FixedString Summary> class QueryOp
    : public QueryOpBase<Derived, QueryFacts<Name, Summary>> {
public:
  using QueryOpBase<Derived, QueryFacts<Name, Summary>>::QueryOpBase;
  using OpTrait::OneResult<Derived>::getType;

  // The result is found by its declared name, so "res" must stay the same as in `Results` of
  // QueryFamilyFacts.
  Value getRes() { return this->template result<"res">(); }
  // Takes the same optional that getRange() returns, so the range of one query can be handed
  // straight to another. The bounds and their width are not compared with the result type here.
  void setRange(std::optional<VORN::ConstantRangeAttr> range) {
    this->template setValue<&QueryFamilyFacts::Properties::range>(range);
  }
};

// The members: class, name and summary.
class LaneIdOp : public QueryOp<LaneIdOp, "tazu.lane_id", "The work-item's lane within its sub-group."> {
public:
  using QueryOp::QueryOp;
};
class SubgroupIdOp : public QueryOp<SubgroupIdOp, "tazu.subgroup_id", "The sub-group's id within its work-group."> {
public:
  using QueryOp::QueryOp;
};
class SubgroupSizeOp
    : public QueryOp<SubgroupSizeOp, "tazu.subgroup_size", "The number of work-items in the sub-group."> {
public:
  using QueryOp::QueryOp;
};
// The C++ name and the IR name differ in wording here and in the classes below. The place in
// TazuOperations follows the class name, not `tazu.local_id.x`.
class WorkitemIdXOp
    : public QueryOp<WorkitemIdXOp, "tazu.local_id.x", "The work-item's id within its work-group, in dimension x."> {
public:
  using QueryOp::QueryOp;
};
class WorkitemIdYOp
    : public QueryOp<WorkitemIdYOp, "tazu.local_id.y", "The work-item's id within its work-group, in dimension y."> {
public:
  using QueryOp::QueryOp;
};
class WorkitemIdZOp
    : public QueryOp<WorkitemIdZOp, "tazu.local_id.z", "The work-item's id within its work-group, in dimension z."> {
public:
  using QueryOp::QueryOp;
};
// The dimension is part of the operation's name, not an operand or a property, so x, y and z are
// three separate classes.
class WorkgroupDimXOp : public QueryOp<WorkgroupDimXOp, "tazu.local_size.x", "The work-group's size in dimension x."> {
public:
  using QueryOp::QueryOp;
};
class WorkgroupDimYOp : public QueryOp<WorkgroupDimYOp, "tazu.local_size.y", "The work-group's size in dimension y."> {
public:
  using QueryOp::QueryOp;
};
class WorkgroupDimZOp : public QueryOp<WorkgroupDimZOp, "tazu.local_size.z", "The work-group's size in dimension z."> {
public:
  using QueryOp::QueryOp;
};
class WorkgroupIdXOp
    : public QueryOp<WorkgroupIdXOp, "tazu.group_id.x", "The work-group's id within the grid, in dimension x."> {
public:
  using QueryOp::QueryOp;
};
class WorkgroupIdYOp
    : public QueryOp<WorkgroupIdYOp, "tazu.group_id.y", "The work-group's id within the grid, in dimension y."> {
public:
  using QueryOp::QueryOp;
};
class WorkgroupIdZOp
    : public QueryOp<WorkgroupIdZOp, "tazu.group_id.z", "The work-group's id within the grid, in dimension z."> {
public:
  using QueryOp::QueryOp;
};
// Counts work-groups, not work-items: a grid of 4 work-groups, each 8 work-items wide in x, gives
// 4 and not 32.
class GridDimXOp
    : public QueryOp<GridDimXOp, "tazu.group_count.x", "The number of work-groups in the grid, in dimension x."> {
public:
  using QueryOp::QueryOp;
};
class GridDimYOp
    : public QueryOp<GridDimYOp, "tazu.group_count.y", "The number of work-groups in the grid, in dimension y."> {
public:
  using QueryOp::QueryOp;
};
// A new member needs a class like this one, an entry in TazuOperations, and its two adaptor
// aliases below.
class GridDimZOp
    : public QueryOp<GridDimZOp, "tazu.group_count.z", "The number of work-groups in the grid, in dimension z."> {
public:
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
