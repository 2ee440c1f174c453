// SPDX-License-Identifier: Apache-2.0
// The machinery every Tazu operation is built on: an operation states its
// facts once, as data, and TazuOp<> derives everything the host's
// registration model asks of it (property conversions, inherent attributes,
// hash, bytecode, invariants, builders, adaptors) from those facts.
//
// Headers of the machinery:
//   Constraints.h     the shared type constraints and the attribute
//                     constraints on builtin and VORN attributes;
//                     TazuAttrConstraints.h has those on the dialect's own
//                     attribute classes
//   OpFacts.h         the descriptors facts are written in, and the tables
//                     computed from them
//   OpBase.h          TazuOp<>, OpGenericAdaptorBase<>, OpAdaptor<>, accessors
//   TextPieces.h      the shared pieces of the operations' textual syntax
//
// How an operation declares itself (a worked example, an operation with a
// pointer operand, an optional i32 operand, one vector result, a required
// i32 property `tile_width`, an optional cache-control property and a flag):
//
//   struct FooOpFacts {
//     static constexpr vorn::StringRef name = "tazu.foo";
//     static constexpr vorn::StringRef summary = "One line.";
//     static constexpr vorn::StringRef description = "A paragraph.";
//     static constexpr vorn::StringRef example = "...a complete input that verifies...";
//     using Syntax = MemoryForm<DictionaryParsing::Deferred>;   // OpSyntax.h
//     static constexpr Purity purity = Purity::ReadsPointer;     // OpDeclarations.h
//     // One attribute handle per property, named as the property, declared in
//     // alphabetical order (the field order; checked at compile time).
//     struct Properties {
//       LoadCacheControlAttr cache_control;
//       IntegerAttr tile_width;
//       IntegerAttr transpose;
//       bool operator==(const Properties &) const = default;
//     };
//     // Operands and properties in argument order: the order of the typed
//     // builders' parameters. Operands appear in operand order; properties in
//     // declaration order (constraint checks, strict conversion).
//     using Arguments = List<Operand<kVORNPointerType, "ptr">,
//                            Prop<&Properties::tile_width, kI32Attr>,
//                            Prop<&Properties::transpose, kI1Attr>,
//                            OptionalProp<&Properties::cache_control, kLoadCacheControl>,
//                            OptionalOperand<kSignlessI32, "x">>;
//     using Results = List<Result<kMatrixElementVector, "res">>;
//     using Effects = List<ReadsOperand<0>>;      // only with MemoryEffectOpInterface
//     // Named getters, shared by the operation and its adaptors (optional).
//     template <typename Self> struct Accessors {
//       uint32_t getTileWidth() const { return valueOf<&Properties::tile_width>(*this); }
//       IntegerAttr getTileWidthAttr() const { return attrOf<&Properties::tile_width>(*this); }
//       bool getTranspose() const { return valueOf<&Properties::transpose>(*this); }
//       std::optional<LoadCacheControl> getCacheControl() const {
//         return valueOf<&Properties::cache_control>(*this);
//       }
//     };
//   };
//
//   class FooOp : public TazuOp<FooOp, FooOpFacts, OpTrait::ZeroRegions, OpTrait::OneResult,
//                               OpTrait::OneTypedResult<VectorType>::Impl, OpTrait::ZeroSuccessors,
//                               OpTrait::AtLeastNOperands<1>::Impl, OpTrait::OpInvariants,
//                               BytecodeOpInterface::Trait, MemoryEffectOpInterface::Trait> {
//   public:
//     using TazuOp::TazuOp;
//     Value getPtr() { return operand<"ptr">(); }
//     Value getX() { return operand<"x">(); }                      // null when absent
//     MutableOperandRange getXMutable() { return operandMutable<"x">(); }
//     Value getRes() { return result<"res">(); }
//     void setTileWidth(uint32_t value) { setValue<&Properties::tile_width>(value); }
//     void setCacheControl(std::optional<LoadCacheControl> value) {
//       setValue<&Properties::cache_control>(value);
//     }
//     LogicalResult verify();                                   // only when it has rules of its own
//   };
//   using FooOpGenericAdaptorBase = OpGenericAdaptorBase<FooOp>;
//   using FooOpAdaptor = OpAdaptor<FooOp>;
//
// and adds `FooOp` to TazuOperations (TazuOps.h) at its place in the
// alphabetical order of the classes. From these facts FooOp gets:
//   - getOperationName(), getSummary(), getDescription(), getDeclaration()
//     (the row of getOpDeclarations()), parse and print (its Syntax);
//   - getAttributeNames(): {"cache_control", "tile_width", "transpose"};
//   - setPropertiesFromAttr (lenient), setPropertiesFromParsedAttr (strict,
//     only when its Syntax carries a properties dictionary),
//     getPropertiesAsAttr, computePropertiesHash, get/setInherentAttr,
//     populateInherentAttrs, verifyInherentAttrs, populateDefaultProperties,
//     readProperties/writeProperties, verifyInvariantsImpl, verifyInvariants;
//   - builders: build(b, s, Type, Value, IntegerAttr, IntegerAttr,
//     LoadCacheControlAttr, Value), the same with TypeRange, the plain-value
//     pair build(b, s, Type, Value, uint32_t, bool, LoadCacheControlAttr, Value)
//     and with TypeRange (generated only when some field has a plain value), the
//     generic build(b, s, TypeRange, ValueRange, ArrayRef<NamedAttribute>) and
//     build(b, s, TypeRange, ValueRange, const Properties &, ArrayRef<...>);
//     each has create() twins with the same parameter types (so `{}` is an
//     argument like any other), taking a builder and a location or an
//     ImplicitLocOpBuilder. An op that adds builders of its own writes
//     `using TazuOp::build;` beside them; omta::Op's create reaches those;
//   - getODSOperandIndexAndLength/getODSOperands/getODSOperandsMutable,
//     operand<"name">/operandMutable<"name">/result<"name">,
//     getEffects, the generic setAttr<&Properties::f>/setValue<...>.
// A defaulted field is DefaultedProp<&Properties::f, constraint, &makeFn>.
// A field's plain value (valueOf, setValue, the plain-value builders) is the
// low 32 bits as uint32_t for a kI32Attr integer, a bool (non-zero) for a
// kI1Attr flag, the enumeration for an attribute class with `E getValue()`
// and `get(context, E)`, and the attribute itself otherwise; it is wrapped in
// std::optional when the field is neither required nor defaulted.
#pragma once

