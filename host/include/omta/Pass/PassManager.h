// SPDX-License-Identifier: Apache-2.0
// Pass managers: a pipeline of passes anchored on one kind of operation, with
// nested pipelines for the operations inside it, written and read as text:
//   builtin.module(cse, builtin.func(canonicalize, cse{opt=value}))
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "omta/Pass/Pass.h"
#include "vorn/FunctionRef.h"

namespace vorn {
class raw_ostream;
} // namespace vorn

namespace omta {

class PassExtensions;
class PassRegistry;
class SideEffectTable;

// A pipeline anchored on the operations named `anchor`. A nested pipeline
// runs on each operation of its own anchor found directly in the regions of
// this one's.
class OpPassManager {
public:
  explicit OpPassManager(vorn::StringRef anchor);
  OpPassManager(OpPassManager &&) noexcept;
  OpPassManager &operator=(OpPassManager &&) noexcept;
  ~OpPassManager();

  vorn::StringRef getAnchor() const { return anchor; }

  // Adds `pass` at the end. Fails, saying why in `error`, when the pass is
  // anchored on another kind of operation.
  LogicalResult addPass(std::unique_ptr<Pass> pass, std::string &error);
  // Adds `pass`; a pass anchored on another operation is a fatal misuse.
  void addPass(std::unique_ptr<Pass> pass);
  // A new nested pipeline at the end, for the operations named `opName`.
  OpPassManager &nest(vorn::StringRef opName);

  // Moves the passes of `other` (same anchor) to the end of this pipeline.
  void append(OpPassManager &&other);

  bool empty() const { return elements.empty(); }
  // Calls `fn` with each pass (and a null pipeline) or nested pipeline (and
  // a null pass), in order.
  void forEachElement(vorn::function_ref<void(const Pass *pass, const OpPassManager *nested)> fn) const;
  // The pipeline as text, anchor included; parsePassPipeline reads it back.
  std::string getPipelineText() const;

private:
  friend class detail::PassExecutor;
  // A pass, or a nested pipeline: exactly one of the two is set.
  struct Element {
    std::unique_ptr<Pass> pass;
    std::unique_ptr<OpPassManager> nested;
  };
  std::string anchor;
  std::vector<Element> elements;
};

// What a run measured of one pass or nested pipeline, in pipeline order;
// `depth` is its nesting level. For passes run on several operations the
// time is summed over them.
struct PassTiming {
  std::string name;
  unsigned depth;
  std::chrono::steady_clock::duration elapsed;
};

// Which passes the IR is printed before and after, and where to.
struct IRPrinting {
  std::function<bool(const Pass &)> before;
  std::function<bool(const Pass &)> after;
  // Standard error when null.
  vorn::raw_ostream *os = nullptr;
};

// A top-level pipeline with its run-time settings.
class PassManager : public OpPassManager {
public:
  explicit PassManager(OMTAContext *context, vorn::StringRef anchor = "builtin.module");
  ~PassManager();

  // What the passes reach through Pass::getSideEffects and getExtensions:
  // the contributions of the libraries registered with a PassRegistry
  // (`registry.shareExtensions()`). Without it the passes know the host's
  // own operations only. Set before the first initialize.
  void setExtensions(std::shared_ptr<const PassExtensions> extensions);
  // What the passes reach, built at the first initialize.
  const SideEffectTable *getSideEffects() const { return sideEffects.get(); }

  // Verifies the operation after each pass (on by default); a pass that
  // leaves invalid IR fails the run.
  void enableVerifier(bool enable = true) { verifyEach = enable; }
  void enableTiming(bool enable = true) { timing = enable; }
  // Prints the operation a pass runs on before it (when `before` says so)
  // and after it succeeds (when `after` does), each headed by
  // "// -----// IR Dump Before PASS (OPERATION) //----- //". Nested
  // pipelines then run on one thread, so that the dumps come in order.
  void enableIRPrinting(IRPrinting config) { printing = std::move(config); }

  OMTAContext *getContext() const { return context; }

  // Initializes each pass not yet initialized in the context (each pass
  // instance once per context): what run() does first, and what a tool
  // calls to check a pipeline's options before it does any work.
  [[nodiscard]] LogicalResult initialize();

  // Initializes what is not yet initialized, then runs the
  // pipeline on `op`, which must be of the anchor's kind and in the context.
  // Fails when a pass fails, when the IR does not verify after a pass, or
  // when a pass cannot be initialized.
  [[nodiscard]] LogicalResult run(Operation *op);

  // After a run with timing enabled.
  const std::vector<PassTiming> &getTimings() const { return timings; }
  // Writes each pass's statistics, in pipeline order.
  void printStatistics(vorn::raw_ostream &os) const;

private:
  OMTAContext *context;
  std::shared_ptr<const PassExtensions> extensions;
  std::unique_ptr<SideEffectTable> sideEffects;
  bool verifyEach = true;
  bool timing = false;
  std::optional<IRPrinting> printing;
  std::vector<PassTiming> timings;
};

// Reads a textual pipeline into `pm`, whose anchor the text must start with
// ("builtin.module(...)"). Passes are made by `registry`. On failure `error`
// names what is wrong and `pm` is left as it was.
[[nodiscard]] LogicalResult parsePassPipeline(vorn::StringRef text, OpPassManager &pm, const PassRegistry &registry,
                                              std::string &error);
// Reads a comma-separated list of passes (and nested pipelines) without the
// anchor, added at the end of `pm`.
[[nodiscard]] LogicalResult parsePassList(vorn::StringRef text, OpPassManager &pm, const PassRegistry &registry,
                                          std::string &error);

} // namespace omta
