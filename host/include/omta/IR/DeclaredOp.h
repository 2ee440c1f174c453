// SPDX-License-Identifier: Apache-2.0
// The base of declared operations: an operation states its facts once, as
// data (OpFacts.h), and DeclaredOp<> derives from them everything the host's
// registration model asks of it (traits, property conversions, inherent
// attributes, hash, bytecode, invariants, builders, adaptors, syntax, its
// declaration for tools). docs/architecture.md ("Declaring an operation")
// walks through a declaration; its C++ is compiled by a test.
//
// The headers of the machinery:
//   OpConstraints.h   type and attribute constraints, the attribute kinds of
//                     enumeration and integer-list properties
//   OpFacts.h         the descriptors facts are written in, and the tables
//                     computed from them
//   OpSyntax.h        the custom forms an operation picks (or its own)
//   OpTextPieces.h    the pieces the forms are composed of
//   OpDeclarations.h  the declaration as tools read it
//   DeclaredOp.h      DeclaredOp<>, OpGenericAdaptorBase<>, OpAdaptor<>
#pragma once

#include <optional>
#include <tuple>

#include "omta/IR/Builders.h"
#include "omta/IR/BytecodeOpInterface.h"
#include "omta/IR/OpFacts.h"
#include "omta/Interfaces/SideEffectInterfaces.h"

