// SPDX-License-Identifier: Apache-2.0
#include "omta/IR/Verifier.h"

#include "omta/IR/Block.h"
#include "omta/IR/Dialect.h"

namespace omta {

namespace {
// Types and attributes belong to the context that made them and are freed
// with it: one of another context in an operation verifies, prints and
// writes while that context lives, and dangles once it is gone. The check
// runs over everything an operation holds; containers (function types,
// arrays, dictionaries) are looked into once per verification, so shared
// values cost nothing more however often they are reached.
class ContextOwnership {
public:
  explicit ContextOwnership(OMTAContext *context) : context(context) {}

  LogicalResult check(Operation *op) {
    bool ownLocation = owns(LocationAttr(op->getLoc()));
    auto refuse = [&](const std::string &what) {
      // A foreign location would route the report to the other context.
      Location at = ownLocation ? op->getLoc() : Location(UnknownLoc::get(context));
      (void)(emitError(at) << "'" << op->getName().getStringRef() << "' op " << what << " belongs to another context");
      return failure();
    };
    if (op->getContext() != context) return refuse("the operation's name");
    if (!ownLocation) return refuse("the location");
    ResultRange results = op->getResults();
    for (size_t i = 0; i < results.size(); ++i)
      if (!owns(results[i].getType())) return refuse("the type of result #" + std::to_string(i));
    OperandRange operands = op->getOperands();
    for (size_t i = 0; i < operands.size(); ++i)
      if (operands[i] && !owns(operands[i].getType())) return refuse("the type of operand #" + std::to_string(i));
    for (Region &region : op->getRegions())
      for (const auto &block : region)
        for (BlockArgument arg : block->getArguments()) {
          if (!owns(arg.getType())) return refuse("the type of block argument #" + std::to_string(arg.getArgNumber()));
          if (!owns(LocationAttr(arg.getLoc())))
            return refuse("the location of block argument #" + std::to_string(arg.getArgNumber()));
        }
    for (const NamedAttribute &attr : op->getDiscardableAttrDictionary())
      if (!owns(attr.getName()) || !owns(attr.getValue())) return refuse("attribute '" + attr.getNameStr().str() + "'");
    if (const OperationModel *model = op->getName().getModel()) {
      inherent.clear();
      model->populateInherentAttrs(op, inherent);
      for (const NamedAttribute &attr : inherent)
        if (!owns(attr.getValue())) return refuse("property '" + attr.getNameStr().str() + "'");
    } else if (!owns(op->getPropertiesAsAttribute())) {
      return refuse("the properties");
    }
    return success();
  }

private:
  bool owns(Type type) {
    if (!type) return true;
    if (type.getContext() != context) return false;
    auto function = vorn::dyn_cast<FunctionType>(type);
    if (!function || !checkedContainers.insert(type.getImpl()).second) return true;
    for (Type t : function.getInputs())
      if (!owns(t)) return false;
    for (Type t : function.getResults())
      if (!owns(t)) return false;
    return true;
  }

  bool owns(Attribute attr) {
    if (!attr) return true;
    if (attr.getContext() != context) return false;
    // Values made from a type take the type's context, so a type inside one
    // is ours already; only the containers can mix contexts.
    if (auto type = vorn::dyn_cast<TypeAttr>(attr)) return owns(type.getValue());
    auto array = vorn::dyn_cast<ArrayAttr>(attr);
    auto dict = vorn::dyn_cast<DictionaryAttr>(attr);
    if ((!array && !dict) || !checkedContainers.insert(attr.getImpl()).second) return true;
    if (array) {
      for (Attribute element : array)
        if (!owns(element)) return false;
      return true;
    }
    for (const NamedAttribute &entry : dict)
      if (!owns(entry.getName()) || !owns(entry.getValue())) return false;
    return true;
  }

  OMTAContext *context;
  vorn::DenseSet<const void *> checkedContainers;
  NamedAttrList inherent; // reused, so that checking an operation allocates nothing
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

// Iterative, so that deeply nested IR cannot exhaust the stack.
LogicalResult verify(Operation *root) {
  bool ok = true;
  ContextOwnership ownership(root->getContext());
  std::vector<Operation *> worklist{root};
  std::vector<Operation *> regionChecks;
  while (!worklist.empty()) {
    Operation *op = worklist.back();
    worklist.pop_back();
    if (failed(verifyOne(op, ownership))) ok = false;
    if (op->getNumRegions() != 0) regionChecks.push_back(op);
    for (Region &region : op->getRegions())
      for (const auto &block : region)
        for (Operation &nested : *block) worklist.push_back(&nested);
  }
  for (Operation *op : regionChecks)
    if (const OperationModel *model = op->getName().getModel())
      if (failed(model->verifyRegionInvariants(op))) ok = false;
  // Last, so that its errors follow those of the operations' own checks.
  if (failed(verifyDominance(root))) ok = false;
  return success(ok);
}

} // namespace omta
