// SPDX-License-Identifier: Apache-2.0
// The context, its lock and its diagnostics; the module owner and its table
// of live handles; the package's exceptions.
#include <pybind11/stl.h>

#include "Handles.h"
#include "omta/Dialect/VORN/VORNDialect.h"
#include "tazu/TazuDialect.h"

namespace tazu_python {

//===-- Diagnostics ----------------------------------------------------------===//

DiagnosticRecord recordDiagnostic(const Diagnostic &diag) {
  // Every string is copied out of the diagnostic, so the record can be stored and handed to Python
  // after the diagnostic itself is gone.
  DiagnosticRecord record;
  record.severity = getSeverityName(diag.getSeverity()).str();
  record.message = diag.str();
  // File, line and column are set together or not at all. Readers of the record rely on it: they
  // test `file` alone and then dereference the other two.
  if (std::optional<FilePosition> position = diag.getLocation().getFilePosition()) {
    record.file = position->filename.getValue().str();
    record.line = position->line;
    record.column = position->column;
  }
  for (const std::unique_ptr<Diagnostic> &note : diag.getNotes()) record.notes.push_back(recordDiagnostic(*note));
  return record;
}

PyObject *diagnosticErrorClass() {
  static PyObject *cls = PyErr_NewExceptionWithDoc(
      "tazu.DiagnosticError", "Raised when the library reports errors; `.diagnostics` lists them.", nullptr, nullptr);
  return cls;
}

PyObject *invalidatedErrorClass() {
  static PyObject *cls = PyErr_NewExceptionWithDoc(
      "tazu.InvalidatedError", "Raised on the use of an operation, block or value that was erased.", nullptr, nullptr);
  return cls;
}

void throwDiagnosticError(std::vector<DiagnosticRecord> records, const std::string &fallback) {
  // Only errors go into the exception's text, one per line. An error "bad type" at m.txt 3:7 and a
  // second one "no terminator" without a place give "m.txt:3:7: bad type", a newline, then "no
  // terminator".
  std::string message;
  for (const DiagnosticRecord &record : records) {
    if (record.severity != "error") continue;
    if (!message.empty()) message += "\n";
    if (record.file)
      message += *record.file + ":" + std::to_string(*record.line) + ":" + std::to_string(*record.column) + ": ";
    message += record.message;
  }
  // This is reached with an empty text when, for example, the call failed after reporting nothing
  // or only warnings.
  if (message.empty()) message = fallback;
  py::object error = py::reinterpret_borrow<py::object>(diagnosticErrorClass())(message);
  // The records are moved only now, after the loop above has read them. They include the warnings
  // that the text leaves out.
  error.attr("diagnostics") = py::cast(std::move(records));
  PyErr_SetObject(diagnosticErrorClass(), error.ptr());
  // The exception object picks up the Python error that is currently set, so PyErr_SetObject has
  // to come first.
  throw py::error_already_set();
}

void throwInvalidated(const char *what) {
  PyErr_SetString(invalidatedErrorClass(), (std::string("this ") + what + " was erased").c_str());
  throw py::error_already_set();
}

//===-- Context --------------------------------------------------------------===//

PyContext::PyContext(std::optional<unsigned> threads) : context(std::make_unique<OMTAContext>()) {
  context->getOrLoadDialect<BuiltinDialect>();
  context->getOrLoadDialect<VORN::VORNDialect>();
  context->getOrLoadDialect<tazu::TazuDialect>();
  if (threads) context->setThreadCount(*threads);
  // Every diagnostic comes here, never to standard error: the call that
  // caused it turns it into an exception or keeps it in `ctx.diagnostics`.
  handler = context->getDiagEngine().registerHandler([this](Diagnostic &diag) {
    // The handler takes this separate mutex and not the context's: it may run on a pool thread
    // while the calling thread holds the context's lock and waits for the pool, and would then
    // block for ever.
    std::lock_guard<std::mutex> guard(diagnosticsMutex);
    reported.push_back(recordDiagnostic(diag));
    return success();
  });
}

// The handler captures `this`. Members are destroyed in reverse order, the context last, so a
// diagnostic reported while it goes down would otherwise be written to a vector and a mutex that
// no longer exist.
PyContext::~PyContext() { context->getDiagEngine().eraseHandler(handler); }

// Taking empties the list, so each diagnostic ends up in one place: an exception or the kept list.
std::vector<DiagnosticRecord> PyContext::takeDiagnostics() {
  std::lock_guard<std::mutex> guard(diagnosticsMutex);
  return std::exchange(reported, {});
}

ContextLock::ContextLock(PyContext &context) : lock(context.getMutex(), std::defer_lock) {
  // A thread that already holds the lock normally gets through here, so nested scopes keep the GIL
  // throughout.
  if (lock.try_lock()) return;
  if (PyGILState_Check()) {
    // The holder may be a printer that needs the GIL to grow its text; waiting here with the GIL
    // held would block both threads. The GIL is taken back at the end of this block, with the
    // mutex already held.
    py::gil_scoped_release release;
    lock.lock();
  } else {
    lock.lock();
  }
}

// The lock is a member and so is held before the body runs. Moving leftovers away first keeps them
// out of the exception this call may raise.
CallScope::CallScope(PyContext &context) : context(context), lock(context) {
  // What was reported outside any call (an object freed, say) is kept.
  for (DiagnosticRecord &record : context.takeDiagnostics()) context.getKept().push_back(std::move(record));
}

// A scope that ends without check() loses nothing: its diagnostics stay in `reported` until the
// next scope moves them to the kept list.
CallScope::~CallScope() = default;

void CallScope::check(LogicalResult result, const char *fallback) {
  std::vector<DiagnosticRecord> records = context.takeDiagnostics();
  if (failed(result)) throwDiagnosticError(std::move(records), fallback);
  for (DiagnosticRecord &record : records) context.getKept().push_back(std::move(record));
}

//===-- Module owner ---------------------------------------------------------===//

PyModuleOwner::PyModuleOwner(ContextRef context, OwningOpRef<ModuleOp> module)
    : context(std::move(context)), module(std::move(module)) {}

PyModuleOwner::~PyModuleOwner() {
  // The IR goes under the context's lock: another thread may be using the
  // context, and destroying operations reports to it when a use is left.
  ContextLock guard(*context);
  // The reset is explicit because the member's own destruction would come after `guard` has
  // released the lock.
  module.reset();
}

// The first object gets 1, the next 2, and asking again for the first gives 1 again. Serials are
// not reused, and 0 is never handed out, which forgetAll() relies on.
uint64_t PyModuleOwner::track(const void *object) {
  auto [it, inserted] = serials.try_emplace(object, nextSerial);
  if (inserted) ++nextSerial;
  return it->second;
}

// The pointer is compared and not dereferenced, so it may dangle. If a handle holds serial 4 and
// its address now belongs to an object tracked as 9, the answer is false.
bool PyModuleOwner::isLive(const void *object, uint64_t serial) const {
  auto it = serials.find(object);
  return it != serials.end() && it->second == serial;
}

// This walks the regions of `root`, so it must run while the IR is still intact. The explicit
// stack keeps deep nesting from using up the call stack; objects that were never tracked are
// simply not found.
void PyModuleOwner::forget(Operation *root) {
  std::vector<Operation *> pending{root};
  while (!pending.empty()) {
    Operation *op = pending.back();
    pending.pop_back();
    serials.erase(op);
    for (Region &region : op->getRegions())
      for (const std::unique_ptr<Block> &block : region) {
        serials.erase(block.get());
        for (Operation &nested : *block) pending.push_back(&nested);
      }
  }
}

void PyModuleOwner::forgetAll() {
  Operation *root = module->getOperation();
  auto it = serials.find(root);
  // 0 means that no handle was ever made, so nothing is put back for it below.
  uint64_t rootSerial = it == serials.end() ? 0 : it->second;
  Block *body = module->getBody();
  auto bodyIt = serials.find(body);
  uint64_t bodySerial = bodyIt == serials.end() ? 0 : bodyIt->second;
  serials.clear();
  // The module and its body are never erased by a pass: their handles stay.
  if (rootSerial) serials.emplace(root, rootSerial);
  if (bodySerial) serials.emplace(body, bodySerial);
}

//===-- Bindings -------------------------------------------------------------===//

void bindContextAndDiagnostics(py::module_ &m) {
  m.attr("DiagnosticError") = py::handle(diagnosticErrorClass());
  m.attr("InvalidatedError") = py::handle(invalidatedErrorClass());

  py::class_<DiagnosticRecord>(m, "Diagnostic", "One diagnostic: severity, message, place and notes.")
      .def_readonly("severity", &DiagnosticRecord::severity)
      .def_readonly("message", &DiagnosticRecord::message)
      .def_readonly("file", &DiagnosticRecord::file)
      .def_readonly("line", &DiagnosticRecord::line)
      .def_readonly("column", &DiagnosticRecord::column)
      .def_readonly("notes", &DiagnosticRecord::notes)
      .def("__repr__", [](const DiagnosticRecord &record) {
        std::string place = record.file ? *record.file + ":" + std::to_string(*record.line) + ":" +
                                              std::to_string(*record.column) + ": "
                                        : "";
        return "<tazu.Diagnostic " + place + record.severity + ": " + record.message + ">";
      });

  py::class_<PyContext, ContextRef>(m, "Context", "A context with the builtin, vorn and tazu dialects loaded.")
      .def(py::init([](std::optional<unsigned> threads) { return std::make_shared<PyContext>(threads); }),
           py::kw_only(), py::arg("threads") = py::none())
      .def_property_readonly("threads",
                             [](PyContext &self) {
                               CallScope scope(self);
                               return self.get()->getThreadCount();
                             })
      .def_property_readonly("diagnostics",
                             [](PyContext &self) {
                               CallScope scope(self);
                               // The list is returned by value: Python gets a snapshot taken under
                               // the lock, which later calls do not alter.
                               return self.getKept();
                             })
      .def(
          "clear_diagnostics",
          [](PyContext &self) {
            // Opening the scope first moves stray reports into the kept list, so they are cleared
            // as well.
            CallScope scope(self);
            self.getKept().clear();
          },
          "Forgets the warnings and remarks kept so far.");
}

} // namespace tazu_python
