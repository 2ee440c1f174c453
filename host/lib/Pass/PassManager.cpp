// SPDX-License-Identifier: Apache-2.0
#include "omta/Pass/PassManager.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>

#include "PipelineText.h"
#include "omta/IR/Diagnostics.h"
#include "omta/IR/Location.h"
#include "omta/IR/Verifier.h"
#include "omta/Pass/PassRegistry.h"
#include "omta/Pass/SideEffects.h"
#include "vorn/EditDistance.h"
#include "vorn/raw_ostream.h"

namespace omta {

// Builds pass pipelines, from calls or from text, and runs them on an operation. A pipeline is a
// list of elements, each either a pass or a nested pipeline with its own anchor, the operation
// name it runs on. PassManager::run checks the operation, initializes the passes and hands over to
// PassExecutor, which walks the elements in order and recurses into nested pipelines, on several
// threads where the operations are independent. Worker threads use copies of the pipeline, whose
// statistics are added back to the original, while timings go to slots shared by both.
OpPassManager::OpPassManager(vorn::StringRef anchor) : anchor(anchor.str()) {}
OpPassManager::OpPassManager(OpPassManager &&) noexcept = default;
OpPassManager &OpPassManager::operator=(OpPassManager &&) noexcept = default;
OpPassManager::~OpPassManager() = default;

LogicalResult OpPassManager::addPass(std::unique_ptr<Pass> pass, std::string &error) {
  if (!pass) report_fatal_error("OpPassManager::addPass: the pass is null");
  // A pass without an operation name is accepted on any anchor. One that names an operation must
  // match the anchor exactly, and a refused pass is destroyed on return, since this method owns
  // it.
  if (const std::optional<std::string> &opName = pass->getOpName(); opName && *opName != anchor) {
    error = "pass '" + pass->getArgument().str() + "' runs on '" + *opName + "' operations and cannot run on '" +
            anchor + "'";
    return failure();
  }
  elements.push_back({std::move(pass), nullptr});
  return success();
}

// For pipelines built in code, where an anchor mismatch ends the program; the overload with
// `error` lets the caller report it.
void OpPassManager::addPass(std::unique_ptr<Pass> pass) {
  std::string error;
  if (failed(addPass(std::move(pass), error))) vorn::report_fatal_error(error.c_str());
}

OpPassManager &OpPassManager::nest(vorn::StringRef opName) {
  // Each call adds a new element, even for a name already nested, so two such pipelines run one
  // after the other. The nested manager lives on the heap, which keeps the returned reference
  // valid as `elements` grows.
  elements.push_back({nullptr, std::make_unique<OpPassManager>(opName)});
  return *elements.back().nested;
}

void OpPassManager::forEachElement(vorn::function_ref<void(const Pass *pass, const OpPassManager *nested)> fn) const {
  for (const Element &element : elements) fn(element.pass.get(), element.nested.get());
}

void OpPassManager::append(OpPassManager &&other) {
  if (other.anchor != anchor)
    report_fatal_error("OpPassManager::append: a pipeline on '" + other.anchor + "' cannot be appended to one on '" +
                       anchor + "'");
  for (Element &element : other.elements) elements.push_back(std::move(element));
  // Moving the elements leaves empty shells with neither pass nor pipeline in `other`; clearing
  // drops them, so that `other` is an empty pipeline again.
  other.elements.clear();
}

// Produces the form parsePassPipeline reads: an anchor m with pass a, pass b with option x at 1
// and a pipeline on f holding c gives "m(a,b{x=1},f(c))".
std::string OpPassManager::getPipelineText() const {
  std::string text = anchor + "(";
  for (size_t i = 0; i < elements.size(); ++i) {
    if (i) text += ",";
    const Element &element = elements[i];
    if (element.nested) text += element.nested->getPipelineText();
    else text += element.pass->getArgument().str() + element.pass->printOptions();
  }
  return text + ")";
}

//===----------------------------------------------------------------------===//
// Running
//===----------------------------------------------------------------------===//

namespace detail {

// Guards the operations passes are about to run on against being erased
// for as long as it lives: a pass may change what its operation holds, not
// the operation itself nor the other operations its pipeline runs on.
// Set and cleared on the calling thread, before and after any worker runs.
class EraseGuard {
public:
  explicit EraseGuard(vorn::ArrayRef<Operation *> ops) : ops(ops) {
    for (Operation *op : ops) op->setEraseGuard(Operation::EraseGuard::PassTarget);
  }
  ~EraseGuard() {
    for (Operation *op : ops) op->setEraseGuard(Operation::EraseGuard::None);
  }
  EraseGuard(const EraseGuard &) = delete;
  EraseGuard &operator=(const EraseGuard &) = delete;

private:
  // Only a view: the array of pointers must outlive the guard, because the destructor walks it
  // again.
  vorn::ArrayRef<Operation *> ops;
};

// Runs pipelines: initialization, the passes in order, the nested pipelines
// on each operation of their anchor, verification and timing.
class PassExecutor {
public:
  PassExecutor(bool verifyEach, bool timing, const IRPrinting *printing)
      : verifyEach(verifyEach), timing(timing), printing(printing) {}

