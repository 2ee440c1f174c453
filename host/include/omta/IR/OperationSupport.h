// SPDX-License-Identifier: Apache-2.0
// Operation names and their registration models, interface maps, opaque
// property storage and OperationState (what a builder or parser assembles
// before an operation is created).
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "omta/IR/BuiltinAttributes.h"
#include "omta/IR/Diagnostics.h"
#include "omta/IR/Value.h"
#include "vorn/FunctionRef.h"
#include "vorn/SmallVector.h"

namespace omta {

class Dialect;
class DialectBytecodeReader;
class DialectBytecodeWriter;
class OpAsmParser;
class OpAsmPrinter;
class Operation;
class OperationName;
class OperationState;
class Region;
class RewritePatternSet;
struct OpDeclaration;

// What folding an operation gives for one of its results: a constant (an
// attribute) or a value that already exists.
class OpFoldResult {
public:
  OpFoldResult() = default;
  OpFoldResult(Attribute attr) : attr(attr) {}
  OpFoldResult(Value value) : value(value) {}
  Attribute getAttribute() const { return attr; }
  Value getValue() const { return value; }
  explicit operator bool() const { return attr || value; }

private:
  Attribute attr;
  Value value;
};

// A pointer to an operation's inline properties record (or to a record being
// built), typed by the operation class that knows its layout.
class OpaqueProperties {
public:
  OpaqueProperties(void *p = nullptr) : p(p) {}
  template <typename T> T *as() const { return static_cast<T *>(p); }
  void *get() const { return p; }
  explicit operator bool() const { return p != nullptr; }

private:
  void *p;
};

// Interface implementations ("concepts") of one class, keyed by interface TypeID.
class InterfaceMap {
public:
  InterfaceMap() = default;
  InterfaceMap(InterfaceMap &&) = default;
  InterfaceMap &operator=(InterfaceMap &&) = default;

