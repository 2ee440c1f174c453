// SPDX-License-Identifier: Apache-2.0
// The base of typed operation views (Op<>), the traits they are composed of,
// operation and attribute interfaces, and the registration model that the
// framework reaches an operation class through.
#pragma once

#include <type_traits>

#include "omta/IR/Block.h"
#include "omta/IR/Dialect.h"
#include "omta/IR/Operation.h"
#include "vorn/TypeName.h"

namespace omta {

class OpBuilder;
class ImplicitLocOpBuilder;

// The identity of a trait, whatever operation class it is instantiated for.
template <template <typename> class Trait> struct TraitTag {};
// A template is not a type and has no TypeID of its own, so the tag stands for it. ZeroRegions<A>
// and ZeroRegions<B> both answer to the ID of TraitTag<ZeroRegions>.
template <template <typename> class Trait> TypeID getTraitID() { return TypeID::get<TraitTag<Trait>>(); }

// A typed view holds only the operation it views.
class OpState {
public:
  // Implicit, so an Operation pointer can be passed where a view is expected. The view does not
  // own the operation, and copying it copies only the pointer.
  OpState(Operation *state = nullptr) : state(state) {}
  Operation *getOperation() const { return state; }
  operator Operation *() const { return state; }
  Operation *operator->() const { return state; }
  explicit operator bool() const { return state != nullptr; }
  friend bool operator==(OpState a, OpState b) { return a.state == b.state; }

  // This and the forwarding methods below dereference `state` unchecked; test a view that may be
  // null first.
  Location getLoc() const { return state->getLoc(); }
  OMTAContext *getContext() const { return state->getContext(); }
  InFlightDiagnostic emitError(const vorn::Twine &message = {}) { return state->emitError(message); }
  InFlightDiagnostic emitOpError(const vorn::Twine &message = {}) { return state->emitOpError(message); }
  InFlightDiagnostic emitWarning(const vorn::Twine &message = {}) { return state->emitWarning(message); }
  InFlightDiagnostic emitRemark(const vorn::Twine &message = {}) { return state->emitRemark(message); }
  void print(vorn::raw_ostream &os, const OpPrintingFlags &flags = {}) { state->print(os, flags); }
  // Leaves `state` as it was, so neither this view nor a copy of it may be used to reach the
  // operation afterwards.
  void erase() { state->erase(); }

  // Writes the operation name, without `defaultDialect.` when it belongs to it.
  static void printOpName(Operation *op, OpAsmPrinter &printer, vorn::StringRef defaultDialect);

protected:
  // The fatal error of a view of the class `className`, for operations named
  // `viewName`, made from `op`, another kind of operation: out of line, so
  // that the check in Op's constructor is one compare and a cold call.
  [[noreturn]] static void reportWrongView(vorn::StringRef className, vorn::StringRef viewName, Operation *op);