#include <optional>
#include <tuple>

#include "omta/Bytecode/BytecodeOpInterface.h"
#include "omta/IR/Builders.h"
#include "omta/Interfaces/SideEffectInterfaces.h"
#include "tazu/OpFacts.h"

namespace omta::tazu {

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
std::pair<unsigned, unsigned> getOperandGroup(const OpTable &table, unsigned group, unsigned numOperands);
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

template <typename T> struct TypeOf { using type = Type; };
template <typename A, bool Plain> struct ArgParam;
template <typename A, bool Plain>
requires kIsOperand<A>
struct ArgParam<A, Plain> {
  using type = Value;
};
template <auto M, const AttrConstraint &C, Presence P, auto D, bool Plain> struct ArgParam<Prop<M, C, P, D>, Plain> {
  using PropT = Prop<M, C, P, D>;
  using type = std::conditional_t<Plain, typename PropT::BuilderParamT, typename PropT::AttrT>;
};

template <typename Results, ResultsAs As> struct ResultParams;
template <typename... Rs> struct ResultParams<List<Rs...>, ResultsAs::EachType> {
  using type = List<typename TypeOf<Rs>::type...>;
};
template <typename... Rs> struct ResultParams<List<Rs...>, ResultsAs::Range> { using type = List<TypeRange>; };

template <typename Args, bool Plain> struct ArgParams;
template <typename... As, bool Plain> struct ArgParams<List<As...>, Plain> {
  using type = List<typename ArgParam<As, Plain>::type...>;
};

// Fills a state from a builder's parameters: operands in operand order,
// properties into the state's record (optional ones only when set), result
// types last.
template <typename Facts, ResultsAs As, bool Plain> struct StateFiller {
  using Table = FactsTable<Facts>;
  static constexpr size_t kNumResultParams = As == ResultsAs::Range ? 1 : Table::kNumResults;

  template <typename... Params> static void fill(OpBuilder &builder, OperationState &state, Params... params) {
    auto all = std::forward_as_tuple(params...);
    if constexpr (Table::kNumFields != 0) (void)state.template getOrAddProperties<typename Facts::Properties>();
    addArguments(builder, state, all, std::make_index_sequence<ListTraits<typename Facts::Arguments>::size>());
    if constexpr (As == ResultsAs::Range) state.addTypes(std::get<0>(all));
    else [&]<size_t... I>(std::index_sequence<I...>) {
        (state.addTypes(std::get<I>(all)), ...);
      }
    (std::make_index_sequence<kNumResultParams>());
  }

  template <typename Tuple, size_t... I>
  static void addArguments(OpBuilder &builder, OperationState &state, Tuple &all, std::index_sequence<I...>) {
    (addArgument<typename ListTraits<typename Facts::Arguments>::template At<I>>(builder, state,
                                                                                 std::get<kNumResultParams + I>(all)),
     ...);
  }

  template <typename Arg, typename Param>
  static void addArgument(OpBuilder &builder, OperationState &state, Param param) {
    if constexpr (kIsOperand<Arg>) {
      if (!Arg::optional || param) state.addOperands(param);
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
template <ResultsAs As> struct NoBuilder {
  struct Unused;
  static void build(Unused *);
  static void create(Unused *);
};

// The builder families, as one overload set.
template <typename Derived, typename Facts> struct Builders
    : Builder<Derived, Facts, ResultsAs::EachType, false>,
      Builder<Derived, Facts, ResultsAs::Range, false>,
      std::conditional_t<kHasPlainBuilders<Facts>, Builder<Derived, Facts, ResultsAs::EachType, true>,
                         NoBuilder<ResultsAs::EachType>>,
      std::conditional_t<kHasPlainBuilders<Facts>, Builder<Derived, Facts, ResultsAs::Range, true>,
                         NoBuilder<ResultsAs::Range>> {
  using Properties = typename Facts::Properties;
  using Builder<Derived, Facts, ResultsAs::EachType, false>::build;
  using Builder<Derived, Facts, ResultsAs::Range, false>::build;
  using std::conditional_t<kHasPlainBuilders<Facts>, Builder<Derived, Facts, ResultsAs::EachType, true>,
                           NoBuilder<ResultsAs::EachType>>::build;
  using std::conditional_t<kHasPlainBuilders<Facts>, Builder<Derived, Facts, ResultsAs::Range, true>,
                           NoBuilder<ResultsAs::Range>>::build;
  using Builder<Derived, Facts, ResultsAs::EachType, false>::create;
  using Builder<Derived, Facts, ResultsAs::Range, false>::create;
  using std::conditional_t<kHasPlainBuilders<Facts>, Builder<Derived, Facts, ResultsAs::EachType, true>,
                           NoBuilder<ResultsAs::EachType>>::create;
  using std::conditional_t<kHasPlainBuilders<Facts>, Builder<Derived, Facts, ResultsAs::Range, true>,
                           NoBuilder<ResultsAs::Range>>::create;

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

// The base of every Tazu operation class; see the top of this file.
template <typename Derived, typename FactsT, template <typename> class... Traits> class TazuOp
    : public Op<Derived, Traits...>,
      public detail::AccessorsOf<FactsT, Derived>::type,
      public detail::Builders<Derived, FactsT> {
  using Table = detail::FactsTable<FactsT>;

public:
  using Facts = FactsT;
  using Properties = typename FactsT::Properties;
  using Op<Derived, Traits...>::Op;
  using detail::Builders<Derived, FactsT>::build;
  // The twins of the generated builders, and the host's create for builders
  // an operation adds of its own.
  using detail::Builders<Derived, FactsT>::create;
  using Op<Derived, Traits...>::create;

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

  Properties &getProperties() const { return *this->getOperation()->getPropertiesStorage().template as<Properties>(); }

  std::pair<unsigned, unsigned> getODSOperandIndexAndLength(unsigned group) const {
    return detail::getOperandGroup(Table::table, group, this->getOperation()->getNumOperands());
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
    if constexpr (Table::operands[group].optional) return optionalOperand(group);
    else return this->getOperation()->getOperand(group);
  }
  template <detail::FixedString Name> MutableOperandRange operandMutable() {
    constexpr size_t group = Table::operandGroupOf(Name.view());
    static_assert(group < Table::kNumOperandGroups, "no operand of this name");
    return getODSOperandsMutable(group);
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
    return detail::getOperandGroup(Table::table, group, count);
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

} // namespace omta::tazu
