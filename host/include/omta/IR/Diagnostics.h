// SPDX-License-Identifier: Apache-2.0
// Diagnostics: a message with a severity and a location, notes attached, and
// an engine that hands each reported diagnostic to the newest handler that
// takes it (or prints it when none does).
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "omta/IR/Location.h"
#include "vorn/FunctionRef.h"
#include "vorn/LogicalResult.h"
#include "vorn/Twine.h"

namespace omta {

using vorn::failed;
using vorn::failure;
using vorn::FailureOr;
using vorn::LogicalResult;
using vorn::OptionalParseResult;
using vorn::ParseResult;
using vorn::succeeded;
using vorn::success;

class OperationName;
class Value;

// Prints "fatal error: <message>" to standard error and exits with status 1.
[[noreturn]] void report_fatal_error(const vorn::Twine &message);

enum class DiagnosticSeverity { Note, Warning, Error, Remark };

vorn::StringRef getSeverityName(DiagnosticSeverity severity);

class Diagnostic {
public:
  Diagnostic(Location loc, DiagnosticSeverity severity) : loc(loc), severity(severity) {}
  Diagnostic(Diagnostic &&) = default;
  Diagnostic &operator=(Diagnostic &&) = default;

  Location getLocation() const { return loc; }
  DiagnosticSeverity getSeverity() const { return severity; }
  const std::string &str() const { return message; }

  Diagnostic &operator<<(vorn::StringRef text) {
    message.append(text.data(), text.size());
    return *this;
  }
  Diagnostic &operator<<(const char *text) { return *this << vorn::StringRef(text); }
  Diagnostic &operator<<(const std::string &text) { return *this << vorn::StringRef(text); }
  Diagnostic &operator<<(const vorn::Twine &text) { return *this << vorn::StringRef(text.str()); }
  Diagnostic &operator<<(char c) {
    message.push_back(c);
    return *this;
  }
  Diagnostic &operator<<(int v) { return *this << std::to_string(v); }
  Diagnostic &operator<<(long v) { return *this << std::to_string(v); }
  Diagnostic &operator<<(long long v) { return *this << std::to_string(v); }
  Diagnostic &operator<<(unsigned v) { return *this << std::to_string(v); }
  Diagnostic &operator<<(unsigned long v) { return *this << std::to_string(v); }
  Diagnostic &operator<<(unsigned long long v) { return *this << std::to_string(v); }
  // A type or attribute in a message is cut after this many bytes of text
  // (ending in "..."), however many times over it shares its parts.
  static constexpr size_t kMaxValueText = size_t(64) << 10;
  Diagnostic &operator<<(Attribute attr);
  Diagnostic &operator<<(Type type);
  Diagnostic &operator<<(const OperationName &name);

  Diagnostic &attachNote(std::optional<Location> noteLoc = std::nullopt);
  const std::vector<std::unique_ptr<Diagnostic>> &getNotes() const { return notes; }

private:
  Location loc;
  DiagnosticSeverity severity;
  std::string message;
  std::vector<std::unique_ptr<Diagnostic>> notes;
};

class DiagnosticEngine {
public:
  // A handler returns success when it took the diagnostic.
  using HandlerTy = std::function<LogicalResult(Diagnostic &)>;
  using HandlerID = uint64_t;

  HandlerID registerHandler(HandlerTy handler);
  void eraseHandler(HandlerID id);
  // May be called from any thread while the handlers stay as they are; the
  // handlers are called on the emitting thread (a parallel phase captures its
  // diagnostics and emits them from the calling thread when it is done).
  void emit(Diagnostic &&diag);

  // While a capture lives, what its thread reports is appended to `into`
  // instead of being handled; captures on one thread nest.
  class Capture {
  public:
    Capture(DiagnosticEngine &engine, std::vector<Diagnostic> &into);
    ~Capture();
    Capture(const Capture &) = delete;
    Capture &operator=(const Capture &) = delete;

  private:
    DiagnosticEngine &engine;
  };

  // While an error count lives, it counts the errors its thread reports
  // (captured or not), without changing where they go; counts nest.
  class ErrorCount {
  public:
    explicit ErrorCount(DiagnosticEngine &engine);
    ~ErrorCount();
    ErrorCount(const ErrorCount &) = delete;
    ErrorCount &operator=(const ErrorCount &) = delete;
    size_t get() const { return count; }