  template <typename ConceptT> void insert(TypeID interfaceID, ConceptT concept_) {
    auto owned = std::make_unique<Holder<ConceptT>>(std::move(concept_));
    const void *raw = &owned->value;
    entries.push_back({interfaceID, raw});
    storage.push_back(std::move(owned));
  }
  // Stores `model`, an implementation derived from the interface's ConceptT;
  // a lookup yields it as a ConceptT.
  template <typename ConceptT, typename ModelT> void insertModel(TypeID interfaceID, ModelT model) {
    static_assert(std::is_base_of_v<ConceptT, ModelT>, "a model implements the interface's concept");
    auto owned = std::make_unique<Holder<ModelT>>(std::move(model));
    const ConceptT *raw = &owned->value;
    entries.push_back({interfaceID, raw});
    storage.push_back(std::move(owned));
  }
  const void *lookup(TypeID interfaceID) const {
    for (const auto &e : entries)
      if (e.id == interfaceID) return e.concept_;
    return nullptr;
  }
  bool empty() const { return entries.empty(); }
  void clear() {
    entries.clear();
    storage.clear();
  }

private:
  struct HolderBase {
    virtual ~HolderBase() = default;
  };
  template <typename T> struct Holder : HolderBase {
    explicit Holder(T v) : value(std::move(v)) {}
    T value;
  };
  struct Entry {
    TypeID id;
    const void *concept_;
  };
  vorn::SmallVector<Entry, 2> entries;
  std::vector<std::unique_ptr<HolderBase>> storage;
};

using EmitErrorFn = vorn::function_ref<InFlightDiagnostic()>;
using ParseAssemblyFn = ParseResult (*)(OpAsmParser &, OperationState &);

// The registration model of an operation class: everything the framework asks
// of an operation goes through these slots.
class OperationModel {
public:
  virtual ~OperationModel() = default;
  // Folding: given the operands known to be constant (null for the others),
  // fills `results` with one entry per result and succeeds, or fails when the
  // operation does not fold.
  virtual LogicalResult foldHook(Operation *op, vorn::ArrayRef<Attribute> operands,
                                 std::vector<OpFoldResult> &results) const = 0;
  virtual void getCanonicalizationPatterns(RewritePatternSet &patterns, OMTAContext *context) const = 0;
  virtual bool hasTrait(TypeID traitID) const = 0;
  virtual ParseAssemblyFn getParseAssemblyFn() const = 0;
  virtual void populateDefaultAttrs(const OperationName &name, NamedAttrList &attrs) const = 0;
  virtual void printAssembly(Operation *op, OpAsmPrinter &printer, vorn::StringRef defaultDialect) const = 0;
  virtual LogicalResult verifyInvariants(Operation *op) const = 0;
  virtual LogicalResult verifyRegionInvariants(Operation *op) const = 0;
  virtual std::optional<Attribute> getInherentAttr(Operation *op, vorn::StringRef name) const = 0;
  virtual void setInherentAttr(Operation *op, StringAttr name, Attribute value) const = 0;
  virtual void populateInherentAttrs(Operation *op, NamedAttrList &attrs) const = 0;
  virtual LogicalResult verifyInherentAttrs(OperationName name, NamedAttrList &attrs, EmitErrorFn emitError) const = 0;
  virtual int getOpPropertyByteSize() const = 0;
  virtual TypeID getPropertiesTypeID() const = 0;
  virtual void initProperties(OperationName name, OpaqueProperties storage, OpaqueProperties init) const = 0;
  virtual void deleteProperties(OpaqueProperties storage) const = 0;
  virtual void populateDefaultProperties(OperationName name, OpaqueProperties storage) const = 0;
  virtual LogicalResult setPropertiesFromAttr(OperationName name, OpaqueProperties storage, Attribute attr,
                                              EmitErrorFn emitError) const = 0;
  virtual Attribute getPropertiesAsAttr(Operation *op) const = 0;
  // The set properties in the order of getPropertiesAsAttr's dictionary,
  // read from the record where the class can: what the printer walks,
  // without a dictionary made per operation. False, calling nothing, when
  // the properties are an attribute other than a dictionary.
  using PropertyFn = vorn::function_ref<void(vorn::StringRef name, Attribute value)>;
  virtual bool forEachProperty(Operation *op, PropertyFn fn) const = 0;
  virtual void copyProperties(OpaqueProperties dst, OpaqueProperties src) const = 0;
  virtual bool compareProperties(OpaqueProperties a, OpaqueProperties b) const = 0;
  virtual uint64_t hashProperties(OpaqueProperties props) const = 0;
};

namespace detail {
struct OperationNameImpl {
  StringAttr name;
  Dialect *dialect = nullptr;            // null when the dialect is not loaded
  TypeID typeID;                         // the op class's, or null when unregistered
  std::unique_ptr<OperationModel> model; // null when unregistered
  InterfaceMap interfaces;
  std::vector<StringAttr> attributeNames;
  vorn::StringRef summary; // static text of the op class, empty when it has none
  vorn::StringRef description;
  const OpDeclaration *declaration = nullptr; // a declared operation's (DeclaredOp.h)
  // The size of the properties record of an operation of this name, a
  // multiple of 8: the model's record, else one attribute. Fixed once an
  // operation of the name exists.
  uint32_t propertiesSize = 8;
  std::atomic<bool> inUse{false};
};
} // namespace detail

// What an operation class says of itself for tools: a one-line summary and a
// description, both text with static storage.
struct OperationDocs {
  vorn::StringRef summary;
  vorn::StringRef description;
  // The whole declaration of an operation declared with DeclaredOp<>, with
  // static storage; null for other classes.
  const OpDeclaration *declaration = nullptr;
};

// An interned operation name, registered or not. Compared by pointer.
class OperationName {
public:
  OperationName(vorn::StringRef name, OMTAContext *context);
  explicit OperationName(detail::OperationNameImpl *impl) : impl(impl) {}

  vorn::StringRef getStringRef() const { return impl->name.getValue(); }
  StringAttr getIdentifier() const { return impl->name; }
  vorn::StringRef getDialectNamespace() const;
  Dialect *getDialect() const { return impl->dialect; }
  OMTAContext *getContext() const { return impl->name.getContext(); }
  bool isRegistered() const { return impl->model != nullptr; }
  TypeID getTypeID() const { return impl->typeID; }
  const OperationModel *getModel() const { return impl->model.get(); }
  vorn::ArrayRef<StringAttr> getAttributeNames() const { return impl->attributeNames; }
  // Empty for an unregistered operation or a class that says nothing.
  vorn::StringRef getSummary() const { return impl->summary; }
  vorn::StringRef getDescription() const { return impl->description; }
  // The declaration of a declared operation (its operands, results, regions,
  // properties, purity, syntax), null for an unregistered one or a class
  // written by hand.
  const OpDeclaration *getDeclaration() const { return impl->declaration; }

