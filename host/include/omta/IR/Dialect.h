// SPDX-License-Identifier: Apache-2.0
// Dialect: a namespace of operations, types and attributes registered in a
// context, with the hooks through which the framework reads and writes them.
#pragma once

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "omta/IR/OMTAContext.h"
#include "omta/IR/OperationSupport.h"

namespace omta {

class DialectAsmParser;
class DialectAsmPrinter;
class OpBuilder;

class Dialect {
public:
  virtual ~Dialect();

  vorn::StringRef getNamespace() const { return name; }
  OMTAContext *getContext() const { return context; }
  TypeID getTypeID() const { return dialectID; }

  // Canonicalization patterns the dialect adds to every canonicalization;
  // none by default.
  virtual void getCanonicalizationPatterns(RewritePatternSet &patterns) const;
  // Constants: the operation that holds `value` as a result of `type`, made
  // with `builder`; a dialect that cannot materialize constants returns null.
  virtual Operation *materializeConstant(OpBuilder &builder, Attribute value, Type type, Location loc);

  // Textual form of the dialect's attributes and types. The parser stands just
  // after "#namespace." / "!namespace."; the printer writes after it.
  virtual Attribute parseAttribute(DialectAsmParser &parser, Type type) const;
  // The mnemonics of the dialect's attributes, offered by code completion.
  virtual vorn::ArrayRef<vorn::StringRef> getAttributeMnemonics() const { return {}; }
  virtual void printAttribute(Attribute attr, DialectAsmPrinter &printer) const;
  virtual Type parseType(DialectAsmParser &parser) const;
  virtual void printType(Type type, DialectAsmPrinter &printer) const;

  // Custom parse hooks for operations the dialect knows by name only.
  virtual std::optional<ParseAssemblyFn> getParseOperationHook(vorn::StringRef opName) const;
  virtual std::optional<std::function<void(Operation *, OpAsmPrinter &)>> getOperationPrinter(Operation *op) const;

  // Verification of attributes the dialect owns on other operations.
  virtual LogicalResult verifyRegionArgAttribute(Operation *op, unsigned regionIndex, unsigned argIndex,
                                                 NamedAttribute attr);
  virtual LogicalResult verifyRegionResultAttribute(Operation *op, unsigned regionIndex, unsigned resultIndex,
                                                    NamedAttribute attr);
  virtual LogicalResult verifyOperationAttribute(Operation *op, NamedAttribute attr);

  virtual const void *getRegisteredInterfaceForOp(TypeID interfaceID, OperationName opName);

  // Promised interfaces: the dialect states that an implementation of
  // `interfaceID` for the class `classID` will be attached from elsewhere.
  void declarePromisedInterface(TypeID classID, TypeID interfaceID) {
    promisedInterfaces.emplace_back(classID, interfaceID);
  }
  bool hasPromisedInterface(TypeID classID, TypeID interfaceID) const;
  const std::vector<std::pair<TypeID, TypeID>> &getPromisedInterfaces() const { return promisedInterfaces; }

protected:
  Dialect(vorn::StringRef name, OMTAContext *context, TypeID id);

  template <typename... Ops> void addOperations() { (RegisteredOperationName::insert<Ops>(*this), ...); }
  template <typename... Attrs> void addAttributes() { (addAttribute<Attrs>(), ...); }
  template <typename... Types> void addTypes() { (addType<Types>(), ...); }

  template <typename AttrT> void addAttribute() {
    context->registerAbstractAttribute(
        AbstractAttribute{this, TypeID::get<AttrT>(), AttrT::name, &AttrT::walkImmediateSubElementsImpl,
                          &AttrT::replaceImmediateSubElementsImpl, &AttrT::getUnwritableReasonImpl, nullptr},
        std::make_unique<InterfaceMap>());
  }
  template <typename TypeT> void addType() {
    context->registerAbstractType(AbstractType{this, TypeID::get<TypeT>(), TypeT::name});
  }

private:
  vorn::StringRef name;
  OMTAContext *context;
  TypeID dialectID;
  std::vector<std::pair<TypeID, TypeID>> promisedInterfaces;
};

} // namespace omta
