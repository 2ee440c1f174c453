// SPDX-License-Identifier: Apache-2.0
#include "omta/IR/OMTAContext.h"

#include <algorithm>

#include "omta/IR/Block.h"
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
  // The quarantined blocks hold nothing but their arguments.
  for (Block *block : quarantinedBlocks) {
    block->~Block();
    ::operator delete(block);
  }
  pristine.reset();
  operationNames.clear();
  loadedDialects.clear();
}

DiagnosticEngine &OMTAContext::getDiagEngine() { return *diagEngine; }

void OMTAContext::quarantineBlock(Block *block) {
  std::lock_guard<std::mutex> lock(quarantineMutex);
  quarantinedBlocks.push_back(block);
}

const LocationBuffer *OMTAContext::addLocationBuffer(StringAttr name, vorn::StringRef text, unsigned lineOffset) {
  auto buffer = std::make_unique<LocationBuffer>(name, text, lineOffset);
  const LocationBuffer *result = buffer.get();
  std::lock_guard<std::mutex> lock(locationBuffersMutex);
  locationBuffers.push_back(std::move(buffer));
  return result;
}

void OMTAContext::setThreadCount(unsigned count) {
  // A new count means a new pool: the running loop's would be freed under it.
  if (threadPool->isRunningLoop())
    report_fatal_error("OMTAContext::setThreadCount: called while a parallel loop runs on the context's threads (from "
                       "one of its tasks, or from another thread)");
  if (count == 0) count = vorn::ThreadPool::getDefaultConcurrency();
  if (count != threadPool->getConcurrency()) threadPool = std::make_unique<vorn::ThreadPool>(count);
}

void OMTAContext::registerDialect(vorn::StringRef name, TypeID id, DialectConstructor ctor) {
  // Registering the same name again replaces the earlier entry; nothing is constructed yet.
  registeredDialects[std::string(name)] = DialectEntry{id, std::move(ctor)};
}

std::vector<vorn::StringRef> OMTAContext::getAvailableDialects() const {
  std::vector<vorn::StringRef> names;
  for (const auto &[name, entry] : registeredDialects) names.push_back(name);
  // Sorting makes the result independent of the order in which the map is walked. The names refer
  // to the map's keys and are not copies.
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
  // Copied because the constructor may register more dialects and so change the map while its
  // entry is in use.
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
  // The description goes into the arena, so its address stays fixed however the lookup table
  // grows.
  auto *stored = allocator.allocate<AbstractType>();
  new (stored) AbstractType(abstract);
  abstractTypes[abstract.typeID] = stored;
}