  bool hasTrait(TypeID traitID) const { return impl->model && impl->model->hasTrait(traitID); }
  template <template <typename> class Trait> bool hasTrait() const;
  template <typename Interface> const typename Interface::Concept *getInterface() const {
    return static_cast<const typename Interface::Concept *>(impl->interfaces.lookup(Interface::getInterfaceID()));
  }
  template <typename Interface> bool hasInterface() const { return getInterface<Interface>() != nullptr; }

  detail::OperationNameImpl *getImpl() const { return impl; }
  friend bool operator==(OperationName a, OperationName b) { return a.impl == b.impl; }
  friend bool operator!=(OperationName a, OperationName b) { return a.impl != b.impl; }
  template <typename H> friend H AbslHashValue(H h, OperationName n) { return H::combine(std::move(h), n.impl); }

protected:
  detail::OperationNameImpl *impl;
};

class RegisteredOperationName : public OperationName {
public:
  using OperationName::OperationName;
  template <typename ConcreteOp> class Model;

  static std::optional<RegisteredOperationName> lookup(vorn::StringRef name, OMTAContext *context);
  // Registers an operation class with its model, interfaces, sorted
  // attribute names and documentation. Registering the same name twice is a
  // fatal error.
  static void insert(vorn::StringRef name, Dialect &dialect, TypeID typeID, std::unique_ptr<OperationModel> model,
                     InterfaceMap interfaces, vorn::ArrayRef<vorn::StringRef> attrNames, OperationDocs docs = {});
  template <typename ConcreteOp> static void insert(Dialect &dialect);
};

// Everything needed to create an operation.
class OperationState {
public:
  OperationState(Location location, vorn::StringRef name);
  OperationState(Location location, OperationName name);
  OperationState(OperationState &&) = default;
  ~OperationState();

  OMTAContext *getContext() const { return location.getContext(); }

  void addOperands(ValueRange values) { operands.insert(operands.end(), values.begin(), values.end()); }
  void addTypes(TypeRange types_) { types.insert(types.end(), types_.begin(), types_.end()); }
  void addAttribute(vorn::StringRef attrName, Attribute value) {
    attributes.append(StringAttr::get(getContext(), attrName), value);
  }
  void addAttribute(StringAttr attrName, Attribute value) { attributes.append(attrName, value); }
  void addAttributes(vorn::ArrayRef<NamedAttribute> attrs) { attributes.append(attrs.begin(), attrs.end()); }
  Region *addRegion();
  void addRegion(std::unique_ptr<Region> &&region);

  // The properties record of the state: created (and owned) on first request,
  // or referred to when the caller supplies one that outlives the creation.
  template <typename T> T &getOrAddProperties() {
    if (!properties) {
      properties = PropertiesPtr(new T(), [](void *p) { delete static_cast<T *>(p); });
      propertiesID = TypeID::get<T>();
    }
    if (propertiesID != TypeID::get<T>())
      report_fatal_error("OperationState: properties requested with a different record type");
    return *static_cast<T *>(properties.get());
  }
  template <typename T> void useProperties(T &record) {
    properties = PropertiesPtr(&record, [](void *) {});
    propertiesID = TypeID::get<T>();
  }
  OpaqueProperties getRawProperties() const { return OpaqueProperties(properties.get()); }
  TypeID getPropertiesTypeID() const { return propertiesID; }

  Location location;
  OperationName name;
  vorn::SmallVector<Value, 4> operands;
  vorn::SmallVector<Type, 2> types;
  NamedAttrList attributes;
  std::vector<std::unique_ptr<Region>> regions;
  // Properties given as an attribute (generic form); converted when the
  // operation is created.
  Attribute propertiesAttr;

private:
  using PropertiesPtr = std::unique_ptr<void, void (*)(void *)>;
  PropertiesPtr properties{nullptr, [](void *) {}};
  TypeID propertiesID;
};

} // namespace omta
