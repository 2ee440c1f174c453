// SPDX-License-Identifier: Apache-2.0
// What every Python object of the package holds: the context it belongs to,
// kept alive for as long as any object of it lives, and for IR objects the
// module that owns them and a check that the object has not been erased.
//
// A Python handle to an operation or a block is its address and a serial
// number, registered in the owning module's table when the handle is made.
// Erasing through the API removes the erased operations and blocks from the
// table, and running a pipeline clears it (passes erase what they like), so
// a stale handle finds its serial gone and raises InvalidatedError instead of
// touching freed memory: a new object at a recycled address gets a new serial.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <pybind11/pybind11.h>

#include "omta/IR/BuiltinDialect.h"
#include "omta/IR/Diagnostics.h"
#include "omta/IR/OMTAContext.h"

namespace tazu_python {

namespace py = pybind11;
using namespace omta;

// One diagnostic as Python sees it: plain data, resolved when reported.
struct DiagnosticRecord {
  std::string severity; // "error", "warning", "note", "remark"
  std::string message;
  std::optional<std::string> file;
  std::optional<unsigned> line, column;
  std::vector<DiagnosticRecord> notes;
};

DiagnosticRecord recordDiagnostic(const Diagnostic &diag);

// The context of a Python program: the C++ context, the lock that lets one
// thread at a time use it, and the diagnostics of the call in progress.
class PyContext {
public:
  explicit PyContext(std::optional<unsigned> threads);
  ~PyContext();
  PyContext(const PyContext &) = delete;
  PyContext &operator=(const PyContext &) = delete;

  OMTAContext *get() { return context.get(); }
  std::recursive_mutex &getMutex() { return mutex; }

  // The diagnostics reported since the last takeDiagnostics().
  std::vector<DiagnosticRecord> takeDiagnostics();
  // Warnings and remarks of calls that succeeded, for `ctx.diagnostics`.
  std::vector<DiagnosticRecord> &getKept() { return kept; }

private:
  std::unique_ptr<OMTAContext> context;
  // Recursive: a call that makes Python objects may run the garbage
  // collector, which may free a module of this context on the same thread.
  std::recursive_mutex mutex;
  std::mutex diagnosticsMutex; // handlers may run on the pool's threads
  std::vector<DiagnosticRecord> reported;
  std::vector<DiagnosticRecord> kept;
  DiagnosticEngine::HandlerID handler = 0;
};
using ContextRef = std::shared_ptr<PyContext>;

// A module that Python holds: destroyed when the last object of it goes.
class PyModuleOwner {
public:
  PyModuleOwner(ContextRef context, OwningOpRef<ModuleOp> module);
  ~PyModuleOwner();
  PyModuleOwner(const PyModuleOwner &) = delete;
  PyModuleOwner &operator=(const PyModuleOwner &) = delete;

  const ContextRef &getContext() const { return context; }
  ModuleOp getModule() { return *module; }

  // The serial of a live object, registering it when it has none.
  uint64_t track(const void *object);
  bool isLive(const void *object, uint64_t serial) const;
  // Forgets `op` and everything nested in it (before it is erased).
  void forget(Operation *op);
  // Forgets everything but the module itself (after passes ran on it).
  void forgetAll();

