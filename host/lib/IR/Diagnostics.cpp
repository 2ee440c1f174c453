// SPDX-License-Identifier: Apache-2.0
#include "omta/IR/Diagnostics.h"

#include "omta/IR/OMTAContext.h"
#include "omta/IR/OperationSupport.h"
#include "vorn/raw_ostream.h"

namespace omta {

vorn::StringRef getSeverityName(DiagnosticSeverity severity) {
  switch (severity) {
  case DiagnosticSeverity::Note: return "note";
  case DiagnosticSeverity::Warning: return "warning";
  case DiagnosticSeverity::Error: return "error";
  case DiagnosticSeverity::Remark: return "remark";
  }
  // Reached only for a value outside the enumerators; the switch has no default case.
  return "error";
}

Diagnostic &Diagnostic::operator<<(Attribute attr) {
  // Appends straight to the message, with the printed value bounded by kMaxValueText so that a
  // huge attribute cannot swamp the diagnostic.
  vorn::raw_string_ostream os(message);
  attr.printAtMost(os, kMaxValueText);
  return *this;
}
Diagnostic &Diagnostic::operator<<(Type type) {
  vorn::raw_string_ostream os(message);
  type.printAtMost(os, kMaxValueText);
  return *this;
}
Diagnostic &Diagnostic::operator<<(const OperationName &name) { return *this << name.getStringRef(); }

Diagnostic &Diagnostic::attachNote(std::optional<Location> noteLoc) {
  // A note without its own location takes its parent's. Notes are held by pointer, so the returned
  // reference survives later additions to the vector.
  notes.push_back(std::make_unique<Diagnostic>(noteLoc.value_or(loc), DiagnosticSeverity::Note));
  return *notes.back();
}

DiagnosticEngine::HandlerID DiagnosticEngine::registerHandler(HandlerTy handler) {
  // Ids come from a counter that erasing does not turn back, so a stale id cannot match a newer
  // handler.
  HandlerID id = nextID++;
  handlers.emplace_back(id, std::move(handler));
  return id;
}

void DiagnosticEngine::eraseHandler(HandlerID id) {
  for (auto it = handlers.begin(); it != handlers.end(); ++it)
    if (it->first == id) {
      handlers.erase(it);
      // Returning at once matters, since the erase invalidates the iterator. An unknown id falls
      // through the loop and changes nothing.
      return;
    }
}

static void printPlain(const Diagnostic &diag, vorn::raw_ostream &os) {
  diag.getLocation().print(os);
  os << ": " << getSeverityName(diag.getSeverity()) << ": " << diag.str() << "\n";
  for (const auto &note : diag.getNotes()) printPlain(*note, os);
}

// Offers a diagnostic to error counters, then to this thread's capture, then to the handlers, and
// falls back to standard error.
void DiagnosticEngine::emit(Diagnostic &&diag) {
  // The atomic count spares the mutex when no ErrorCount is alive. Counting precedes capturing, so
  // captured errors are counted too, and every counter of this thread goes up, nested ones
  // included.
  if (diag.getSeverity() == DiagnosticSeverity::Error && errorCountCount.load(std::memory_order_acquire) != 0) {
    std::thread::id self = std::this_thread::get_id();
    std::lock_guard<std::mutex> lock(captureMutex);
    for (auto &[thread, count] : errorCounts)
      if (thread == self) ++*count;
  }
  if (captureCount.load(std::memory_order_acquire) != 0)
    if (std::vector<Diagnostic> *capture = findCapture()) {
      // The push needs no lock because findCapture returns only a buffer registered by this very
      // thread. Handlers do not see the diagnostic at this point.
      capture->push_back(std::move(diag));
      return;
    }
  // The newest handler is asked first; one that returns failure passes the diagnostic on to the
  // next older one.
  for (auto it = handlers.rbegin(); it != handlers.rend(); ++it)
    if (succeeded(it->second(diag))) return;
  // Standard error is shared by every thread (and context): the diagnostic
  // and its notes go out in one write, so that they stay together.
  std::string text;
  vorn::raw_string_ostream os(text);
  printPlain(diag, os);
  vorn::errs() << text;
}

std::vector<Diagnostic> *DiagnosticEngine::findCapture() {
  std::thread::id self = std::this_thread::get_id();
  std::lock_guard<std::mutex> lock(captureMutex);
  // Searching backwards makes the innermost capture of a thread win when captures nest.
  for (auto it = captures.rbegin(); it != captures.rend(); ++it)
    if (it->first == self) return it->second;
  return nullptr;
}

DiagnosticEngine::Capture::Capture(DiagnosticEngine &engine, std::vector<Diagnostic> &into) : engine(engine) {
  std::lock_guard<std::mutex> lock(engine.captureMutex);
  // Stores the address of the caller's vector, which must therefore outlive the capture.
  engine.captures.emplace_back(std::this_thread::get_id(), &into);
  engine.captureCount.fetch_add(1, std::memory_order_release);
}

// Finds its entry by thread id, so a capture must be destroyed on the thread that created it, in
// reverse order when nested.
DiagnosticEngine::Capture::~Capture() {
  std::thread::id self = std::this_thread::get_id();
  std::lock_guard<std::mutex> lock(engine.captureMutex);
  for (auto it = engine.captures.rbegin(); it != engine.captures.rend(); ++it)
    if (it->first == self) {
      // The base() of a reverse iterator points one past its element, so stepping on by one first
      // yields the forward iterator to the element itself.
      engine.captures.erase(std::next(it).base());
      break;
    }
  engine.captureCount.fetch_sub(1, std::memory_order_release);
}

DiagnosticEngine::ErrorCount::ErrorCount(DiagnosticEngine &engine) : engine(engine) {
  std::lock_guard<std::mutex> lock(engine.captureMutex);
  engine.errorCounts.emplace_back(std::this_thread::get_id(), &count);
  engine.errorCountCount.fetch_add(1, std::memory_order_release);
}

DiagnosticEngine::ErrorCount::~ErrorCount() {
  std::lock_guard<std::mutex> lock(engine.captureMutex);
  // Matches by the address of `count`, which is unique even when one thread has several counters;
  // the object must stay in place while registered.
  for (auto it = engine.errorCounts.begin(); it != engine.errorCounts.end(); ++it)
    if (it->second == &count) {
      engine.errorCounts.erase(it);
      break;
    }
  engine.errorCountCount.fetch_sub(1, std::memory_order_release);
}

void parallelForInOrder(OMTAContext *context, size_t count, vorn::function_ref<void(size_t)> body) {
  vorn::ThreadPool &pool = context->getThreadPool();
  if (pool.getConcurrency() == 1 || count < 2) {
    for (size_t i = 0; i < count; ++i) body(i);
    return;
  }
  DiagnosticEngine &engine = context->getDiagEngine();
  // One buffer per index, sized up front, lets the workers write without sharing a vector.
  std::vector<std::vector<Diagnostic>> reported(count);
  pool.parallelFor(count, [&](size_t i) {
    // Created inside the task because captures are keyed by the thread that runs it.
    DiagnosticEngine::Capture capture(engine, reported[i]);
    body(i);
  });
  // Replayed on the calling thread in index order: if body 2 reports before body 0, the output
  // still shows body 0 first.
  for (std::vector<Diagnostic> &diagnostics : reported)
    for (Diagnostic &diag : diagnostics) engine.emit(std::move(diag));
}

InFlightDiagnostic &InFlightDiagnostic::operator=(InFlightDiagnostic &&other) {
  if (this != &other) {
    // The diagnostic already held is emitted first; otherwise the assignment would lose it.
    report();
    owner = other.owner;
    diag = std::move(other.diag);
    other.owner = nullptr;
    // A moved-from optional still counts as engaged, so it has to be reset explicitly.
    other.diag.reset();
  }
  return *this;
}

void InFlightDiagnostic::report() {
  if (diag && owner) owner->emit(std::move(*diag));
  // Clearing both members makes a second call do nothing, so each diagnostic goes out once.
  diag.reset();
  owner = nullptr;
}

static InFlightDiagnostic emitDiag(Location loc, DiagnosticSeverity severity, const vorn::Twine &message) {
  DiagnosticEngine &engine = loc.getContext()->getDiagEngine();
  InFlightDiagnostic diag(&engine, Diagnostic(loc, severity));
  if (!message.isTriviallyEmpty()) diag << message;
  return diag;
}

InFlightDiagnostic emitError(Location loc) { return emitDiag(loc, DiagnosticSeverity::Error, {}); }
InFlightDiagnostic emitError(Location loc, const vorn::Twine &message) {
  return emitDiag(loc, DiagnosticSeverity::Error, message);
}
InFlightDiagnostic emitWarning(Location loc, const vorn::Twine &message) {
  return emitDiag(loc, DiagnosticSeverity::Warning, message);
}
InFlightDiagnostic emitRemark(Location loc, const vorn::Twine &message) {
  return emitDiag(loc, DiagnosticSeverity::Remark, message);
}

ScopedDiagnosticHandler::ScopedDiagnosticHandler(OMTAContext *context, DiagnosticEngine::HandlerTy handler)
    : context(context), id(context->getDiagEngine().registerHandler(std::move(handler))) {}
ScopedDiagnosticHandler::~ScopedDiagnosticHandler() { context->getDiagEngine().eraseHandler(id); }

DiagnosticCollector::DiagnosticCollector(OMTAContext *context)
    : handler(context, [this](Diagnostic &diag) {
        // Notes are flattened into entries right after their parent. Returning success keeps the
        // diagnostic from older handlers and standard error. The lambda holds `this`, so the
        // collector must stay at its address.
        entries.push_back({diag.getSeverity(), diag.getLocation(), diag.str()});
        for (const auto &note : diag.getNotes())
          entries.push_back({note->getSeverity(), note->getLocation(), note->str()});
        return success();
      }) {}

std::vector<std::string> DiagnosticCollector::getMessages() const {
  std::vector<std::string> messages;
  for (const Entry &e : entries) messages.push_back(e.message);
  return messages;
}

[[noreturn]] void report_fatal_error(const vorn::Twine &message) { vorn::report_fatal_error(message.str().c_str()); }

} // namespace omta
