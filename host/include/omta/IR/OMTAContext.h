// SPDX-License-Identifier: Apache-2.0
// OMTAContext: owns dialects, uniqued types and attributes, interned operation
// names, the diagnostic engine, the thread pool that work on its IR shares and
// the memory of its operations. Uniquing types and attributes, adding
// location buffers and creating and destroying operations may be done from
// several threads at once; everything else is for one thread at a time
// (docs/architecture.md says what the parallel phases rely on).
//
// Everything it made is freed with it, so the context must outlive every
// operation, type and attribute of it. An operation holds only types and
// attributes of its own context; the verifier reports one of another.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "omta/IR/Attributes.h"
#include "omta/IR/StorageUniquer.h"
#include "omta/IR/Types.h"
#include "vorn/FunctionRef.h"
#include "vorn/LogicalResult.h"
#include "vorn/SlabAllocator.h"
#include "vorn/SmallVector.h"
#include "vorn/ThreadPool.h"

namespace omta {

class Block;
class Dialect;
class Operation;
class DiagnosticEngine;
class InterfaceMap;
class LocationBuffer;
class StringAttr;
namespace detail {
struct OperationNameImpl;
}

class OMTAContext {
public:
  OMTAContext();
  ~OMTAContext();
  OMTAContext(const OMTAContext &) = delete;
  OMTAContext &operator=(const OMTAContext &) = delete;

  // Dialects. A dialect can be loaded by class (`getOrLoadDialect<T>()`), by
  // namespace when its class was made known with `registerDialect<T>()`, or
  // through a constructor callback.
  using DialectConstructor = std::function<std::unique_ptr<Dialect>(OMTAContext *)>;
  Dialect *getOrLoadDialect(vorn::StringRef name, TypeID id, const DialectConstructor &ctor);
  Dialect *getOrLoadDialect(vorn::StringRef name); // by registered namespace; null if unknown
  Dialect *getLoadedDialect(vorn::StringRef name) const;
  template <typename T> T *getOrLoadDialect() {
    return static_cast<T *>(getOrLoadDialect(T::getDialectNamespace(), TypeID::get<T>(), &constructDialect<T>));
  }
  template <typename T> T *getLoadedDialect() const {
    return static_cast<T *>(getLoadedDialect(T::getDialectNamespace()));
  }
  template <typename T> void registerDialect() {
    registerDialect(T::getDialectNamespace(), TypeID::get<T>(), &constructDialect<T>);
  }
  void registerDialect(vorn::StringRef name, TypeID id, DialectConstructor ctor);
  std::vector<vorn::StringRef> getAvailableDialects() const;
  std::vector<Dialect *> getLoadedDialects() const;
  // True while the named dialect's constructor runs.
  bool isDialectLoading(vorn::StringRef name) const;

  // Operations of unregistered dialects are refused unless this is set.
  void allowUnregisteredDialects(bool allow = true) { allowUnregistered = allow; }
  bool allowsUnregisteredDialects() const { return allowUnregistered; }

  DiagnosticEngine &getDiagEngine();

  // Uniquing of types and attributes. Each class must have been registered by
  // its dialect (Dialect::addTypes / addAttributes) before the first get.
  StorageUniquer &getTypeUniquer() { return typeUniquer; }
  StorageUniquer &getAttributeUniquer() { return attrUniquer; }
  const AbstractType *lookupAbstractType(TypeID id) const;
  const AbstractAttribute *lookupAbstractAttribute(TypeID id) const;
  void registerAbstractType(AbstractType abstract);
  void registerAbstractAttribute(AbstractAttribute abstract, std::unique_ptr<InterfaceMap> interfaces);
  // Adds an interface implementation to the registered attribute class
  // `attrClass` after the fact: `insert` puts it into the class's map. Fails,
  // with an error, when the class is not registered here or already has an
  // implementation of `interfaceID`. Attach before the context is shared
  // between threads: lookups do not lock.
  vorn::LogicalResult attachAttributeInterface(TypeID attrClass, TypeID interfaceID,
                                               vorn::function_ref<void(InterfaceMap &)> insert);
  // Registered type or attribute names ("dialect.mnemonic"), for tests and tools.
  bool isRegisteredAttributeName(vorn::StringRef name) const;

  // Interned operation names.
  detail::OperationNameImpl *getOrCreateOperationName(vorn::StringRef name);
  detail::OperationNameImpl *lookupOperationName(vorn::StringRef name) const;
  std::vector<vorn::StringRef> getRegisteredOperationNames() const;

  StorageAllocator &getAllocator() { return allocator; }
  // Where operations (and their operands, results and regions) live: safe to
  // use from several threads at once, and freed with the context.
  vorn::SlabAllocator &getIRAllocator() { return irAllocator; }

  // The line table of a buffer of text about to be parsed, which its
  // locations point into (Location.h); it lives as long as the context.
  // Safe to call from several threads: the table is built unlocked.
  const LocationBuffer *addLocationBuffer(StringAttr name, vorn::StringRef text, unsigned lineOffset = 0);

  // The threads that parallel work on this context's IR runs on: `count` in
  // all, the calling thread included; 0 (the default) means one per core and
  // 1 means the calling thread alone. Not to be changed while a loop runs.
  void setThreadCount(unsigned count);
  unsigned getThreadCount() const { return threadPool->getConcurrency(); }
  vorn::ThreadPool &getThreadPool() { return *threadPool; }

  // The empty DictionaryAttr, which every operation without discardable
  // attributes holds: made with the context, so that threads creating
  // operations at once do not all queue on the one lock of its shard.
  Attribute getEmptyDictionary() const { return emptyDictionary; }

