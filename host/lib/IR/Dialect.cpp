// SPDX-License-Identifier: Apache-2.0
#include "omta/IR/Dialect.h"

#include "omta/IR/OpImplementation.h"

namespace omta {

Dialect::Dialect(vorn::StringRef name, OMTAContext *context, TypeID id) : name(name), context(context), dialectID(id) {}
Dialect::~Dialect() = default;

void Dialect::getCanonicalizationPatterns(RewritePatternSet &) const {}

// The null result says that this dialect made no constant; callers must check for it.
Operation *Dialect::materializeConstant(OpBuilder &, Attribute, Type, Location) { return nullptr; }

// The default reports an error at the name's location and returns null, so an override is needed
// before a dialect's attributes can be parsed. parseType below does likewise for types.
Attribute Dialect::parseAttribute(DialectAsmParser &parser, Type) const {
  parser.emitError(parser.getNameLoc()) << "dialect '" << getNamespace() << "' provides no attribute parsing hook";
  return Attribute();
}
void Dialect::printAttribute(Attribute, DialectAsmPrinter &) const {}
Type Dialect::parseType(DialectAsmParser &parser) const {
  parser.emitError(parser.getNameLoc()) << "dialect '" << getNamespace() << "' provides no type parsing hook";
  return Type();
}
void Dialect::printType(Type, DialectAsmPrinter &) const {}

// An empty optional says that the dialect has no hook for this operation name.
std::optional<ParseAssemblyFn> Dialect::getParseOperationHook(vorn::StringRef) const { return std::nullopt; }
std::optional<std::function<void(Operation *, OpAsmPrinter &)>> Dialect::getOperationPrinter(Operation *) const {
  return std::nullopt;
}

// This and the two verification hooks below accept everything unless overridden.
LogicalResult Dialect::verifyRegionArgAttribute(Operation *, unsigned, unsigned, NamedAttribute) { return success(); }
LogicalResult Dialect::verifyRegionResultAttribute(Operation *, unsigned, unsigned, NamedAttribute) {
  return success();
}
LogicalResult Dialect::verifyOperationAttribute(Operation *, NamedAttribute) { return success(); }
const void *Dialect::getRegisteredInterfaceForOp(TypeID, OperationName) { return nullptr; }

// Both ids must match the same recorded pair; a class with a promise for another interface does
// not count.
bool Dialect::hasPromisedInterface(TypeID classID, TypeID interfaceID) const {
  for (const auto &[c, i] : promisedInterfaces)
    if (c == classID && i == interfaceID) return true;
  return false;
}

} // namespace omta