  // Can be repeated before every run: a pass is initialized once per context. When one fails,
  // those before it stay marked as done, and the next attempt resumes with the failed one.
  static LogicalResult initialize(OpPassManager &pm, OMTAContext *context, const SideEffectTable &sideEffects,
                                  const PassExtensions &extensions) {
    for (OpPassManager::Element &element : pm.elements) {
      if (element.nested) {
        if (failed(initializeNested(*element.nested, context, sideEffects, extensions))) return failure();
        continue;
      }
      Pass &pass = *element.pass;
      pass.context = context;
      if (pass.initializedIn == context) continue;
      pass.sideEffects = &sideEffects;
      pass.extensions = &extensions;
      if (failed(pass.initialize(context))) return failure();
      // Recorded only after success, so that a pass whose initialization failed is not skipped the
      // next time. Copies of the pass inherit the mark.
      pass.initializedIn = context;
    }
    return success();
  }

  // A nested pipeline runs on the operations its anchor names; one that
  // names none would silently never run. Operations of a dialect that is not
  // loaded may still be in the IR, unregistered, where the context allows it.
  static LogicalResult initializeNested(OpPassManager &nested, OMTAContext *context, const SideEffectTable &sideEffects,
                                        const PassExtensions &extensions) {
    vorn::StringRef anchor = nested.getAnchor();
    size_t dot = anchor.find('.');
    // For "x.f" the dialect is "x". An anchor without a dot has no dialect to be missing, so it
    // must be a registered operation.
    bool unregisteredDialect = dot != vorn::StringRef::npos && !context->getLoadedDialect(anchor.substr(0, dot));
    if (RegisteredOperationName::lookup(anchor, context) ||
        (unregisteredDialect && context->allowsUnregisteredDialects()))
      return initialize(nested, context, sideEffects, extensions);
    InFlightDiagnostic diag = emitError(UnknownLoc::get(context))
                              << "the nested pass pipeline '" << anchor << "' names no registered operation";
    if (std::optional<vorn::StringRef> nearest = vorn::findNearestName(anchor, context->getRegisteredOperationNames()))
      diag << "; did you mean '" << *nearest << "'?";
    return diag;
  }

  // Gives each pass and nested pipeline a timing slot, in pipeline order.
  void layOutTimings(const OpPassManager &pm, unsigned depth, std::vector<PassTiming> &timings) {
    for (const OpPassManager::Element &element : pm.elements) {
      // The heap address of the pass or nested pipeline serves as the key, since it stays the same
      // when the vector holding the element moves.
      const void *key = element.nested ? static_cast<const void *>(element.nested.get()) : element.pass.get();
      // The slot is the index the next line fills. For m(a,f(b),c) the slots are a 0, f 1, b 2 and
      // c 3, with b at depth 1; the outermost pipeline has none.
      slots.emplace(key, timings.size());
      timings.push_back({element.nested ? element.nested->anchor : element.pass->getArgument().str(), depth, {}});
      if (element.nested) layOutTimings(*element.nested, depth + 1, timings);
    }
    // Atomics cannot be moved, so the vector is replaced rather than grown. Recursive calls do
    // this too, but the outermost call comes last and sets the final size.
    nanoseconds = std::vector<std::atomic<int64_t>>(timings.size());
  }

  void collectTimings(std::vector<PassTiming> &timings) const {
    // Relaxed loads are enough, as this is called after run has returned and the workers have
    // finished adding.
    for (size_t i = 0; i < timings.size(); ++i)
      timings[i].elapsed = std::chrono::nanoseconds(nanoseconds[i].load(std::memory_order_relaxed));
  }

