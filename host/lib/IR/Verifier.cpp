// SPDX-License-Identifier: Apache-2.0
#include "omta/IR/Verifier.h"

#include "omta/IR/Block.h"
#include "omta/IR/Dialect.h"

namespace omta {

static LogicalResult verifyOne(Operation *op) {
  if (!op->isRegistered()) {
    if (!op->getContext()->allowsUnregisteredDialects())
      return op->emitOpError() << "is unregistered; use --allow-unregistered-dialect to accept "
                                  "operations of unknown dialects";
    return success();
  }
  for (unsigned i = 0; i < op->getNumOperands(); ++i)
    if (!op->getOperand(i)) return op->emitOpError() << "operand #" << i << " is null";
  return op->getName().getModel()->verifyInvariants(op);
}

// Iterative, so that deeply nested IR cannot exhaust the stack.
LogicalResult verify(Operation *root) {
  bool ok = true;
  std::vector<Operation *> worklist{root};
  std::vector<Operation *> regionChecks;
  while (!worklist.empty()) {
    Operation *op = worklist.back();
    worklist.pop_back();
    if (failed(verifyOne(op))) ok = false;
    if (op->getNumRegions() != 0) regionChecks.push_back(op);
    for (Region &region : op->getRegions())
      for (const auto &block : region)
        for (Operation &nested : *block) worklist.push_back(&nested);
  }
  for (Operation *op : regionChecks)
    if (const OperationModel *model = op->getName().getModel())
      if (failed(model->verifyRegionInvariants(op))) ok = false;
  return success(ok);
}

} // namespace omta