  // Whether the module is as it was when it last verified: every change made
  // through the package calls changed(), so that printing can skip what the
  // printer checks of IR not known to verify.
  void changed() { ++changes; }
  void verified() { verifiedAt = changes; }
  bool isVerified() const { return verifiedAt == changes; }

private:
  ContextRef context;
  OwningOpRef<ModuleOp> module;
  absl::flat_hash_map<const void *, uint64_t> serials;
  uint64_t nextSerial = 1;
  uint64_t changes = 0, verifiedAt = ~uint64_t(0);
};
using ModuleRef = std::shared_ptr<PyModuleOwner>;

// The Python object of a type or attribute: of its most specific class.
py::object wrapType(const ContextRef &context, Type type);
py::object wrapAttribute(const ContextRef &context, Attribute attr);
// The attribute a builder's property keyword stands for (see tazu.ops).
Attribute propertyAttribute(const ContextRef &context, const std::string &name, const py::handle &value);

// Raised when a handle's object was erased.
[[noreturn]] void throwInvalidated(const char *what);

// Handles. Each checks that its object is live on every use.
struct PyOperation {
  ModuleRef owner;
  Operation *op;
  uint64_t serial;
  static PyOperation of(const ModuleRef &owner, Operation *op) { return {owner, op, owner->track(op)}; }
  Operation *get() const {
    if (!owner->isLive(op, serial)) throwInvalidated("operation");
    return op;
  }
  bool operator==(const PyOperation &other) const { return op == other.op && serial == other.serial; }
};

struct PyBlock {
  ModuleRef owner;
  Block *block;
  uint64_t serial;
  static PyBlock of(const ModuleRef &owner, Block *block) { return {owner, block, owner->track(block)}; }
  Block *get() const {
    if (!owner->isLive(block, serial)) throwInvalidated("block");
    return block;
  }
  bool operator==(const PyBlock &other) const { return block == other.block && serial == other.serial; }
};

// A region is named by its operation and its index there.
struct PyRegion {
  PyOperation parent;
  unsigned index;
  Region &get() const { return parent.get()->getRegion(index); }
  bool operator==(const PyRegion &other) const { return parent == other.parent && index == other.index; }
};

// A value is a result of a live operation or an argument of a live block.
struct PyValue {
  std::optional<PyOperation> op;
  std::optional<PyBlock> block;
  unsigned index;
  static PyValue of(const ModuleRef &owner, Value value);
  Value get() const;
  const ModuleRef &getOwner() const { return op ? op->owner : block->owner; }
  bool operator==(const PyValue &other) const { return op == other.op && block == other.block && index == other.index; }
};

// Types and attributes are uniqued for the context's lifetime: a handle keeps
// the context alive.
struct PyType {
  ContextRef context;
  Type type;
};
struct PyAttribute {
  ContextRef context;
  Attribute attr;
};
struct PyLocation {
  ContextRef context;
  Location loc;
};

// Holds the context's lock, waiting for it with the GIL released (when this
// thread has it), so that a thread holding the lock in a long call made
// without the GIL can take the GIL back and finish.
class ContextLock {
public:
  explicit ContextLock(PyContext &context);
  ContextLock(const ContextLock &) = delete;
  ContextLock &operator=(const ContextLock &) = delete;

private:
  std::unique_lock<std::recursive_mutex> lock;
};

// The scope of one call into the library: holds the context's lock, and turns the diagnostics of the call into the
// exception or into `ctx.diagnostics`.
class CallScope {
public:
  explicit CallScope(PyContext &context);
  ~CallScope();
  CallScope(const CallScope &) = delete;
  CallScope &operator=(const CallScope &) = delete;

  // Raises DiagnosticError with the call's diagnostics (or `fallback` when
  // it reported none) when `result` failed; else keeps its warnings.
  void check(LogicalResult result, const char *fallback);
  // As check, for a call that has no result of its own beyond diagnostics.
  void finish() { check(success(), ""); }

private:
  PyContext &context;
  ContextLock lock;
};

// Raises DiagnosticError built from `records`.
[[noreturn]] void throwDiagnosticError(std::vector<DiagnosticRecord> records, const std::string &fallback);

// The package's own exception classes, made once when the module is imported
// and alive for as long as the interpreter (never released, so that no
// destructor runs after the interpreter is gone).
PyObject *diagnosticErrorClass();
PyObject *invalidatedErrorClass();

// Binding groups, one per file.
void bindContextAndDiagnostics(py::module_ &m);
void bindIR(py::module_ &m);
void bindTypesAndAttributes(py::module_ &m);
void bindTileRulesAndPasses(py::module_ &m);
void bindTazuAttributes(py::module_ &m);
void bindBuilder(py::module_ &m);

} // namespace tazu_python