void OMTAContext::registerAbstractAttribute(AbstractAttribute abstract, std::unique_ptr<InterfaceMap> interfaces) {
  if (abstractAttrs.contains(abstract.typeID))
    report_fatal_error("attribute '" + abstract.name.str() + "' registered twice");
  // The pointer is taken before ownership moves to attrInterfaceMaps, and before the description
  // is copied into the arena, so the stored copy carries it.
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
    ++interfaceAttachments;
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
  // The namespace ends at the first dot: a.b.c belongs to a. If that dialect is not loaded yet the
  // field stays null until getOrLoadDialect fills it in.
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

// What a reset comes back to. Everything the context owns is either copied
// here (tables of pointers, settings) or counted (what only grows: arenas,
// buffers, the interface maps), so that a reset drops what came after.
struct OMTAContext::Pristine {
  StorageUniquer::Snapshot types, attributes;
  StorageAllocator::Mark arena;
  vorn::DenseMap<std::string, DialectEntry> registeredDialects;
  std::vector<std::string> loadedDialects;
  vorn::DenseMap<TypeID, const AbstractType *> abstractTypes;
  vorn::DenseMap<TypeID, const AbstractAttribute *> abstractAttrs;
  size_t attrInterfaceMaps = 0;
  size_t interfaceAttachments = 0;
  // What operations and later dialects change of the names interned so far.
  struct Name {
    Dialect *dialect;
    bool registered;
    uint32_t propertiesSize;
    bool inUse;
  };
  vorn::DenseMap<vorn::StringRef, Name> operationNames;
  size_t locationBuffers = 0;
  std::array<const void *, 3 * kIntegerTypeWidths> integerTypes{};
  bool allowUnregistered = false;
  unsigned threadCount = 1;
};

void OMTAContext::markPristine() {
  if (!loadingDialects.empty()) report_fatal_error("markPristine() called while a dialect loads");
  auto state = std::make_unique<Pristine>();
  state->types = typeUniquer.snapshot();
  state->attributes = attrUniquer.snapshot();
  state->arena = allocator.mark();
  state->registeredDialects = registeredDialects;
  for (const auto &[name, dialect] : loadedDialects) state->loadedDialects.push_back(name);
  state->abstractTypes = abstractTypes;
  state->abstractAttrs = abstractAttrs;
  state->attrInterfaceMaps = attrInterfaceMaps.size();
  state->interfaceAttachments = interfaceAttachments;
  for (const auto &[name, impl] : operationNames)
    state->operationNames[name] = {impl->dialect, impl->model != nullptr, impl->propertiesSize,
                                   impl->inUse.load(std::memory_order_relaxed)};
  {
    std::lock_guard<std::mutex> lock(locationBuffersMutex);
    state->locationBuffers = locationBuffers.size();
  }
  for (size_t i = 0; i < integerTypes.size(); ++i) state->integerTypes[i] = integerTypes[i].load();
  state->allowUnregistered = allowUnregistered;
  state->threadCount = getThreadCount();
  pristine = std::move(state);
}

void OMTAContext::resetToPristine() {
  if (!pristine) report_fatal_error("resetToPristine() without a markPristine() before it");
  if (interfaceAttachments != pristine->interfaceAttachments)
    report_fatal_error("resetToPristine() after an interface was attached to an attribute class since the mark");
  if (!loadingDialects.empty()) report_fatal_error("resetToPristine() called while a dialect loads");
  {
    std::lock_guard<std::mutex> lock(valueSlotClaimsMutex);
    if (!valueSlotClaims.empty()) report_fatal_error("resetToPristine() while a walk of its IR is running");
  }
  // Names first: they point to dialects and are keyed by uniqued strings.
  std::vector<vorn::StringRef> added;
  for (auto &[name, impl] : operationNames) {
    auto it = pristine->operationNames.find(name);
    if (it == pristine->operationNames.end()) {
      added.push_back(name);
      continue;
    }
    const Pristine::Name &was = it->second;
    if (!was.registered && impl->model) {
      // Registered by a dialect loaded since the mark.
      impl->typeID = TypeID();
      impl->model.reset();
      impl->interfaces.clear();
      impl->attributeNames.clear();
      impl->summary = impl->description = vorn::StringRef();
    }
    impl->dialect = was.dialect;
    impl->propertiesSize = was.propertiesSize;
    impl->inUse.store(was.inUse, std::memory_order_relaxed);
  }
  for (vorn::StringRef name : added) operationNames.erase(name);
  // Then the dialects loaded since, which own models of erased names.
  std::vector<std::string> extraDialects;
  for (const auto &[name, dialect] : loadedDialects)
    if (std::find(pristine->loadedDialects.begin(), pristine->loadedDialects.end(), name) ==
        pristine->loadedDialects.end())
      extraDialects.push_back(name);
  for (const std::string &name : extraDialects) loadedDialects.erase(name);
  registeredDialects = pristine->registeredDialects;
  abstractTypes = pristine->abstractTypes;
  abstractAttrs = pristine->abstractAttrs;
  attrInterfaceMaps.resize(pristine->attrInterfaceMaps);
  allocator.rollback(pristine->arena);
  locationBuffers.resize(pristine->locationBuffers);
  for (size_t i = 0; i < integerTypes.size(); ++i) integerTypes[i].store(pristine->integerTypes[i]);
  typeUniquer.restore(pristine->types);
  attrUniquer.restore(pristine->attributes);
  allowUnregistered = pristine->allowUnregistered;
  setThreadCount(pristine->threadCount);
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
