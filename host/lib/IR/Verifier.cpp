// SPDX-License-Identifier: Apache-2.0
#include "omta/IR/Verifier.h"

#include <array>

#include "omta/IR/Block.h"
#include "omta/IR/Dialect.h"

namespace omta {

namespace {
// Types and attributes belong to the context that made them and are freed
// with it: one of another context in an operation verifies, prints and
// writes while that context lives, and dangles once it is gone. The check
// covers the operation's name, the types of its results, operands and block
// arguments and its discardable attributes (a registered operation's
// verifier checks its properties, which it reads anyway), and its location
// and its block arguments', which are held inline: one of parsed text or
// bytecode leads to its buffer or file name, the same for every operation.
class ContextOwnership {
public:
  explicit ContextOwnership(OMTAContext *context) : context(context) {}

  LogicalResult check(Operation *op) {
    auto refuse = [&](const std::string &what) {
      (void)(op->emitOpError() << what << " belongs to another context");
      return failure();
    };
    if (op->getContext() != context) return refuse("the operation's name");
    // First, and reported at no location: a diagnostic goes to the context
    // of its location, and a foreign one is not the caller's.
    if (!owns(op->getLoc())) {
      (void)(emitError(UnknownLoc::get(context))
             << "'" << op->getName().getStringRef() << "' op the location belongs to another context");
      return failure();
    }
    ResultRange results = op->getResults();
    for (size_t i = 0; i < results.size(); ++i)
      if (!owns(results[i].getType())) return refuse("the type of result #" + std::to_string(i));
    OperandRange operands = op->getOperands();
    for (size_t i = 0; i < operands.size(); ++i)
      if (operands[i] && !owns(operands[i].getType())) return refuse("the type of operand #" + std::to_string(i));
    for (Region &region : op->getRegions())
      for (const auto &block : region)
        for (unsigned i = 0; i < block->getNumArguments(); ++i) {
          BlockArgument argument = block->getArgument(i);
          if (!owns(argument.getType())) return refuse("the type of block argument #" + std::to_string(i));
          if (!owns(argument.getLoc())) return refuse("the location of block argument #" + std::to_string(i));
        }
    for (const NamedAttribute &attr : op->getDiscardableAttrDictionary())
      if (!owns(attr.getName()) || !owns(attr.getValue())) return refuse("attribute '" + attr.getNameStr().str() + "'");
    if (!op->isRegistered() && !owns(op->getPropertiesAsAttribute())) return refuse("the properties");
    return success();
  }

private:
  // An operation's types and attributes are mostly the same few, so a small
  // direct-mapped record of storages found to be ours ends most checks at
  // one compare. Containers (function types, arrays, dictionaries) found
  // sound are looked into once per walk, however often they are shared, and
  // every operation that holds a foreign one reports it, whichever thread
  // walks it.
  const void *&recentSlot(const void *impl) {
    return recentlyOwned[(reinterpret_cast<uintptr_t>(impl) >> 4) % recentlyOwned.size()];
  }
  template <typename Handle> bool owns(Handle value) {
    if (!value) return true;
    const void *&slot = recentSlot(value.getImpl());
    if (slot == value.getImpl()) return true;
    if (value.getContext() != context || !ownsParts(value)) return false;
    slot = value.getImpl();
    return true;
  }

  bool owns(Location loc) { return loc.getContext() == context; }

  bool ownsParts(Type type) {
    auto function = vorn::dyn_cast<FunctionType>(type);
    if (!function || checkedContainers.contains(type.getImpl())) return true;
    for (Type t : function.getInputs())
      if (!owns(t)) return false;
    for (Type t : function.getResults())
      if (!owns(t)) return false;
    checkedContainers.insert(type.getImpl());
    return true;
  }

  bool ownsParts(Attribute attr) {
    // Values made from a type take the type's context, so a type inside one
    // is ours already, unless it is a function type of foreign parts.
    if (auto type = vorn::dyn_cast<TypeAttr>(attr)) return owns(type.getValue());
    auto array = vorn::dyn_cast<ArrayAttr>(attr);
    auto dict = vorn::dyn_cast<DictionaryAttr>(attr);
    if ((!array && !dict) || checkedContainers.contains(attr.getImpl())) return true;
    if (array) {
      for (Attribute element : array)
        if (!owns(element)) return false;
    } else {
      for (const NamedAttribute &entry : dict)
        if (!owns(entry.getName()) || !owns(entry.getValue())) return false;
    }
    checkedContainers.insert(attr.getImpl());
    return true;
  }

  OMTAContext *context;
  std::array<const void *, 64> recentlyOwned{};
  vorn::DenseSet<const void *> checkedContainers;
};
} // namespace

static LogicalResult verifyOne(Operation *op, ContextOwnership &ownership) {
  if (!op->isRegistered()) {
    if (!op->getContext()->allowsUnregisteredDialects())
      return op->emitOpError() << "is unregistered; use --allow-unregistered-dialect to accept "
                                  "operations of unknown dialects";
    return ownership.check(op);
  }
  OperandRange operands = op->getOperands();
  for (unsigned i = 0; i < operands.size(); ++i)
    if (!operands[i]) return op->emitOpError() << "operand #" << i << " is null";
  if (failed(ownership.check(op))) return failure();
  return op->getName().getModel()->verifyInvariants(op);
}

namespace {
// The two passes of a verification: every operation's own invariants, in
// depth-first order with the last child first, then the region invariants of
// the operations that have regions, in the order the first pass met them.
// Iterative, so that deeply nested IR cannot exhaust the stack.
class VerificationWalk {
public:
  explicit VerificationWalk(OMTAContext *context) : ownership(context) {}