  // Stops at the first element that fails, since later passes would work on IR the failed one may
  // have left half changed.
  LogicalResult run(OpPassManager &pm, Operation *op) {
    for (OpPassManager::Element &element : pm.elements) {
      const void *key = element.nested ? static_cast<const void *>(element.nested.get()) : element.pass.get();
      auto start = std::chrono::steady_clock::now();
      LogicalResult result = element.nested ? runNested(*element.nested, op) : runPass(*element.pass, op);
      if (timing) {
        auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
        // Copies of a pass on several threads add to one slot, so its time is a sum over threads:
        // two workers of 5 ms each give 10 ms, which may exceed the time of the pipeline around
        // it.
        nanoseconds[slots.at(key)].fetch_add(elapsed.count(), std::memory_order_relaxed);
      }
      if (failed(result)) return failure();
    }
    return success();
  }

private:
  // Writes `op` for --print-ir-before/after, headed by the pass's name.
  void printIR(const char *when, const Pass &pass, Operation *op) {
    vorn::raw_ostream &os = printing->os ? *printing->os : vorn::errs();
    os << "// -----// IR Dump " << when << " " << pass.getArgument() << " (" << op->getName().getStringRef()
       << ") //----- //\n";
    op->print(os);
    os << "\n";
    os.flush();
  }

  LogicalResult runPass(Pass &pass, Operation *op) {
    if (printing && printing->before && printing->before(pass)) printIR("Before", pass, op);
    LogicalResult result = runPassAndVerify(pass, op);
    // The IR is printed only when both the pass and the verification succeeded.
    if (printing && printing->after && printing->after(pass) && succeeded(result)) printIR("After", pass, op);
    return result;
  }

  LogicalResult runPassAndVerify(Pass &pass, Operation *op) {
    pass.context = op->getContext();
    pass.currentOp = op;
    // One pass object runs on many operations, so a failure on an earlier one must not carry over
    // to this run.
    pass.failedRun = false;
    // The errors the pass reports are counted, so that a failure it gave no
    // reason for can be told from one it explained.
    DiagnosticEngine::ErrorCount errors(op->getContext()->getDiagEngine());
    pass.runOnOperation();
    bool passFailed = pass.failedRun;
    // The current operation is set only while the pass runs; it is cleared before any of the
    // returns below.
    pass.currentOp = nullptr;
    if (passFailed && errors.get() == 0)
      return emitError(op->getLoc()) << "the pass '" << pass.getArgument() << "' failed on '" << op->getName()
                                     << "' without reporting an error";
    // Only the pass's own failure flag decides: errors it reported without setting the flag do not
    // make the run fail.
    if (passFailed) return failure();
    // Reached only after a pass that succeeded, as a failed one may leave invalid IR behind.
    // Verification covers `op`, so for a nested pass just the operation it ran on.
    if (verifyEach && failed(verify(op)))
      return emitError(op->getLoc()) << "the IR does not verify after the pass '" << pass.getArgument() << "'";
    return success();
  }

  // The operations of the nested pipeline's anchor directly inside `op`, in
  // order; each gets the whole nested pipeline. Consecutive operations that
  // use no value defined outside them share nothing a pass could change, so
  // each such run of them goes to the context's threads, every thread on a
  // copy of the pipeline; the others run here, one after the other.
  // Diagnostics come in the operations' order whatever the threads do.
  LogicalResult runNested(OpPassManager &nested, Operation *op) {
    // The targets are collected before any pass runs, so passes that change the IR do not disturb
    // the walk over the blocks. Operations deeper than the direct children are not matched.
    std::vector<Operation *> targets;
    for (Region &region : op->getRegions())
      for (const auto &block : region)
        for (Operation &child : *block)
          if (child.getName().getStringRef() == nested.anchor) targets.push_back(&child);
    EraseGuard guard(targets);
    // A failing target does not stop the others: each one gets its run and can report its errors,
    // and the failure is returned at the end. The passes on a single target do stop at the first
    // failure.
    bool allSucceeded = true;
    OMTAContext *context = op->getContext();
    const size_t threads = context->getThreadPool().getConcurrency();
    // With targets A, B, C, D where only C uses outside values, A and B go to the threads
    // together, `end` stays at C, which runs here, and then D is a group of one and also runs
    // here.
    for (size_t begin = 0; begin < targets.size();) {
      size_t end = begin;
      // Printed IR comes in program order: no threads then.
      if (threads > 1 && !printing)
        while (end < targets.size() && targets[end]->usesOnlyValuesDefinedWithin()) ++end;
      if (end - begin < 2) {
        if (failed(run(nested, targets[begin]))) allSucceeded = false;
        // When the first target is not independent, `end` equals `begin`, and the maximum moves on
        // by one so that the loop ends. For a group of one, both values are the same.
        begin = std::max(end, begin + 1);
        continue;
      }
      if (failed(runInParallel(nested, vorn::ArrayRef<Operation *>(targets).slice(begin, end - begin), context)))
        allSucceeded = false;
      begin = end;
    }
    return success(allSucceeded);
  }

