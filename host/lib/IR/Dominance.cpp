// SPDX-License-Identifier: Apache-2.0
// The verifier's dominance check.
#include <atomic>

#include "omta/IR/Block.h"
#include "omta/IR/OpDefinition.h"
#include "omta/IR/Verifier.h"
#include "vorn/SmallVector.h"

namespace omta {

namespace {

// Checks that every operand is defined where its use can see it: earlier in
// the same block, in a block that encloses the use (through the regions of
// the operations in between), or as an argument of a block of a region that
// encloses the use. Operations and their regions are visited once, in order,
// keeping the set of values in scope, so the cost is linear in the size of
// the IR however it nests; the walk is iterative so that deep nesting cannot
// exhaust the stack. In a region without order (GraphRegions, or any region
// of an unregistered operation, of which nothing is known) every value the
// region defines is in scope from its start.
//
// Which values are in scope is kept on the values themselves while the
// walk holds the context's claim on their numbering slots (each slot says
// where its value is in `defined`, the old content saved beside it); a walk
// that cannot have the claim, because another thread numbers the same IR,
// keeps a set instead.
class DominanceChecker {
public:
  DominanceChecker(Operation *root, vorn::function_ref<bool(Operation *)> checkedApart, bool withRootOperands)
      : root(root), checkedApart(checkedApart), withRootOperands(withRootOperands),
        useSlots(root->getContext()->claimValueSlots(root)) {}
  ~DominanceChecker() {
    if (useSlots) root->getContext()->releaseValueSlots(root);
  }
  DominanceChecker(const DominanceChecker &) = delete;
  DominanceChecker &operator=(const DominanceChecker &) = delete;

  LogicalResult run() {
    enter(root);
    while (!frames.empty()) {
      Frame &frame = frames.back();
      if (Operation *op = frame.next) {
        frame.next = op->getNextNode();
        enter(op); // may grow `frames`
        continue;
      }
      endScope(frame.blockMark);
      if (++frame.block < frame.op->getRegion(frame.region).getNumBlocks()) {
        startBlock(frame);
        continue;
      }
      endScope(frame.regionMark);
      if (++frame.region < frame.op->getNumRegions()) {
        startRegion(frame);
        continue;
      }
      Operation *done = frame.op;
      frames.pop_back();
      defineResults(done);
    }
    // The root's results, and what a root without regions defined, are in
    // scope still: their slots go back too.
    endScope(0);
    return success(allDominated);
  }

private:
  // An operation whose regions are being visited, and where in them.
  struct Frame {
    Operation *op;
    unsigned region = 0;
    size_t block = 0;
    Operation *next = nullptr;
    size_t regionMark = 0, blockMark = 0; // scope starts in `defined`
    bool ordered = true;
  };

  void enter(Operation *op) {
    if (op != root || withRootOperands) checkOperands(op);
    if (op->getNumRegions() == 0 || (op != root && checkedApart && checkedApart(op))) {
      defineResults(op);
      return;
    }
    bool ordered = op->isRegistered() && !op->getName().hasTrait<OpTrait::GraphRegions>();
    frames.push_back({op, 0, 0, nullptr, 0, 0, ordered});
    startRegion(frames.back());
  }
  // The arguments of every block of a region are visible in all of it.
  void startRegion(Frame &frame) {
    Region &region = frame.op->getRegion(frame.region);
    frame.regionMark = defined.size();
    for (const auto &block : region) {
      for (unsigned i = 0; i < block->getNumArguments(); ++i) define(block->getArgument(i));
      if (!frame.ordered)
        for (Operation &op : *block)
          for (unsigned i = 0; i < op.getNumResults(); ++i) define(op.getResult(i));
    }
    frame.block = 0;
    startBlock(frame);
  }
  void startBlock(Frame &frame) {
    Region &region = frame.op->getRegion(frame.region);
    frame.blockMark = defined.size();
    frame.next = frame.block < region.getNumBlocks() ? region.getBlock(frame.block).front() : nullptr;
  }