  // The first pass over `root` and what is nested in it.
  bool checkOperations(Operation *root) {
    bool ok = true;
    // What is left to visit, taken from the back: the root, then a cursor
    // per block that goes from its last operation to its first, so that a
    // block of a million operations is one entry.
    struct Pending {
      Operation *next;
      bool wholeBlock;
    };
    std::vector<Pending> worklist{{root, false}};
    while (!worklist.empty()) {
      Pending &top = worklist.back();
      Operation *op = top.next;
      top.next = top.wholeBlock ? op->getPrevNode() : nullptr;
      if (!top.next) worklist.pop_back();
      if (failed(verifyOne(op, ownership))) ok = false;
      if (op->getNumRegions() != 0) regionChecks.push_back(op);
      for (Region &region : op->getRegions())
        for (const auto &block : region)
          if (Operation *last = block->back()) worklist.push_back({last, true});
    }
    return ok;
  }

  // The second pass, over what the first pass met.
  bool checkRegions() {
    bool ok = true;
    for (Operation *op : regionChecks)
      if (const OperationModel *model = op->getName().getModel())
        if (failed(model->verifyRegionInvariants(op))) ok = false;
    return ok;
  }

  // The root alone, for a verification whose children are walked apart.
  LogicalResult checkRoot(Operation *root) { return verifyOne(root, ownership); }

private:
  ContextOwnership ownership;
  std::vector<Operation *> regionChecks;
};

// One child of the root verified on its own: its diagnostics of each pass are
// kept apart so that they can be reported where the whole walk would have.
struct ChildVerification {
  explicit ChildVerification(Operation *op) : op(op) {}
  Operation *op;
  bool ok = true;
  bool done = false;
  // Whether dominance inside its regions was checked too: on a worker, where
  // it uses nothing defined outside them.
  bool dominanceChecked = false;
  std::vector<Diagnostic> operationDiagnostics, regionDiagnostics, dominanceDiagnostics;

  void run(DiagnosticEngine &engine, bool withDominance) {
    VerificationWalk walk(op->getContext());
    {
      DiagnosticEngine::Capture capture(engine, operationDiagnostics);
      ok = walk.checkOperations(op);
    }
    {
      DiagnosticEngine::Capture capture(engine, regionDiagnostics);
      ok &= walk.checkRegions();
    }
    if (withDominance && op->getNumRegions() != 0) {
      DiagnosticEngine::Capture capture(engine, dominanceDiagnostics);
      ok &= succeeded(detail::verifyDominanceWithin(op));
      dominanceChecked = true;
    }
    done = true;
  }
};
} // namespace

// The root's children that use nothing defined outside them (functions of a
// module, typically) are verified on the context's threads; the others on the
// calling thread. Diagnostics come in the order of a walk on one thread.
LogicalResult verify(Operation *root) {
  std::vector<ChildVerification> children;
  if (root->getContext()->getThreadCount() > 1)
    for (Region &region : root->getRegions())
      for (const auto &block : region)
        for (Operation &nested : *block) children.emplace_back(&nested);
  if (children.size() < 2) {
    VerificationWalk walk(root->getContext());
    bool ok = walk.checkOperations(root);
    ok &= walk.checkRegions();
    // Last, so that its errors follow those of the operations' own checks.
    if (failed(verifyDominance(root))) ok = false;
    return success(ok);
  }

  DiagnosticEngine &engine = root->getContext()->getDiagEngine();
  root->getContext()->getThreadPool().parallelFor(children.size(), [&](size_t i) {
    if (children[i].op->usesOnlyValuesDefinedWithin()) children[i].run(engine, /*withDominance=*/true);
  });
  for (ChildVerification &child : children)
    if (!child.done) child.run(engine, /*withDominance=*/false);

  // The root itself, then its children's diagnostics where a walk on one
  // thread reports them: the last child first, each pass after the other.
  bool ok = succeeded(VerificationWalk(root->getContext()).checkRoot(root));
  auto report = [&](std::vector<Diagnostic> ChildVerification::*diagnostics) {
    for (auto child = children.rbegin(); child != children.rend(); ++child)
      for (Diagnostic &diag : (*child).*diagnostics) engine.emit(std::move(diag));
  };
  report(&ChildVerification::operationDiagnostics);
  if (const OperationModel *model = root->getName().getModel())
    if (failed(model->verifyRegionInvariants(root))) ok = false;
  report(&ChildVerification::regionDiagnostics);
  for (const ChildVerification &child : children) ok &= child.ok;
  // The walk over the root leaves out the children checked on the workers,
  // reporting what each found where the walk would have met it.
  size_t next = 0;
  auto checkedApart = [&](Operation *op) {
    if (op->getParentOp() != root) return false;
    while (next < children.size() && children[next].op != op) ++next;
    if (next == children.size() || !children[next].dominanceChecked) return false;
    for (Diagnostic &diag : children[next].dominanceDiagnostics) engine.emit(std::move(diag));
    return true;
  };
  if (failed(detail::verifyDominance(root, checkedApart))) ok = false;
  return success(ok);
}

} // namespace omta