  LogicalResult runInParallel(OpPassManager &nested, vorn::ArrayRef<Operation *> targets, OMTAContext *context) {
    // The copies (of initialized passes, so not initialized again) are made
    // and given the originals' timing slots here, before any thread runs,
    // and handed out one per running thread.
    size_t numCopies = std::min<size_t>(targets.size(), context->getThreadPool().getConcurrency());
    std::vector<OpPassManager> copies;
    for (size_t i = 0; i < numCopies; ++i) copies.push_back(copyOf(nested));
    std::vector<OpPassManager *> idle;
    // Pointers are taken in a second loop because push_back above may move the copies.
    for (OpPassManager &copy : copies) idle.push_back(&copy);
    std::mutex idleMutex;
    std::atomic<bool> allSucceeded{true};
    parallelForInOrder(context, targets.size(), [&](size_t i) {
      OpPassManager *pipeline;
      {
        std::lock_guard<std::mutex> lock(idleMutex);
        // Counts on there being at most `numCopies` calls of this body at a time; otherwise the
        // list could be empty here.
        pipeline = idle.back();
        idle.pop_back();
      }
      if (failed(run(*pipeline, targets[i]))) allSucceeded = false;
      // The lock is taken again only now, so no thread waits for another's passes. The pipeline
      // goes back whether or not it failed, as later targets still need one.
      std::lock_guard<std::mutex> lock(idleMutex);
      idle.push_back(pipeline);
    });
    // Runs after all targets are done, on the calling thread, so the original's counters need no
    // locking.
    for (OpPassManager &copy : copies) addStatistics(copy, nested);
    return success(allSucceeded.load());
  }

  // A pipeline of the same passes with the same options, sharing the
  // original's timing slots.
  OpPassManager copyOf(const OpPassManager &pm) {
    OpPassManager copy(pm.anchor);
    for (const OpPassManager::Element &element : pm.elements) {
      OpPassManager::Element &added = copy.elements.emplace_back();
      if (element.nested) added.nested = std::make_unique<OpPassManager>(copyOf(*element.nested));
      else added.pass = element.pass->clonePass();
      const void *original = element.nested ? static_cast<const void *>(element.nested.get()) : element.pass.get();
      const void *key = added.nested ? static_cast<const void *>(added.nested.get()) : added.pass.get();
      // Without timing, `slots` is empty and the copy gets no entry, which is fine because run
      // looks slots up only when timing.
      if (auto slot = slots.find(original); slot != slots.end()) slots[key] = slot->second;
    }
    return copy;
  }

  // Adds what the copy counted to the original's statistics.
  static void addStatistics(const OpPassManager &copy, OpPassManager &original) {
    for (size_t i = 0; i < copy.elements.size(); ++i) {
      const OpPassManager::Element &from = copy.elements[i];
      // The indices match because copyOf adds one element for each of the original's, in the same
      // order.
      OpPassManager::Element &to = original.elements[i];
      if (from.nested) {
        addStatistics(*from.nested, *to.nested);
        continue;
      }
      // Adds the copy's whole count, which is right as long as a cloned pass starts from zero: an
      // original at 5 with copies that counted 2 and 3 ends at 10.
      for (size_t s = 0; s < from.pass->getStatistics().size(); ++s)
        *to.pass->getStatistics()[s] += from.pass->getStatistics()[s]->getValue();
    }
  }

