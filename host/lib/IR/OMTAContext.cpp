// SPDX-License-Identifier: Apache-2.0
#include "omta/IR/OMTAContext.h"

#include <algorithm>

#include "omta/IR/BuiltinDialect.h"
#include "omta/IR/Diagnostics.h"
#include "omta/IR/Dialect.h"
#include "omta/IR/Location.h"
#include "omta/IR/OperationSupport.h"

namespace omta {

// The builtin dialect is always there: names, locations and the builtin types
// and attributes are made of it.
OMTAContext::OMTAContext()
    : diagEngine(std::make_unique<DiagnosticEngine>()), threadPool(std::make_unique<vorn::ThreadPool>()) {
  registerDialect<BuiltinDialect>();
  getOrLoadDialect<BuiltinDialect>();
  emptyDictionary = DictionaryAttr::getWithSorted(this, {});
}

// Dialects go first: they own the models that operations refer to, and
// nothing they hold outlives the arena.
OMTAContext::~OMTAContext() {
  operationNames.clear();
  loadedDialects.clear();
}

DiagnosticEngine &OMTAContext::getDiagEngine() { return *diagEngine; }

const LocationBuffer *OMTAContext::addLocationBuffer(StringAttr name, vorn::StringRef text, unsigned lineOffset) {
  auto buffer = std::make_unique<LocationBuffer>(name, text, lineOffset);
  const LocationBuffer *result = buffer.get();
  std::lock_guard<std::mutex> lock(locationBuffersMutex);
  locationBuffers.push_back(std::move(buffer));
  return result;
}

void OMTAContext::setThreadCount(unsigned count) {
  if (count == 0) count = vorn::ThreadPool::getDefaultConcurrency();
  if (count != threadPool->getConcurrency()) threadPool = std::make_unique<vorn::ThreadPool>(count);
}

void OMTAContext::registerDialect(vorn::StringRef name, TypeID id, DialectConstructor ctor) {
  registeredDialects[std::string(name)] = DialectEntry{id, std::move(ctor)};
}

std::vector<vorn::StringRef> OMTAContext::getAvailableDialects() const {
  std::vector<vorn::StringRef> names;
  for (const auto &[name, entry] : registeredDialects) names.push_back(name);
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<Dialect *> OMTAContext::getLoadedDialects() const {
  std::vector<Dialect *> result;
  for (const auto &[name, dialect] : loadedDialects) result.push_back(dialect.get());
  std::sort(result.begin(), result.end(), [](Dialect *a, Dialect *b) { return a->getNamespace() < b->getNamespace(); });
  return result;
}

bool OMTAContext::isDialectLoading(vorn::StringRef name) const {
  return std::find(loadingDialects.begin(), loadingDialects.end(), name.str()) != loadingDialects.end();
}

Dialect *OMTAContext::getLoadedDialect(vorn::StringRef name) const {
  auto it = loadedDialects.find(std::string(name));
  return it == loadedDialects.end() ? nullptr : it->second.get();
}

Dialect *OMTAContext::getOrLoadDialect(vorn::StringRef name, TypeID id, const DialectConstructor &ctor) {
  if (Dialect *existing = getLoadedDialect(name)) {
    if (existing->getTypeID() != id) report_fatal_error("two dialect classes share the namespace '" + name.str() + "'");
    return existing;
  }
  if (isDialectLoading(name)) report_fatal_error("dialect '" + name.str() + "' asked for itself while loading");
  loadingDialects.push_back(name.str());
  std::unique_ptr<Dialect> dialect = ctor(this);
  loadingDialects.pop_back();
  Dialect *raw = dialect.get();
  loadedDialects[std::string(name)] = std::move(dialect);
  // Operation names interned before their dialect was loaded now find it.
  for (auto &[opName, impl] : operationNames)
    if (!impl->dialect && impl->name.getValue().starts_with(name.str() + ".")) impl->dialect = raw;
  return raw;
}

Dialect *OMTAContext::getOrLoadDialect(vorn::StringRef name) {
  if (Dialect *existing = getLoadedDialect(name)) return existing;
  auto it = registeredDialects.find(std::string(name));
  if (it == registeredDialects.end()) return nullptr;
  DialectEntry entry = it->second;
  return getOrLoadDialect(name, entry.id, entry.ctor);
}

const AbstractType *OMTAContext::lookupAbstractType(TypeID id) const {
  auto it = abstractTypes.find(id);
  return it == abstractTypes.end() ? nullptr : it->second;
}

const AbstractAttribute *OMTAContext::lookupAbstractAttribute(TypeID id) const {
  auto it = abstractAttrs.find(id);
  return it == abstractAttrs.end() ? nullptr : it->second;
}

void OMTAContext::registerAbstractType(AbstractType abstract) {
  if (abstractTypes.contains(abstract.typeID))
    report_fatal_error("type '" + abstract.name.str() + "' registered twice");
  auto *stored = allocator.allocate<AbstractType>();
  new (stored) AbstractType(abstract);
  abstractTypes[abstract.typeID] = stored;
}

void OMTAContext::registerAbstractAttribute(AbstractAttribute abstract, std::unique_ptr<InterfaceMap> interfaces) {
  if (abstractAttrs.contains(abstract.typeID))
    report_fatal_error("attribute '" + abstract.name.str() + "' registered twice");
  abstract.interfaces = interfaces.get();
  attrInterfaceMaps.push_back(std::move(interfaces));
  auto *stored = allocator.allocate<AbstractAttribute>();
  new (stored) AbstractAttribute(abstract);
  abstractAttrs[abstract.typeID] = stored;
}

LogicalResult OMTAContext::attachAttributeInterface(TypeID attrClass, TypeID interfaceID,
                                                    vorn::function_ref<void(InterfaceMap &)> insert) {
  const AbstractAttribute *abstract = lookupAbstractAttribute(attrClass);
  if (!abstract)
    return emitError(UnknownLoc::get(this),
                     "cannot attach an interface to an attribute class that is not registered in this context");
  if (abstract->interfaces->lookup(interfaceID))
    return emitError(UnknownLoc::get(this),
                     "attribute '" + vorn::Twine(abstract->name) + "' already implements the interface");
  // The maps are owned here; the abstract attribute only reads its own.
  for (const std::unique_ptr<InterfaceMap> &map : attrInterfaceMaps) {
    if (map.get() != abstract->interfaces) continue;
    insert(*map);
    return success();
  }
  return emitError(UnknownLoc::get(this),
                   "attribute '" + vorn::Twine(abstract->name) + "' has no interface map in this context");
}

bool OMTAContext::isRegisteredAttributeName(vorn::StringRef name) const {
  for (const auto &[id, abstract] : abstractAttrs)
    if (abstract->name == name) return true;
  return false;
}

detail::OperationNameImpl *OMTAContext::lookupOperationName(vorn::StringRef name) const {
  auto it = operationNames.find(name);
  return it == operationNames.end() ? nullptr : it->second.get();
}

detail::OperationNameImpl *OMTAContext::getOrCreateOperationName(vorn::StringRef name) {
  if (auto *existing = lookupOperationName(name)) return existing;
  auto impl = std::make_unique<detail::OperationNameImpl>();
  impl->name = StringAttr::get(this, name);
  size_t dot = name.find('.');
  if (dot != vorn::StringRef::npos) impl->dialect = getLoadedDialect(name.take_front(dot));
  auto *raw = impl.get();
  // Key by the uniqued string, which lives as long as the context.
  operationNames[impl->name.getValue()] = std::move(impl);
  return raw;
}

std::vector<vorn::StringRef> OMTAContext::getRegisteredOperationNames() const {
  std::vector<vorn::StringRef> names;
  for (const auto &[name, impl] : operationNames)
    if (impl->model) names.push_back(name);
  std::sort(names.begin(), names.end());
  return names;
}

namespace {
bool encloses(const Operation *outer, Operation *inner) {
  for (Operation *op = inner; op; op = op->getParentOp())
    if (op == outer) return true;
  return false;
}
} // namespace

bool OMTAContext::claimValueSlots(Operation *root) {
  std::lock_guard<std::mutex> guard(valueSlotClaimsMutex);
  std::thread::id self = std::this_thread::get_id();
  for (const auto &[op, owner] : valueSlotClaims)
    if (owner != self && (encloses(op, root) || encloses(root, op))) return false;
  valueSlotClaims.emplace_back(root, self);
  return true;
}

void OMTAContext::releaseValueSlots(Operation *root) {
  std::lock_guard<std::mutex> guard(valueSlotClaimsMutex);
  std::pair<Operation *, std::thread::id> claim(root, std::this_thread::get_id());
  for (size_t i = valueSlotClaims.size(); i-- > 0;)
    if (valueSlotClaims[i] == claim) {
      valueSlotClaims.erase(valueSlotClaims.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
}

} // namespace omta