  // The values' scratch numbers (Value.h) are shared by every walk that
  // numbers IR (the printer's): such a walk claims the operation it walks and
  // keeps its numbers there only when the claim is granted, else in a table
  // of its own. A claim is refused while another thread holds one on an
  // operation that holds this one or is held by it; claims of one thread
  // nest, the inner walk putting the numbers back when it is done.
  bool claimValueSlots(Operation *root);
  void releaseValueSlots(Operation *root);

  // With expensive checks (ExpensiveChecks.h), a deleted block of this
  // context's IR is kept here, marked as erased, and freed with the context.
  void quarantineBlock(Block *block);

  // Coming back to a state, for callers that run many small jobs of their own
  // and would otherwise make a context, and load its dialects, for each (the
  // fuzz targets). `markPristine()` takes what the context holds now (its
  // dialects, the types, attributes and operation names made so far, its
  // settings) as its pristine state; `resetToPristine()` brings it back
  // there: every type, attribute, operation name, location buffer and dialect
  // made since is dropped and its memory freed, registrations made since are
  // undone, the names of registered operations forget that operations of
  // them existed, and the unregistered-dialects setting and the thread count
  // are those of the mark. Diagnostic handlers belong to whoever registered
  // them and stay. A reset without a mark is a fatal error, as is one after
  // an interface was attached to an attribute class since the mark (the
  // class's map cannot be taken back). No operation may be alive at a reset
  // (what it refers to is gone), and nothing may run on other threads.
  void markPristine();
  void resetToPristine();

private:
  // First, so that it goes last: operations refer to names, types and
  // attributes, never the other way round.
  vorn::SlabAllocator irAllocator;
  template <typename T> static std::unique_ptr<Dialect> constructDialect(OMTAContext *context) {
    return std::make_unique<T>(context);
  }

  struct DialectEntry {
    TypeID id;
    DialectConstructor ctor;
  };
  vorn::DenseMap<std::string, DialectEntry> registeredDialects;
  vorn::DenseMap<std::string, std::unique_ptr<Dialect>> loadedDialects;
  std::vector<std::string> loadingDialects;
  bool allowUnregistered = false;
  std::unique_ptr<DiagnosticEngine> diagEngine;
  StorageAllocator allocator;
  StorageUniquer typeUniquer;
  StorageUniquer attrUniquer;
  vorn::DenseMap<TypeID, const AbstractType *> abstractTypes;
  vorn::DenseMap<TypeID, const AbstractAttribute *> abstractAttrs;
  std::vector<std::unique_ptr<InterfaceMap>> attrInterfaceMaps;
  vorn::DenseMap<vorn::StringRef, std::unique_ptr<detail::OperationNameImpl>> operationNames;
  std::unique_ptr<vorn::ThreadPool> threadPool;
  std::mutex locationBuffersMutex;
  std::vector<std::unique_ptr<LocationBuffer>> locationBuffers;
  Attribute emptyDictionary;
  std::mutex quarantineMutex;
  std::vector<Block *> quarantinedBlocks;
  std::mutex valueSlotClaimsMutex;
  std::vector<std::pair<Operation *, std::thread::id>> valueSlotClaims;
  // Integer types by signedness and width, once made: the parser asks for
  // `i32` at nearly every operation, from every thread of a parallel parse,
  // and a lookup here takes no lock.
  friend class IntegerType;
  static constexpr size_t kIntegerTypeWidths = 65;
  std::array<std::atomic<const void *>, 3 * kIntegerTypeWidths> integerTypes{};
  struct Pristine;
  std::unique_ptr<Pristine> pristine;
  // Attachments of interfaces so far, by which a reset sees one it cannot undo.
  size_t interfaceAttachments = 0;
};

namespace detail {
// The uniqued storage of a type or attribute of the class `id`, found or made
// by `uniquer`. Only a new storage needs its class looked up: an existing one
// was given it when it was made.
template <typename StorageT, typename AbstractT, typename... Args>
StorageT *getUniquedStorage(OMTAContext *context, StorageUniquer &uniquer, TypeID id,
                            const AbstractT *(OMTAContext::*lookupAbstract)(TypeID) const, const char *notLoaded,
                            Args &&...args) {
  auto initialize = [&](StorageT *storage) {
    const AbstractT *abstract = (context->*lookupAbstract)(id);
    if (!abstract) vorn::report_fatal_error(notLoaded);
    storage->abstract = abstract;
  };
  return uniquer.template get<StorageT>(id, initialize, std::forward<Args>(args)...);
}
} // namespace detail

template <typename ConcreteT, typename BaseT, typename StorageT> template <typename... Args>
ConcreteT TypeBase<ConcreteT, BaseT, StorageT>::getUniqued(OMTAContext *context, Args &&...args) {
  return ConcreteT(detail::getUniquedStorage<StorageT>(
      context, context->getTypeUniquer(), TypeID::get<ConcreteT>(), &OMTAContext::lookupAbstractType,
      "a type was created before its dialect was loaded", std::forward<Args>(args)...));
}

template <typename ConcreteT, typename BaseT, typename StorageT> template <typename... Args>
ConcreteT AttrBase<ConcreteT, BaseT, StorageT>::getUniqued(OMTAContext *context, Args &&...args) {
  return ConcreteT(detail::getUniquedStorage<StorageT>(
      context, context->getAttributeUniquer(), TypeID::get<ConcreteT>(), &OMTAContext::lookupAbstractAttribute,
      "an attribute was created before its dialect was loaded", std::forward<Args>(args)...));
}

} // namespace omta