  Operation *state;
};

// Properties record of an operation class that declares none.
struct EmptyProperties {
  friend bool operator==(const EmptyProperties &, const EmptyProperties &) { return true; }
};

namespace OpTrait {

// TraitType is not used in the body: it gives each trait its own base type. If two traits of one
// operation shared a base, the static_cast down to ConcreteType would be ambiguous.
template <typename ConcreteType, template <typename> class TraitType> class TraitBase {
protected:
  // Named apart from OpState::getOperation so that the two bases never clash.
  Operation *getTraitOp() { return static_cast<ConcreteType *>(this)->OpState::getOperation(); }
};

namespace impl {
LogicalResult verifyZeroRegions(Operation *op);
LogicalResult verifyOneRegion(Operation *op);
LogicalResult verifyZeroResults(Operation *op);
LogicalResult verifyOneResult(Operation *op);
LogicalResult verifyZeroSuccessors(Operation *op);
LogicalResult verifyZeroOperands(Operation *op);
LogicalResult verifyOneOperand(Operation *op);
LogicalResult verifyNOperands(Operation *op, unsigned count);
LogicalResult verifyAtLeastNOperands(Operation *op, unsigned count);
LogicalResult verifyNRegions(Operation *op, unsigned count);
LogicalResult verifyNResults(Operation *op, unsigned count);
LogicalResult verifyIsTerminator(Operation *op);
} // namespace impl

template <typename ConcreteType> class ZeroRegions : public TraitBase<ConcreteType, ZeroRegions> {
public:
  static LogicalResult verifyTrait(Operation *op) { return impl::verifyZeroRegions(op); }
};
template <typename ConcreteType> class OneRegion : public TraitBase<ConcreteType, OneRegion> {
public:
  static LogicalResult verifyTrait(Operation *op) { return impl::verifyOneRegion(op); }
  // Reads region 0 without checking the count, so it relies on verifyTrait having passed or on the
  // operation having been built with its region.
  Region &getBodyRegion() { return this->getTraitOp()->getRegion(0); }
};
template <typename ConcreteType> class ZeroResults : public TraitBase<ConcreteType, ZeroResults> {
public:
  static LogicalResult verifyTrait(Operation *op) { return impl::verifyZeroResults(op); }
};
template <typename ConcreteType> class OneResult : public TraitBase<ConcreteType, OneResult> {
public:
  static LogicalResult verifyTrait(Operation *op) { return impl::verifyOneResult(op); }
  Value getResult() { return this->getTraitOp()->getResult(0); }
  Type getType() { return getResult().getType(); }
  // Lets the operation view itself be passed as an operand or wherever a Value is wanted.
  operator Value() { return getResult(); }
};
// One result of the type class `ResultType` (checked by the invariants, not here).
template <typename ResultType> struct OneTypedResult {
  // The nesting fixes ResultType first and leaves a template with one type parameter, the shape Op
  // takes in its trait list. It is listed as OneTypedResult<IntegerType>::Impl, for example.
  template <typename ConcreteType> class Impl : public TraitBase<ConcreteType, OneTypedResult<ResultType>::Impl> {
  public:
    static LogicalResult verifyTrait(Operation *) { return success(); }
    // Yields a null type when result 0 is of another class, so code that runs before verification
    // must test it. The trait does not check that result 0 exists; a count trait such as OneResult
    // has to do that.
    ResultType getType() { return vorn::dyn_cast<ResultType>(this->getTraitOp()->getResult(0).getType()); }
  };
};
template <typename ConcreteType> class ZeroSuccessors : public TraitBase<ConcreteType, ZeroSuccessors> {
public:
  static LogicalResult verifyTrait(Operation *op) { return impl::verifyZeroSuccessors(op); }
};
template <typename ConcreteType> class ZeroOperands : public TraitBase<ConcreteType, ZeroOperands> {
public:
  static LogicalResult verifyTrait(Operation *op) { return impl::verifyZeroOperands(op); }
};
template <typename ConcreteType> class OneOperand : public TraitBase<ConcreteType, OneOperand> {
public:
  static LogicalResult verifyTrait(Operation *op) { return impl::verifyOneOperand(op); }
  Value getOperand() { return this->getTraitOp()->getOperand(0); }
};
template <unsigned N> struct NOperands {
  // N is part of the trait's identity: NOperands<2>::Impl and NOperands<3>::Impl have different
  // trait IDs.
  template <typename ConcreteType> class Impl : public TraitBase<ConcreteType, NOperands<N>::Impl> {
  public:
    static LogicalResult verifyTrait(Operation *op) { return impl::verifyNOperands(op, N); }
  };
};
template <unsigned N> struct AtLeastNOperands {
  // A trait query must name the same N. An operation listed with AtLeastNOperands<3>::Impl does
  // not answer to AtLeastNOperands<2>::Impl, although it has enough operands.
  template <typename ConcreteType> class Impl : public TraitBase<ConcreteType, AtLeastNOperands<N>::Impl> {
  public:
    static LogicalResult verifyTrait(Operation *op) { return impl::verifyAtLeastNOperands(op, N); }
  };
};
template <unsigned N> struct NRegions {
  template <typename ConcreteType> class Impl : public TraitBase<ConcreteType, NRegions<N>::Impl> {
  public:
    static LogicalResult verifyTrait(Operation *op) { return impl::verifyNRegions(op, N); }
  };
};
template <unsigned N> struct NResults {
  template <typename ConcreteType> class Impl : public TraitBase<ConcreteType, NResults<N>::Impl> {
  public:
    static LogicalResult verifyTrait(Operation *op) { return impl::verifyNResults(op, N); }
  };
};
// Any number of operands or results: the operation's invariants count them.
template <typename ConcreteType> class VariadicOperands : public TraitBase<ConcreteType, VariadicOperands> {
public:
  static LogicalResult verifyTrait(Operation *) { return success(); }
};
template <typename ConcreteType> class VariadicResults : public TraitBase<ConcreteType, VariadicResults> {
public:
  static LogicalResult verifyTrait(Operation *) { return success(); }
};
// The operation ends its block: it must be the block's last operation.
template <typename ConcreteType> class IsTerminator : public TraitBase<ConcreteType, IsTerminator> {
public:
  static LogicalResult verifyTrait(Operation *op) { return impl::verifyIsTerminator(op); }
};
// The order of the operations in the operation's regions carries no meaning
// (a module's body, a list of symbols): a value may be used anywhere in the
// region that defines it and in the regions nested in that one. Without the
// trait, a region is ordered: see verifyDominance.
template <typename ConcreteType> class GraphRegions : public TraitBase<ConcreteType, GraphRegions> {
public:
  static LogicalResult verifyTrait(Operation *) { return success(); }
};
// Runs the operation's generated invariants (verifyInvariantsImpl) as a trait
// check, at its place in the trait list.
template <typename ConcreteType> class OpInvariants : public TraitBase<ConcreteType, OpInvariants> {
public:
  // Invariants that index operands or results need the count traits listed before this one, since
  // verifyTraits stops at the first failure and so never gets here with a wrong count.
  static LogicalResult verifyTrait(Operation *op) { return ConcreteType(op).verifyInvariantsImpl(); }
};

} // namespace OpTrait

// Base of typed operation views:
//   class FooOp : public Op<FooOp, OpTrait::ZeroRegions, ...> { ... };
// The concrete class provides getOperationName(), getAttributeNames(), parse,
// print, and optionally Properties with its static property functions,
// verifyInvariantsImpl(), verify(), and getSummary()/getDescription() for
// tools (see OperationName).
template <typename ConcreteType, template <typename T> class... Traits> class Op : public OpState,
                                                                                   public Traits<ConcreteType>... {
public:
  using OpState::OpState;
  Op() : OpState(nullptr) {}
  // A view of another kind of operation would read its properties and
  // operands by this class's layout: it is a fatal error naming both (ask
  // with dyn_cast, which gives a null view instead). A null `op` makes a
  // null view.
  explicit Op(Operation *op) : OpState(op) {
    if (op && !classof(op)) reportWrongView(vorn::getTypeName<ConcreteType>(), ConcreteType::getOperationName(), op);
  }

  static bool classof(Operation *op) { return op && op->getName().getTypeID() == TypeID::get<ConcreteType>(); }
  static bool hasTrait(TypeID traitID) { return ((traitID == getTraitID<Traits>()) || ...); }

  // Trait checks in the order of the trait list, then the operation's own
  // verifier.
  static LogicalResult verifyTraits(Operation *op) {
    // The fold stores each trait's result and then tests it, and || ends it at the first failure.
    // With traits A, B, C and B failing, C is not run and B's failure is returned. An empty list
    // leaves success.
    LogicalResult result = success();
    ((result = Traits<ConcreteType>::verifyTrait(op), failed(result)) || ...);
    return result;
  }
  // These three defaults are not virtual. A concrete class replaces them by declaring the same
  // name, which works only because callers go through ConcreteType, as OpInvariants and Model do.
  LogicalResult verifyInvariantsImpl() { return success(); }
  LogicalResult verify() { return success(); }
  static void populateDefaultAttrs(const OperationName &, NamedAttrList &) {}

  // The "create" twins of every build overload: make a state for the
  // operation, build it, create it and return it as this class (null when the
  // created operation is not of the class, e.g. when creation failed).
  // Each exists for the arguments some build takes. (`Self` defers the look-up
  // of build until ConcreteType is complete.)
  template <typename Self = ConcreteType, typename... Args>
  requires requires(OpBuilder &builder, OperationState &state, Args &&...args) {
    Self::build(builder, state, std::forward<Args>(args)...);
  }
  static ConcreteType create(OpBuilder &builder, Location location, Args &&...args);
  template <typename Self = ConcreteType, typename... Args>
  requires requires(OpBuilder &builder, OperationState &state, Args &&...args) {
    Self::build(builder, state, std::forward<Args>(args)...);
  }
  static ConcreteType create(ImplicitLocOpBuilder &builder, Args &&...args);
};

template <typename T> constexpr bool kHasPropertiesV = requires { typename T::Properties; };
template <typename T> struct PropertiesOf { using type = EmptyProperties; };
template <typename T>
requires kHasPropertiesV<T>
struct PropertiesOf<T> {
  using type = typename T::Properties;
};

// Interfaces: an interface class is a view over an operation that implements
// it; its Concept holds the implementation's functions.
template <typename ConcreteInterface, typename ConceptT> class OpInterface : public OpState {
public:
  using Concept = ConceptT;
  // The concept is looked up once and kept. A null operation, or one without the interface, gives
  // a null concept rather than an error.
  OpInterface(Operation *op = nullptr)
      : OpState(op), conceptImpl(op ? op->getName().template getInterface<ConcreteInterface>() : nullptr) {}
  static TypeID getInterfaceID() { return TypeID::get<ConcreteInterface>(); }
  // Unlike Op::classof, this needs a non-null operation.
  static bool classof(Operation *op) { return op->getName().template hasInterface<ConcreteInterface>(); }
  // Hides OpState's test: the view is false when the operation lacks the interface, even though
  // getOperation() still returns that operation.
  explicit operator bool() const { return conceptImpl != nullptr; }

protected:
  const Concept *getImpl() const { return conceptImpl; }

private:
  const Concept *conceptImpl;
};

template <typename ConcreteInterface, typename ConceptT> class AttributeInterface : public Attribute {
public:
  using Concept = ConceptT;
  // The view of an attribute that does not implement the interface is null,
  // as isa<> answers.
  AttributeInterface(Attribute attr = Attribute())
      : conceptImpl(attr ? static_cast<const Concept *>(attr.getInterfaceConcept(ConcreteInterface::getInterfaceID()))
                         : nullptr) {
    if (conceptImpl) impl = attr.getImpl();
  }
  static bool classof(Attribute attr) {
    return attr.getInterfaceConcept(ConcreteInterface::getInterfaceID()) != nullptr;
  }
  // Attaches `model`, an implementation derived from Concept, to the
  // registered attribute class AttrT in `context`; attaching what a dialect
  // promised fulfils the promise. Fails with an error when AttrT is not
  // registered there or already implements the interface.
  template <typename AttrT, typename ModelT>
  [[nodiscard]] static LogicalResult attach(OMTAContext *context, ModelT model = ModelT()) {
    return context->attachAttributeInterface(
        TypeID::get<AttrT>(), ConcreteInterface::getInterfaceID(),
        [&](InterfaceMap &map) { map.insertModel<ConceptT>(ConcreteInterface::getInterfaceID(), std::move(model)); });
  }

protected:
  const Concept *getImpl() const { return conceptImpl; }

private:
  const Concept *conceptImpl;
};

template <template <typename> class Trait> bool OperationName::hasTrait() const {
  return hasTrait(getTraitID<Trait>());
}

// The registration model of an operation class: forwards each slot to the
// class's static functions, with defaults for classes without properties.
template <typename ConcreteOp> class RegisteredOperationName::Model : public OperationModel {
  using Props = typename PropertiesOf<ConcreteOp>::type;
  // The slots below test this with if constexpr, whose discarded branch is not instantiated. A
  // class without Properties therefore compiles without declaring any property function.
  static constexpr bool kHasProps = kHasPropertiesV<ConcreteOp>;

public:
  // An operation class folds when it has `OpFoldResult fold(ArrayRef<Attribute>)`
  // (one result) or `LogicalResult fold(ArrayRef<Attribute>,
  // std::vector<OpFoldResult> &)` (one entry per result), and contributes
  // patterns when it has a static
  // `getCanonicalizationPatterns(RewritePatternSet &, OMTAContext *)`.
  LogicalResult foldHook(Operation *op, vorn::ArrayRef<Attribute> operands,
                         std::vector<OpFoldResult> &results) const override {
    if constexpr (requires(ConcreteOp concrete) { concrete.fold(operands, results); }) {
      return ConcreteOp(op).fold(operands, results);
    } else if constexpr (requires(ConcreteOp concrete) { concrete.fold(operands); }) {
      OpFoldResult folded = ConcreteOp(op).fold(operands);
      if (!folded) return failure();
      results.push_back(folded);
      return success();
    } else {
      (void)op, (void)operands, (void)results;
      return failure();
    }
  }
  void getCanonicalizationPatterns(RewritePatternSet &patterns, OMTAContext *context) const override {
    if constexpr (requires { ConcreteOp::getCanonicalizationPatterns(patterns, context); })
      ConcreteOp::getCanonicalizationPatterns(patterns, context);
  }
  bool hasTrait(TypeID traitID) const override { return ConcreteOp::hasTrait(traitID); }
  ParseAssemblyFn getParseAssemblyFn() const override { return &ConcreteOp::parse; }
  void populateDefaultAttrs(const OperationName &name, NamedAttrList &attrs) const override {
    ConcreteOp::populateDefaultAttrs(name, attrs);
  }
  void printAssembly(Operation *op, OpAsmPrinter &printer, vorn::StringRef defaultDialect) const override {
    OpState::printOpName(op, printer, defaultDialect);
    ConcreteOp(op).print(printer);
  }
  LogicalResult verifyInvariants(Operation *op) const override {
    if (failed(ConcreteOp::verifyTraits(op))) return failure();
    return ConcreteOp(op).verify();
  }
  LogicalResult verifyRegionInvariants(Operation *) const override { return success(); }

  std::optional<Attribute> getInherentAttr(Operation *op, vorn::StringRef name) const override {
    if constexpr (kHasProps) return ConcreteOp::getInherentAttr(op->getContext(), *props(op), name);
    else return std::nullopt;
  }
  void setInherentAttr(Operation *op, StringAttr name, Attribute value) const override {
    if constexpr (kHasProps) ConcreteOp::setInherentAttr(*props(op), name.getValue(), value);
  }
  void populateInherentAttrs(Operation *op, NamedAttrList &attrs) const override {
    if constexpr (kHasProps) ConcreteOp::populateInherentAttrs(op->getContext(), *props(op), attrs);
  }
  LogicalResult verifyInherentAttrs(OperationName name, NamedAttrList &attrs, EmitErrorFn emitError) const override {
    if constexpr (kHasProps) return ConcreteOp::verifyInherentAttrs(name, attrs, emitError);
    else return success();
  }
  int getOpPropertyByteSize() const override { return kHasProps ? int(sizeof(Props)) : 0; }
  TypeID getPropertiesTypeID() const override { return TypeID::get<Props>(); }
  void initProperties(OperationName name, OpaqueProperties storage, OpaqueProperties init) const override {
    if constexpr (kHasProps) {
      Props *p = init ? new (storage.get()) Props(*init.as<Props>()) : new (storage.get()) Props();
      ConcreteOp::populateDefaultProperties(name, *p);
    }
  }
  void deleteProperties(OpaqueProperties) const override {
    static_assert(std::is_trivially_destructible_v<Props>, "properties hold attribute handles only");
  }
  void populateDefaultProperties(OperationName name, OpaqueProperties storage) const override {
    if constexpr (kHasProps) ConcreteOp::populateDefaultProperties(name, *storage.as<Props>());
  }
  LogicalResult setPropertiesFromAttr(OperationName name, OpaqueProperties storage, Attribute attr,
                                      EmitErrorFn emitError) const override {
    if constexpr (kHasProps) {
      (void)name;
      return ConcreteOp::setPropertiesFromAttr(*storage.as<Props>(), attr, emitError);
    } else {
      if (!attr) return success();
      if (auto dict = vorn::dyn_cast<DictionaryAttr>(attr); dict && dict.empty()) return success();
      return emitError() << "'" << name.getStringRef() << "' op has no properties";
    }
  }
  Attribute getPropertiesAsAttr(Operation *op) const override {
    if constexpr (kHasProps) return ConcreteOp::getPropertiesAsAttr(op->getContext(), *props(op));
    else return Attribute();
  }
  bool forEachProperty(Operation *op, PropertyFn fn) const override {
    if constexpr (requires { ConcreteOp::forEachProperty(*props(op), fn); }) {
      ConcreteOp::forEachProperty(*props(op), fn);
      return true;
    } else {
      Attribute properties = getPropertiesAsAttr(op);
      auto dict = vorn::dyn_cast_or_null<DictionaryAttr>(properties);
      if (properties && !dict) return false;
      if (dict)
        for (const NamedAttribute &entry : dict) fn(entry.getNameStr(), entry.getValue());
      return true;
    }
  }
  void copyProperties(OpaqueProperties dst, OpaqueProperties src) const override {
    if constexpr (kHasProps) *dst.as<Props>() = *src.as<Props>();
  }
  bool compareProperties(OpaqueProperties a, OpaqueProperties b) const override {
    if constexpr (kHasProps) return *a.as<Props>() == *b.as<Props>();
    else return true;
  }
  uint64_t hashProperties(OpaqueProperties p) const override {
    if constexpr (kHasProps) return ConcreteOp::computePropertiesHash(*p.as<Props>());
    else return 0;
  }

private:
  // The cast is unchecked: `op` must be of class ConcreteOp. The result is dereferenced only in
  // branches where kHasProps is true.
  static Props *props(Operation *op) { return op->getPropertiesStorage().template as<Props>(); }
};

namespace detail {
// A trait takes part by declaring a nested InterfaceT, whose makeConcept builds the function table
// for ConcreteOp. Other traits, such as ZeroRegions, add nothing to the map.
template <typename ConcreteOp, template <typename> class Trait> void addInterfaceOfTrait(InterfaceMap &map) {
  if constexpr (requires { typename Trait<ConcreteOp>::InterfaceT; }) {
    using Interface = typename Trait<ConcreteOp>::InterfaceT;
    map.insert(Interface::getInterfaceID(), Interface::template makeConcept<ConcreteOp>());
  }
}
template <typename ConcreteOp> struct InterfacesOf;
// The parameter serves only deduction: a ConcreteOp pointer converts to its Op base, which reveals
// the trait list. The pointer is never dereferenced, so null will do.
template <typename ConcreteOp, template <typename> class... Traits>
InterfaceMap buildInterfaceMap(Op<ConcreteOp, Traits...> *) {
  InterfaceMap map;
  (addInterfaceOfTrait<ConcreteOp, Traits>(map), ...);
  return map;
}
} // namespace detail

template <typename ConcreteOp> void RegisteredOperationName::insert(Dialect &dialect) {
  InterfaceMap interfaces = detail::buildInterfaceMap(static_cast<ConcreteOp *>(nullptr));
  auto names = ConcreteOp::getAttributeNames();
  std::vector<vorn::StringRef> attrNames(names.begin(), names.end());
  OperationDocs docs;
  if constexpr (requires { ConcreteOp::getSummary(); }) docs.summary = ConcreteOp::getSummary();
  if constexpr (requires { ConcreteOp::getDescription(); }) docs.description = ConcreteOp::getDescription();
  if constexpr (requires { ConcreteOp::getDeclaration(); }) docs.declaration = &ConcreteOp::getDeclaration();
  insert(ConcreteOp::getOperationName(), dialect, TypeID::get<ConcreteOp>(), std::make_unique<Model<ConcreteOp>>(),
         std::move(interfaces), attrNames, docs);
}

} // namespace omta