  private:
    DiagnosticEngine &engine;
    size_t count = 0;
  };

private:
  // The capture list of the calling thread, or null.
  std::vector<Diagnostic> *findCapture();

  std::vector<std::pair<HandlerID, HandlerTy>> handlers;
  HandlerID nextID = 1;
  std::mutex captureMutex;
  std::atomic<size_t> captureCount{0}; // lets emit() skip the lock when nothing is captured
  std::vector<std::pair<std::thread::id, std::vector<Diagnostic> *>> captures;
  std::atomic<size_t> errorCountCount{0}; // lets emit() skip the lock when no error is counted
  std::vector<std::pair<std::thread::id, size_t *>> errorCounts;
};

// Calls body(i) for every i in [0, count) on the context's thread pool. What
// the calls report is handled when all of them have returned, in the order of
// their indices, so that the diagnostics read exactly as if the calls had run
// one after the other on the calling thread.
void parallelForInOrder(OMTAContext *context, size_t count, vorn::function_ref<void(size_t)> body);

// A diagnostic being composed; reported when it goes out of scope or on
// report(). Converts to a failed result so that `return emitError(...) << x;`
// reads naturally; as a statement of its own (`op->emitError("...");`) it is
// reported all the same, so it is not [[nodiscard]].
class InFlightDiagnostic {
public:
  InFlightDiagnostic() = default;
  InFlightDiagnostic(DiagnosticEngine *owner, Diagnostic &&diag) : owner(owner), diag(std::move(diag)) {}
  InFlightDiagnostic(InFlightDiagnostic &&other) : owner(other.owner), diag(std::move(other.diag)) {
    other.owner = nullptr;
    other.diag.reset();
  }
  InFlightDiagnostic &operator=(InFlightDiagnostic &&other);
  ~InFlightDiagnostic() { report(); }

  template <typename T> InFlightDiagnostic &operator<<(const T &value) & {
    if (diag) *diag << value;
    return *this;
  }
  template <typename T> InFlightDiagnostic &&operator<<(const T &value) && {
    if (diag) *diag << value;
    return std::move(*this);
  }

  // A note needs a diagnostic to hang on: asking an abandoned or reported one
  // is a fatal error rather than undefined behaviour.
  Diagnostic &attachNote(std::optional<Location> noteLoc = std::nullopt) {
    if (!diag) report_fatal_error("attachNote on a diagnostic that was already reported or abandoned");
    return diag->attachNote(noteLoc);
  }
  bool isActive() const { return diag.has_value(); }
  Diagnostic *getUnderlyingDiagnostic() { return diag ? &*diag : nullptr; }
  void report();
  void abandon() { diag.reset(); }

  operator LogicalResult() const { return failure(); }
  operator ParseResult() const { return ParseResult(failure()); }
  template <typename T> operator FailureOr<T>() const { return failure(); }

private:
  DiagnosticEngine *owner = nullptr;
  std::optional<Diagnostic> diag;
};

InFlightDiagnostic emitError(Location loc);
InFlightDiagnostic emitError(Location loc, const vorn::Twine &message);
InFlightDiagnostic emitWarning(Location loc, const vorn::Twine &message = {});
InFlightDiagnostic emitRemark(Location loc, const vorn::Twine &message = {});

// Installs a handler for its lifetime.
class ScopedDiagnosticHandler {
public:
  ScopedDiagnosticHandler(OMTAContext *context, DiagnosticEngine::HandlerTy handler);
  ~ScopedDiagnosticHandler();
  ScopedDiagnosticHandler(const ScopedDiagnosticHandler &) = delete;
  ScopedDiagnosticHandler &operator=(const ScopedDiagnosticHandler &) = delete;

private:
  OMTAContext *context;
  DiagnosticEngine::HandlerID id;
};

// Collects every diagnostic reported while it lives (for tests and tools).
class DiagnosticCollector {
public:
  explicit DiagnosticCollector(OMTAContext *context);
  struct Entry {
    DiagnosticSeverity severity;
    Location loc;
    std::string message;
  };
  const std::vector<Entry> &getDiagnostics() const { return entries; }
  // The messages alone, notes included, in the order they were reported.
  std::vector<std::string> getMessages() const;

private:
  std::vector<Entry> entries;
  ScopedDiagnosticHandler handler;
};

} // namespace omta