  bool verifyEach;
  bool timing;
  const IRPrinting *printing;
  // Maps a pass or nested pipeline, original or copy, to its index in both `nanoseconds` and the
  // list of timings.
  vorn::DenseMap<const void *, size_t> slots;
  std::vector<std::atomic<int64_t>> nanoseconds;
};

} // namespace detail

PassManager::PassManager(OMTAContext *context, vorn::StringRef anchor) : OpPassManager(anchor), context(context) {}
PassManager::~PassManager() = default;

void PassManager::setExtensions(std::shared_ptr<const PassExtensions> newExtensions) {
  extensions = std::move(newExtensions);
}

LogicalResult PassManager::initialize() {
  if (!sideEffects) {
    if (!extensions) extensions = std::make_shared<const PassExtensions>();
    // Built once and kept for later runs, since initialized passes hold its address. Without
    // extensions, an empty set still fills in the host's own side effects.
    sideEffects = std::make_unique<SideEffectTable>();
    extensions->populateSideEffects(*sideEffects, context);
  }
  return detail::PassExecutor::initialize(*this, context, *sideEffects, *extensions);
}

LogicalResult PassManager::run(Operation *op) {
  if (op->getName().getStringRef() != getAnchor())
    return emitError(op->getLoc()) << "a pass pipeline on '" << getAnchor() << "' cannot run on '"
                                   << op->getName().getStringRef() << "'";
  if (op->getContext() != context)
    return emitError(op->getLoc()) << "a pass pipeline cannot run on an operation of another context";
  if (failed(initialize())) return failure();
  // A new executor for each run, so slots and elapsed times never carry over from an earlier one.
  detail::PassExecutor executor(verifyEach, timing, printing ? &*printing : nullptr);
  detail::EraseGuard guard(op);
  // Cleared even when timing is off, so that the timings of an earlier run do not remain.
  timings.clear();
  if (timing) executor.layOutTimings(*this, 0, timings);
  LogicalResult result = executor.run(*this, op);
  // Also done after a failure; elements that were never reached add nothing to their slots.
  if (timing) executor.collectTimings(timings);
  return result;
}

void PassManager::printStatistics(vorn::raw_ostream &os) const {
  os << "pass statistics:\n";
  // A std::function, because the lambda has to call itself for nested pipelines. Passes at the top
  // are indented by 2, their statistics by 4, and each nesting level adds 2.
  std::function<void(const OpPassManager &, unsigned)> visit = [&](const OpPassManager &pm, unsigned depth) {
    pm.forEachElement([&](const Pass *pass, const OpPassManager *nested) {
      os.indent(2 * (depth + 1));
      if (nested) {
        os << nested->getAnchor() << "\n";
        visit(*nested, depth + 1);
        return;
      }
      os << pass->getArgument() << "\n";
      for (const PassStatistic *statistic : pass->getStatistics()) {
        os.indent(2 * (depth + 2));
        os << statistic->getValue() << " " << statistic->getName() << " - " << statistic->getDescription() << "\n";
      }
    });
  };
  visit(*this, 0);
}

//===----------------------------------------------------------------------===//
// Reading pipelines
//===----------------------------------------------------------------------===//

namespace {

LogicalResult buildPipeline(const std::vector<detail::PipelineElement> &elements, OpPassManager &pm,
                            const PassRegistry &registry, std::string &error) {
  for (const detail::PipelineElement &element : elements) {
    if (element.isPipeline) {
      // The nested pipeline is added to `pm` before it is filled, so a failure inside leaves `pm`
      // partly built. The callers therefore pass in a temporary pipeline.
      if (failed(buildPipeline(element.nested, pm.nest(element.name), registry, error))) return failure();
      continue;
    }
    const PassRegistry::Entry *entry = registry.lookup(element.name);
    if (!entry) {
      error = "unknown pass '" + element.name + "'";
      return failure();
    }
    std::unique_ptr<Pass> pass = entry->factory();
    // Options are set before the pass is added. A pass written without braces keeps its defaults,
    // and "{}" has no entries to apply.
    if (element.options && failed(pass->parseOptions(*element.options, error))) return failure();
    if (failed(pm.addPass(std::move(pass), error))) return failure();
  }
  return success();
}

} // namespace

LogicalResult parsePassList(vorn::StringRef text, OpPassManager &pm, const PassRegistry &registry, std::string &error) {
  std::vector<detail::PipelineElement> elements;
  if (failed(detail::parsePipelineList(text, elements, error))) {
    error = "malformed pass pipeline '" + text.str() + "': " + error;
    return failure();
  }
  // Built aside and appended only when complete, so `pm` is unchanged on failure. Empty text
  // succeeds and adds nothing.
  OpPassManager built(pm.getAnchor());
  if (failed(buildPipeline(elements, built, registry, error))) return failure();
  pm.append(std::move(built));
  return success();
}

LogicalResult parsePassPipeline(vorn::StringRef text, OpPassManager &pm, const PassRegistry &registry,
                                std::string &error) {
  std::vector<detail::PipelineElement> elements;
  if (failed(detail::parsePipelineList(text, elements, error))) {
    error = "malformed pass pipeline '" + text.str() + "': " + error;
    return failure();
  }
  // The text must name the anchor itself: for the anchor m, "m(a,b)" is accepted and "a,b" is not.
  // The outer element is then dropped and only its contents are appended to `pm`.
  if (elements.size() != 1 || !elements.front().isPipeline || elements.front().name != pm.getAnchor()) {
    error = "the pass pipeline '" + text.str() + "' must be one pipeline on '" + pm.getAnchor().str() + "', as in '" +
            pm.getAnchor().str() + "(cse)'";
    return failure();
  }
  OpPassManager built(pm.getAnchor());
  if (failed(buildPipeline(elements.front().nested, built, registry, error))) return failure();
  pm.append(std::move(built));
  return success();
}

} // namespace omta