namespace omta {

namespace detail {

// The table-driven algorithms, written once (OpBase.cpp). `record` points to
// a Properties record of the operation the table describes.
LogicalResult setPropertiesFromAttr(const OpTable &table, void *record, Attribute attr, EmitErrorFn emitError);
LogicalResult setPropertiesFromParsedAttr(const OpTable &table, void *record, Attribute attr, EmitErrorFn emitError);
Attribute getPropertiesAsAttr(const OpTable &table, OMTAContext *context, const void *record);
void forEachProperty(const OpTable &table, const void *record, OperationModel::PropertyFn fn);
uint64_t hashProperties(const OpTable &table, const void *record);
std::optional<Attribute> getInherentAttr(const OpTable &table, const void *record, vorn::StringRef name);
void setInherentAttr(const OpTable &table, void *record, vorn::StringRef name, Attribute value);
void populateInherentAttrs(const OpTable &table, const void *record, NamedAttrList &attrs);
LogicalResult verifyInherentAttrs(const OpTable &table, const NamedAttrList &attrs, EmitErrorFn emitError);
void populateDefaultProperties(const OpTable &table, OMTAContext *context, void *record);
LogicalResult readProperties(const OpTable &table, DialectBytecodeReader &reader, void *record);
void writeProperties(const OpTable &table, DialectBytecodeWriter &writer, const void *record);
LogicalResult verifyInvariants(const OpTable &table, Operation *op, const void *record);
LogicalResult verifyAdaptor(const OpTable &table, vorn::StringRef opName, Location loc, const void *record);
// The start and length of operand group `group` out of `numOperands`
// operands, and of a result group of `op`; `record` holds the segment sizes
// when the table has them.
std::pair<unsigned, unsigned> getOperandGroup(const OpTable &table, unsigned group, unsigned numOperands,
                                              const void *record);
std::pair<unsigned, unsigned> getResultGroup(const OpTable &table, unsigned group, Operation *op);
void getEffects(const OpTable &table, Operation *op, vorn::SmallVector<EffectInstance, 4> &effects);
// The generic builder's conversion of its attribute list; stops the program
// with "Property conversion failed." when the list does not convert.
void convertBuilderAttributes(const OpTable &table, void *record, const OperationState &state,
                              vorn::ArrayRef<NamedAttribute> attributes);

// The accessors mixin of an operation's facts, or nothing.
struct NoAccessors {};
template <typename Facts, typename Self> struct AccessorsOf { using type = NoAccessors; };
template <typename Facts, typename Self>
requires requires { typename Facts::template Accessors<Self>; }
struct AccessorsOf<Facts, Self> {
  using type = typename Facts::template Accessors<Self>;
};

//===-- Builders generated from the facts ---------------------------------===//

// Which builder of a family: results as one Type each or as a TypeRange,
// properties as attributes or as plain values.
enum class ResultsAs : uint8_t { EachType, Range };

// A result group's builder parameter: its type, or the types of a variadic
// group; an operand group's: its value (null for an absent optional one), or
// the values of a variadic group.
template <typename R> using ResultParam = std::conditional_t<R::size == GroupSize::Variadic, TypeRange, Type>;
template <typename A, bool Plain> struct ArgParam;
template <typename A, bool Plain>
requires kIsOperand<A>
struct ArgParam<A, Plain> {
  using type = std::conditional_t<A::size == GroupSize::Variadic, ValueRange, Value>;
};
template <auto M, const AttrConstraint &C, Presence P, auto D, bool Plain> struct ArgParam<Prop<M, C, P, D>, Plain> {
  using PropT = Prop<M, C, P, D>;
  using type = std::conditional_t<Plain, typename PropT::BuilderParamT, typename PropT::AttrT>;
};

template <typename Results, ResultsAs As> struct ResultParams;
template <typename... Rs> struct ResultParams<List<Rs...>, ResultsAs::EachType> {
  using type = List<ResultParam<Rs>...>;
};
template <typename... Rs> struct ResultParams<List<Rs...>, ResultsAs::Range> { using type = List<TypeRange>; };

template <typename Args, bool Plain> struct ArgParams;
template <typename... As, bool Plain> struct ArgParams<List<As...>, Plain> {
  using type = List<typename ArgParam<As, Plain>::type...>;
};

// The sizes of several groups of variable size, stored in the record's
// segments field (operand groups or result groups).
void storeSegments(const OpTable &table, int field, void *record, OMTAContext *context, vorn::ArrayRef<int64_t> sizes);

// Fills a state from a builder's parameters: operands in operand order,
// properties into the state's record (optional ones only when set), result
// types, then the declared regions, empty.
template <typename Facts, ResultsAs As, bool Plain> struct StateFiller {
  using Table = FactsTable<Facts>;
  static constexpr size_t kNumResultParams = As == ResultsAs::Range ? 1 : Table::kNumResults;

  template <typename... Params> static void fill(OpBuilder &builder, OperationState &state, Params... params) {
    auto all = std::forward_as_tuple(params...);
    if constexpr (Table::kNumFields != 0) (void)state.template getOrAddProperties<typename Facts::Properties>();
    std::array<int64_t, Table::kNumOperandGroups + 1> operandSizes{};
    addArguments(builder, state, all, operandSizes.data(),
                 std::make_index_sequence<ListTraits<typename Facts::Arguments>::size>());
    std::array<int64_t, Table::kNumResults + 1> resultSizes{};
    if constexpr (As == ResultsAs::Range) state.addTypes(std::get<0>(all));
    else [&]<size_t... I>(std::index_sequence<I...>) {
        ((state.addTypes(std::get<I>(all)), resultSizes[I] = countOf(std::get<I>(all))), ...);
      }
    (std::make_index_sequence<kNumResultParams>());
    if constexpr (Table::kOperandSegments >= 0)
      storeSegments(Table::table, Table::kOperandSegments,
                    &state.template getOrAddProperties<typename Facts::Properties>(), builder.getContext(),
                    vorn::ArrayRef<int64_t>(operandSizes.data(), Table::kNumOperandGroups));
    if constexpr (Table::kResultSegments >= 0 && As == ResultsAs::EachType)
      storeSegments(Table::table, Table::kResultSegments,
                    &state.template getOrAddProperties<typename Facts::Properties>(), builder.getContext(),
                    vorn::ArrayRef<int64_t>(resultSizes.data(), Table::kNumResults));
    for (size_t i = 0; i < Table::kNumRegions; ++i) (void)state.addRegion();
  }

  static int64_t countOf(Type) { return 1; }
  static int64_t countOf(TypeRange types) { return static_cast<int64_t>(types.size()); }
  static int64_t countOf(Value value) { return value ? 1 : 0; }
  static int64_t countOf(ValueRange values) { return static_cast<int64_t>(values.size()); }

  template <typename Tuple, size_t... I> static void addArguments(OpBuilder &builder, OperationState &state, Tuple &all,
                                                                  int64_t *sizes, std::index_sequence<I...>) {
    size_t group = 0;
    (addArgument<typename ListTraits<typename Facts::Arguments>::template At<I>>(
         builder, state, std::get<kNumResultParams + I>(all), sizes, group),
     ...);
  }

  template <typename Arg, typename Param>
  static void addArgument(OpBuilder &builder, OperationState &state, Param param, int64_t *sizes, size_t &group) {
    if constexpr (kIsOperand<Arg>) {
      sizes[group++] = countOf(param);
      if constexpr (Arg::size == GroupSize::Optional) {
        if (param) state.addOperands(param);
      } else {
        state.addOperands(param);
      }
    } else {
      auto &record = state.template getOrAddProperties<typename Facts::Properties>();
      typename Arg::AttrT attr;
      if constexpr (Plain) attr = Arg::fromBuilderParam(builder.getContext(), param);
      else attr = param;
      if (Arg::required || attr) record.*(Arg::member) = attr;
    }
  }
};

template <typename Derived, typename Facts, ResultsAs As, bool Plain,
          typename ParamList = decltype(typename ResultParams<typename Facts::Results, As>::type{} +
                                        typename ArgParams<typename Facts::Arguments, Plain>::type{})>
struct Builder;
template <typename Derived, typename Facts, ResultsAs As, bool Plain, typename... Ps>
struct Builder<Derived, Facts, As, Plain, List<Ps...>> {
  static void build(OpBuilder &builder, OperationState &state, Ps... params) {
    StateFiller<Facts, As, Plain>::fill(builder, state, params...);
  }
  // The create twins with the build's own parameter types, so that an
  // argument written as `{}` finds its type.
  static Derived create(OpBuilder &builder, Location location, Ps... params) {
    OperationState state(location, Derived::getOperationName());
    build(builder, state, params...);
    return vorn::dyn_cast<Derived>(builder.create(state));
  }
  static Derived create(ImplicitLocOpBuilder &builder, Ps... params) {
    return create(static_cast<OpBuilder &>(builder), builder.getLoc(), params...);
  }
};

// The plain-value family exists only where some parameter differs.
template <typename Facts> constexpr bool kHasPlainBuilders =
    !std::is_same_v<typename ArgParams<typename Facts::Arguments, false>::type,
                    typename ArgParams<typename Facts::Arguments, true>::type>;
template <ResultsAs As, bool Plain> struct NoBuilder {
  struct Unused;
  static void build(Unused *);
  static void create(Unused *);
};

// The family taking the result types as one TypeRange exists only where it
// differs from the one taking each result's (a single variadic result group
// makes them one).
template <typename Facts> constexpr bool kHasRangeBuilders =
    !std::is_same_v<typename ResultParams<typename Facts::Results, ResultsAs::EachType>::type,
                    typename ResultParams<typename Facts::Results, ResultsAs::Range>::type>;
template <typename Derived, typename Facts, ResultsAs As, bool Plain> using BuilderIf =
    std::conditional_t<(As == ResultsAs::EachType || kHasRangeBuilders<Facts>)&&(!Plain || kHasPlainBuilders<Facts>),
                       Builder<Derived, Facts, As, Plain>, NoBuilder<As, Plain>>;

// The builder families, as one overload set.
template <typename Derived, typename Facts> struct Builders : BuilderIf<Derived, Facts, ResultsAs::EachType, false>,
                                                              BuilderIf<Derived, Facts, ResultsAs::Range, false>,
                                                              BuilderIf<Derived, Facts, ResultsAs::EachType, true>,
                                                              BuilderIf<Derived, Facts, ResultsAs::Range, true> {
  using Properties = typename Facts::Properties;
  using BuilderIf<Derived, Facts, ResultsAs::EachType, false>::build;
  using BuilderIf<Derived, Facts, ResultsAs::Range, false>::build;
  using BuilderIf<Derived, Facts, ResultsAs::EachType, true>::build;
  using BuilderIf<Derived, Facts, ResultsAs::Range, true>::build;
  using BuilderIf<Derived, Facts, ResultsAs::EachType, false>::create;
  using BuilderIf<Derived, Facts, ResultsAs::Range, false>::create;
  using BuilderIf<Derived, Facts, ResultsAs::EachType, true>::create;
  using BuilderIf<Derived, Facts, ResultsAs::Range, true>::create;

  // Generic: operands, attributes and result types as given; the attributes
  // also convert into the record, and a list that does not convert stops the
  // program.
  static void build(OpBuilder &, OperationState &state, TypeRange resultTypes, ValueRange operands,
                    vorn::ArrayRef<NamedAttribute> attributes = {}) {
    state.addOperands(operands);
    state.addAttributes(attributes);
    state.addTypes(resultTypes);
    if (!attributes.empty())
      convertBuilderAttributes(FactsTable<Facts>::table, &state.template getOrAddProperties<Properties>(), state,
                               attributes);
    addRegions(state);
  }
  // With a record. The state keeps a copy rather than a reference to the
  // caller's record, so that a state built from a temporary record cannot
  // dangle; the operation receives the same fields either way.
  static void build(OpBuilder &, OperationState &state, TypeRange resultTypes, ValueRange operands,
                    const Properties &properties, vorn::ArrayRef<NamedAttribute> attributes = {}) {
    state.template getOrAddProperties<Properties>() = properties;
    state.addOperands(operands);
    state.addAttributes(attributes);
    state.addTypes(resultTypes);
    addRegions(state);
  }

  static Derived create(OpBuilder &builder, Location location, TypeRange resultTypes, ValueRange operands,
                        vorn::ArrayRef<NamedAttribute> attributes = {}) {
    return createWith(builder, location, resultTypes, operands, attributes);
  }
  static Derived create(OpBuilder &builder, Location location, TypeRange resultTypes, ValueRange operands,
                        const Properties &properties, vorn::ArrayRef<NamedAttribute> attributes = {}) {
    return createWith(builder, location, resultTypes, operands, properties, attributes);
  }
  static Derived create(ImplicitLocOpBuilder &builder, TypeRange resultTypes, ValueRange operands,
                        vorn::ArrayRef<NamedAttribute> attributes = {}) {
    return createWith(builder, builder.getLoc(), resultTypes, operands, attributes);
  }
  static Derived create(ImplicitLocOpBuilder &builder, TypeRange resultTypes, ValueRange operands,
                        const Properties &properties, vorn::ArrayRef<NamedAttribute> attributes = {}) {
    return createWith(builder, builder.getLoc(), resultTypes, operands, properties, attributes);
  }

private:
  static void addRegions(OperationState &state) {
    for (size_t i = 0; i < FactsTable<Facts>::kNumRegions; ++i) (void)state.addRegion();
  }
  template <typename... Args> static Derived createWith(OpBuilder &builder, Location location, Args &&...args) {
    OperationState state(location, Derived::getOperationName());
    build(builder, state, std::forward<Args>(args)...);
    return vorn::dyn_cast<Derived>(builder.create(state));
  }
};

} // namespace detail

// The plain value of the field M, read through a view's accessors mixin
// (`*this` inside Facts::Accessors<Self>): see Prop::ValueT.
template <auto M, template <typename> class Mixin, typename Self> auto valueOf(const Mixin<Self> &view) {
  using PropT = typename detail::FactsTable<typename Self::Facts>::template PropOf<M>;
  return PropT::toValue(static_cast<const Self &>(view).getProperties().*M);
}
// The attribute of the field M (null when absent).
template <auto M, template <typename> class Mixin, typename Self> auto attrOf(const Mixin<Self> &view) {
  return static_cast<const Self &>(view).getProperties().*M;
}

template <typename OpT> class OpGenericAdaptorBase;
template <typename OpT> class OpAdaptor;

namespace detail {

//===-- The trait list derived from the facts ------------------------------===//

template <template <typename> class... Ts> struct TraitList {};
template <template <typename> class... As, template <typename> class... Bs>
TraitList<As..., Bs...> operator+(TraitList<As...>, TraitList<Bs...>);

// In this order: regions, results (and the single result's class), no
// successors, operands, the invariants, a terminator's place, the bytecode
// of the properties (every declared operation has it, properties or not),
// the memory effects (only an operation that declares some).
template <typename Facts> struct DerivedTraits {
  using Table = FactsTable<Facts>;

  static auto regions() {
    if constexpr (Table::kNumRegions == 0) return TraitList<OpTrait::ZeroRegions>{};
    else if constexpr (Table::kNumRegions == 1) return TraitList<OpTrait::OneRegion>{};
    else return TraitList<OpTrait::NRegions<Table::kNumRegions>::template Impl>{};
  }
  static auto results() {
    if constexpr (Table::kNumVariableResultGroups != 0) return TraitList<OpTrait::VariadicResults>{};
    else if constexpr (Table::kNumResults == 0) return TraitList<OpTrait::ZeroResults>{};
    else if constexpr (Table::kNumResults == 1)
      return TraitList<OpTrait::OneResult, OpTrait::OneTypedResult<typename ListTraits<
                                               typename Table::Results>::template At<0>::CppType>::template Impl>{};
    else return TraitList<OpTrait::NResults<Table::kNumResults>::template Impl>{};
  }
  static auto operands() {
    constexpr size_t kSingle = Table::kNumOperandGroups - Table::kNumVariableOperandGroups;
    if constexpr (Table::kNumVariableOperandGroups != 0) {
      if constexpr (kSingle == 0) return TraitList<OpTrait::VariadicOperands>{};
      else return TraitList<OpTrait::AtLeastNOperands<kSingle>::template Impl>{};
    } else if constexpr (kSingle == 0) {
      return TraitList<OpTrait::ZeroOperands>{};
    } else if constexpr (kSingle == 1) {
      return TraitList<OpTrait::OneOperand>{};
    } else {
      return TraitList<OpTrait::NOperands<kSingle>::template Impl>{};
    }
  }
  static auto terminator() {
    if constexpr (isTerminatorOp<Facts>()) return TraitList<OpTrait::IsTerminator>{};
    else return TraitList<>{};
  }
  static auto effects() {
    if constexpr (!Table::effects.empty()) return TraitList<MemoryEffectOpInterface::Trait>{};
    else return TraitList<>{};
  }
  using Regions = decltype(regions());
  using Results = decltype(results());
  using Operands = decltype(operands());
  using Effects = decltype(effects());
  using type = decltype(regions() + results() + TraitList<OpTrait::ZeroSuccessors>{} + operands() +
                        TraitList<OpTrait::OpInvariants>{} + terminator() + TraitList<BytecodeOpInterface::Trait>{} +
                        effects());
};

template <template <typename> class T, typename L> struct ListHas;
template <template <typename> class T, template <typename> class... Ts> struct ListHas<T, TraitList<Ts...>> {
  static constexpr bool value = (std::is_same_v<TraitList<T>, TraitList<Ts>> || ...);
};
// Whether every trait of `Part` is in `Whole`.
template <typename Whole, typename Part> struct ListHasAll;
template <typename Whole, template <typename> class... Ps> struct ListHasAll<Whole, TraitList<Ps...>> {
  static constexpr bool value = (ListHas<Ps, Whole>::value && ...);
};

// The host's Op<> over a trait list.
template <typename Derived, typename L> struct OpOver;
template <typename Derived, template <typename> class... Ts> struct OpOver<Derived, TraitList<Ts...>> {
  using type = Op<Derived, Ts...>;
};

// The traits of an operation: those its declaration implies. A class that
// writes its list (an operation whose list is part of its contract) gets a
// compile error when the two disagree, in the instantiation for the
// operation (`Op`) and with a message naming the fact.
template <typename Op, typename Facts, typename Written> struct CheckedTraits {
  using Implied = DerivedTraits<Facts>;
  static_assert(ListHasAll<Written, typename Implied::Operands>::value,
                "the written trait list disagrees with the declared operands: it needs the count they imply "
                "(ZeroOperands, OneOperand, NOperands<N>, AtLeastNOperands<N> or VariadicOperands)");
  static_assert(ListHasAll<Written, typename Implied::Results>::value,
                "the written trait list disagrees with the declared results: it needs the count they imply "
                "(ZeroResults, OneResult with OneTypedResult of the result's class, NResults<N> or "
                "VariadicResults)");
  static_assert(ListHasAll<Written, typename Implied::Regions>::value,
                "the written trait list disagrees with the declared regions (ZeroRegions, OneRegion or "
                "NRegions<N>)");
  static_assert(ListHasAll<Written, typename Implied::Effects>::value,
                "the operation declares memory effects: its written trait list needs MemoryEffectOpInterface::Trait");
  static_assert(!ListHas<MemoryEffectOpInterface::Trait, Written>::value ||
                    ListHas<MemoryEffectOpInterface::Trait, typename Implied::Effects>::value,
                "the written trait list has MemoryEffectOpInterface::Trait, yet the operation declares no effects");
  static_assert(std::is_same_v<Written, typename Implied::type>,
                "the written trait list holds a trait its declaration does not imply, or lists them in another "
                "order than DerivedTraits (DeclaredOp.h)");
  using type = Written;
};
template <typename Derived, typename Facts, template <typename> class... Traits> struct TraitsOf {
  using type = typename CheckedTraits<Derived, Facts, TraitList<Traits...>>::type;
};
template <typename Derived, typename Facts> struct TraitsOf<Derived, Facts> {
  using type = typename DerivedTraits<Facts>::type;
};

template <typename Derived, typename Facts, template <typename> class... Traits> using OpBaseOf =
    typename OpOver<Derived, typename TraitsOf<Derived, Facts, Traits...>::type>::type;

// The trait list an operation class is built on, in order.
template <typename ConcreteOp, template <typename> class... Ts> TraitList<Ts...> traitListOf(Op<ConcreteOp, Ts...> *);
template <typename OpT> using TraitListOf = decltype(traitListOf(static_cast<OpT *>(nullptr)));

// Folding, when the declaration names a folder: `Facts::fold(op, operands)`
// giving one OpFoldResult, or `Facts::fold(op, operands, results)` filling
// one per result and giving a LogicalResult.
template <typename Facts, typename Derived>
constexpr bool kFoldsToOne = requires(Derived op, vorn::ArrayRef<Attribute> operands) {
  { Facts::fold(op, operands) } -> std::convertible_to<OpFoldResult>;
};
template <typename Facts, typename Derived> constexpr bool
    kFoldsToMany = requires(Derived op, vorn::ArrayRef<Attribute> operands, std::vector<OpFoldResult> &results) {
  { Facts::fold(op, operands, results) } -> std::convertible_to<LogicalResult>;
};

} // namespace detail

// The base of every declared operation class; see the top of this file.
// `Traits` is empty (the traits the declaration implies) or the list the
// class commits to, checked against the declaration.
template <typename Derived, typename FactsT, template <typename> class... Traits> class DeclaredOp
    : public detail::OpBaseOf<Derived, FactsT, Traits...>,
      public detail::AccessorsOf<FactsT, Derived>::type,
      public detail::Builders<Derived, FactsT> {
  using Table = detail::FactsTable<FactsT>;
  using OpBase = detail::OpBaseOf<Derived, FactsT, Traits...>;

public:
  using Facts = FactsT;
  using Properties = typename FactsT::Properties;
  using OpBase::OpBase;
  using detail::Builders<Derived, FactsT>::build;
  // The twins of the generated builders, and the host's create for builders
  // an operation adds of its own.
  using detail::Builders<Derived, FactsT>::create;
  using OpBase::create;

  static constexpr vorn::StringRef getOperationName() { return FactsT::name; }
  static constexpr vorn::StringRef getSummary() { return FactsT::summary; }
  static constexpr vorn::StringRef getDescription() { return FactsT::description; }
  static constexpr vorn::ArrayRef<vorn::StringRef> getAttributeNames() { return Table::names; }
  static constexpr const OpDeclaration &getDeclaration() { return Table::declaration; }

  //===-- The record, as the registration model reaches it ----------------===//

  static LogicalResult setPropertiesFromAttr(Properties &record, Attribute attr, EmitErrorFn emitError) {
    return detail::setPropertiesFromAttr(Table::table, &record, attr, emitError);
  }
  // Only an operation whose syntax carries a properties dictionary has the
  // strict conversion of such a dictionary.
  static LogicalResult
  setPropertiesFromParsedAttr(Properties &record, Attribute attr,
                              EmitErrorFn emitError) requires(FactsT::Syntax::kHasPropertiesDictionary) {
    return detail::setPropertiesFromParsedAttr(Table::table, &record, attr, emitError);
  }
  static Attribute getPropertiesAsAttr(OMTAContext *context, const Properties &record) {
    return detail::getPropertiesAsAttr(Table::table, context, &record);
  }
  static void forEachProperty(const Properties &record, OperationModel::PropertyFn fn) {
    detail::forEachProperty(Table::table, &record, fn);
  }
  static uint64_t computePropertiesHash(const Properties &record) {
    return detail::hashProperties(Table::table, &record);
  }
  static std::optional<Attribute> getInherentAttr(OMTAContext *, const Properties &record, vorn::StringRef name) {
    return detail::getInherentAttr(Table::table, &record, name);
  }
  static void setInherentAttr(Properties &record, vorn::StringRef name, Attribute value) {
    detail::setInherentAttr(Table::table, &record, name, value);
  }
  static void populateInherentAttrs(OMTAContext *, const Properties &record, NamedAttrList &attrs) {
    detail::populateInherentAttrs(Table::table, &record, attrs);
  }
  static LogicalResult verifyInherentAttrs(OperationName, NamedAttrList &attrs, EmitErrorFn emitError) {
    return detail::verifyInherentAttrs(Table::table, attrs, emitError);
  }
  static void populateDefaultProperties(OperationName name, Properties &record) {
    detail::populateDefaultProperties(Table::table, name.getContext(), &record);
  }
  static LogicalResult readProperties(DialectBytecodeReader &reader, OperationState &state) {
    return detail::readProperties(Table::table, reader, &state.getOrAddProperties<Properties>());
  }
  void writeProperties(DialectBytecodeWriter &writer) {
    detail::writeProperties(Table::table, writer, &getProperties());
  }

  //===-- Syntax: the declared form ----------------------------------------===//

  static ParseResult parse(OpAsmParser &parser, OperationState &state) {
    return FactsT::Syntax::template parse<Derived>(parser, state);
  }
  void print(OpAsmPrinter &printer) { FactsT::Syntax::template print<Derived>(printer, this->getOperation()); }

  //===-- Verification -----------------------------------------------------===//

  // Required fields, attribute constraints, operand and result constraints.
  LogicalResult verifyInvariantsImpl() {
    return detail::verifyInvariants(Table::table, this->getOperation(), &getProperties());
  }
  // The invariants, then the operation's own verifier (no trait checks).
  LogicalResult verifyInvariants() {
    if (failed(verifyInvariantsImpl())) return failure();
    return static_cast<Derived *>(this)->verify();
  }

  //===-- Access -----------------------------------------------------------===//

  // Whether operand group `G` is at operand index G: no group before it
  // holds other than one value.
  template <size_t G> static constexpr bool kAtOwnIndex = [] {
    for (size_t i = 0; i < G; ++i)
      if (Table::operands[i].size != GroupSize::One) return false;
    return true;
  }();

  Properties &getProperties() const { return *this->getOperation()->getPropertiesStorage().template as<Properties>(); }

  std::pair<unsigned, unsigned> getODSOperandIndexAndLength(unsigned group) const {
    return detail::getOperandGroup(Table::table, group, this->getOperation()->getNumOperands(), &getProperties());
  }
  OperandRange getODSOperands(unsigned group) const {
    auto [start, length] = getODSOperandIndexAndLength(group);
    return this->getOperation()->getOperands().slice(start, length);
  }
  MutableOperandRange getODSOperandsMutable(unsigned group) {
    auto [start, length] = getODSOperandIndexAndLength(group);
    return MutableOperandRange(this->getOperation(), start, length);
  }
  // The value of an optional group, null when absent.
  Value optionalOperand(unsigned group) const {
    OperandRange values = getODSOperands(group);
    return values.empty() ? Value() : values.front();
  }

  // The operand and the result the declaration names `Name`: what the named
  // getters return. A single operand is read through the operation's checked
  // accessor; an optional one is null when absent.
  template <detail::FixedString Name> Value operand() const {
    constexpr size_t group = Table::operandGroupOf(Name.view());
    static_assert(group < Table::kNumOperandGroups, "no operand of this name");
    static_assert(Table::operands[group].size != GroupSize::Variadic, "a variadic group is read with operands<>()");
    if constexpr (Table::operands[group].size == GroupSize::Optional || !kAtOwnIndex<group>)
      return optionalOperand(group);
    else return this->getOperation()->getOperand(group);
  }
  // The operands of the group `Name`, of any size.
  template <detail::FixedString Name> OperandRange operands() const {
    constexpr size_t group = Table::operandGroupOf(Name.view());
    static_assert(group < Table::kNumOperandGroups, "no operand of this name");
    return getODSOperands(group);
  }
  template <detail::FixedString Name> MutableOperandRange operandMutable() {
    constexpr size_t group = Table::operandGroupOf(Name.view());
    static_assert(group < Table::kNumOperandGroups, "no operand of this name");
    return getODSOperandsMutable(group);
  }
  // The region the declaration names `Name`.
  template <detail::FixedString Name> Region &region() const {
    constexpr size_t index = Table::regionOf(Name.view());
    static_assert(index < Table::kNumRegions, "no region of this name");
    return this->getOperation()->getRegion(index);
  }
  // The results of the result group `Name` (one value for a single result).
  template <detail::FixedString Name> ResultRange results() const {
    constexpr size_t group = Table::resultOf(Name.view());
    static_assert(group < Table::kNumResults, "no result of this name");
    auto [start, length] = detail::getResultGroup(Table::table, group, this->getOperation());
    return this->getOperation()->getResults().slice(start, length);
  }
  template <detail::FixedString Name> Value result() const {
    constexpr size_t index = Table::resultOf(Name.view());
    static_assert(index < Table::kNumResults, "no result of this name");
    return this->getOperation()->getResult(index);
  }

  // Stores an attribute, or a value built in the operation's context.
  template <auto M> void setAttr(typename detail::MemberTraits<decltype(M)>::Type value) { getProperties().*M = value; }
  template <auto M> void setValue(typename Table::template PropOf<M>::ValueT value) {
    getProperties().*M = Table::template PropOf<M>::fromValue(this->getContext(), value);
  }

  OpFoldResult fold(vorn::ArrayRef<Attribute> operands) requires(detail::kFoldsToOne<FactsT, Derived>) {
    return FactsT::fold(static_cast<Derived &>(*this), operands);
  }
  LogicalResult fold(vorn::ArrayRef<Attribute> operands,
                     std::vector<OpFoldResult> &results) requires(detail::kFoldsToMany<FactsT, Derived>) {
    return FactsT::fold(static_cast<Derived &>(*this), operands, results);
  }

  void getEffects(vorn::SmallVector<EffectInstance, 4> &effects) requires(!Table::effects.empty()) {
    detail::getEffects(Table::table, this->getOperation(), effects);
  }

  using GenericAdaptorBase = OpGenericAdaptorBase<Derived>;
  using Adaptor = OpAdaptor<Derived>;
};

// The generic adaptor base: a copy of an operation's record, discardable
// attributes, name and regions, with the operation's property getters.
template <typename OpT> class OpGenericAdaptorBase
    : public detail::AccessorsOf<typename OpT::Facts, OpGenericAdaptorBase<OpT>>::type {
protected:
  using Table = detail::FactsTable<typename OpT::Facts>;

public:
  using Facts = typename OpT::Facts;
  using Properties = typename OpT::Properties;

  // `numOperands` is the count of the operands the adaptor stands for, which
  // the operand groups are cut from.
  OpGenericAdaptorBase(DictionaryAttr attrs, const Properties &properties, vorn::MutableArrayRef<Region> regions = {},
                       unsigned numOperands = 0)
      : attrs(attrs), properties(properties), regions(regions), numOperands(numOperands) {}
  explicit OpGenericAdaptorBase(OpT op)
      : attrs(op->getDiscardableAttrDictionary()), name(op->getName()), properties(op.getProperties()),
        regions(op->getRegions()), numOperands(op->getNumOperands()) {}

  const Properties &getProperties() const { return properties; }
  DictionaryAttr getAttributes() const { return attrs; }
  std::optional<OperationName> getName() const { return name; }
  vorn::MutableArrayRef<Region> getRegions() const { return regions; }

  // The start and length of an operand group, out of the operands the
  // adaptor was made for, or out of `count` operands.
  std::pair<unsigned, unsigned> getODSOperandIndexAndLength(unsigned group) const {
    return getODSOperandIndexAndLength(group, numOperands);
  }
  std::pair<unsigned, unsigned> getODSOperandIndexAndLength(unsigned group, unsigned count) const {
    return detail::getOperandGroup(Table::table, group, count, &properties);
  }

private:
  DictionaryAttr attrs;
  std::optional<OperationName> name;
  Properties properties;
  vorn::MutableArrayRef<Region> regions;
  unsigned numOperands;
};

// The adaptor: the generic adaptor base with operand values and verify().
template <typename OpT> class OpAdaptor : public OpGenericAdaptorBase<OpT> {
  using Base = OpGenericAdaptorBase<OpT>;

public:
  using typename Base::Properties;

  OpAdaptor(ValueRange values, DictionaryAttr attrs, const Properties &properties,
            vorn::MutableArrayRef<Region> regions = {})
      : Base(attrs, properties, regions, static_cast<unsigned>(values.size())), values(values) {}
  explicit OpAdaptor(OpT op) : Base(op), values(op->getOperands()) {}

  ValueRange getOperands() const { return values; }
  using Base::getODSOperandIndexAndLength;
  ValueRange getODSOperands(unsigned group) const {
    auto [start, length] = getODSOperandIndexAndLength(group);
    return values.slice(start, length);
  }

  // Required fields present, constraints of the fields that are set.
  LogicalResult verify(Location loc) const {
    return detail::verifyAdaptor(Base::Table::table, OpT::getOperationName(), loc, &this->getProperties());
  }

private:
  ValueRange values;
};

} // namespace omta