  static std::atomic_ref<uint32_t> slot(detail::ValueImpl *value) {
    return std::atomic_ref<uint32_t>(value->localNumber);
  }
  void define(Value value) {
    if (value.use_empty()) return; // nothing will look it up
    detail::ValueImpl *impl = value.getImpl();
    if (!useSlots) {
      visible.insert(impl);
      defined.push_back({impl, 0});
      return;
    }
    defined.push_back({impl, slot(impl).load(std::memory_order_relaxed)});
    slot(impl).store(static_cast<uint32_t>(defined.size()), std::memory_order_relaxed);
  }
  bool isVisible(detail::ValueImpl *impl) const {
    if (!useSlots) return visible.contains(impl);
    uint32_t at = slot(impl).load(std::memory_order_relaxed);
    return at != 0 && at <= defined.size() && defined[at - 1].value == impl;
  }
  // Once an operation is done, its results are in scope for what follows it
  // (in a region without order they already are).
  void defineResults(Operation *op) {
    if (!frames.empty() && !frames.back().ordered) return;
    for (unsigned i = 0; i < op->getNumResults(); ++i) define(op->getResult(i));
  }
  void endScope(size_t mark) {
    for (; defined.size() > mark; defined.pop_back()) {
      const Defined &last = defined.back();
      if (useSlots) slot(last.value).store(last.saved, std::memory_order_relaxed);
      else visible.erase(last.value);
    }
  }

  void checkOperands(Operation *op) {
    for (unsigned i = 0; i < op->getNumOperands(); ++i) {
      Value value = op->getOperand(i);
      if (!value || isVisible(value.getImpl())) continue; // null operands are reported elsewhere
      if (!outsideRootAdded) addValuesDominatingRoot();
      if (outside.contains(value.getImpl())) continue;
      allDominated = false;
      InFlightDiagnostic diag = op->emitOpError() << "operand #" << i << " does not dominate this use";
      diag.attachNote(value.getLoc()) << "operand defined here";
    }
  }

  // When the root is nested in larger IR, the values that dominate it there
  // are usable in it too. Found only when a use is not otherwise in scope, so
  // that checking a whole module never pays for it.
  void addValuesDominatingRoot() {
    outsideRootAdded = true;
    for (Operation *at = root; Block *block = at->getBlock();) {
      for (Operation &before : *block) {
        if (&before == at) break;
        for (unsigned i = 0; i < before.getNumResults(); ++i) outside.insert(before.getResult(i).getImpl());
      }
      Region *region = block->getParent();
      if (!region) break;
      for (const auto &sibling : *region)
        for (unsigned i = 0; i < sibling->getNumArguments(); ++i) outside.insert(sibling->getArgument(i).getImpl());
      at = region->getParentOp();
      if (!at) break;
    }
  }

  struct Defined {
    detail::ValueImpl *value;
    uint32_t saved; // the value's slot before the walk, when it uses the slots
  };

  Operation *root;
  vorn::function_ref<bool(Operation *)> checkedApart;
  const bool withRootOperands;
  const bool useSlots;
  std::vector<Frame> frames;
  vorn::DenseSet<const detail::ValueImpl *> visible; // without the slots
  std::vector<Defined> defined;                      // visible values, innermost scope last
  vorn::DenseSet<const detail::ValueImpl *> outside;
  bool outsideRootAdded = false;
  bool allDominated = true;
};

} // namespace

LogicalResult verifyDominance(Operation *root) { return DominanceChecker(root, nullptr, true).run(); }

LogicalResult detail::verifyDominanceWithin(Operation *op) { return DominanceChecker(op, nullptr, false).run(); }

LogicalResult detail::verifyDominance(Operation *root, vorn::function_ref<bool(Operation *)> checkedApart) {
  return DominanceChecker(root, checkedApart, true).run();
}

} // namespace omta
