// SPDX-License-Identifier: Apache-2.0
#include "omta/Pass/SideEffects.h"

#include "omta/IR/BuiltinDialect.h"
#include "omta/IR/OpDeclarations.h"

namespace omta {

// Answers what side effects an operation has, from a table keyed by registered operation name.
// addHostSideEffects fills it, first from the builtin facts and then from the purities in
// declarations; a name not registered in the context is skipped silently, so dialects must be
// registered before the table is filled. Queries by operation add what a name cannot tell, namely
// whether it has regions and what stands in them.
void SideEffectTable::set(OMTAContext *context, vorn::StringRef name, SideEffect effect) {
  if (std::optional<RegisteredOperationName> info = RegisteredOperationName::lookup(name, context)) set(*info, effect);
}

SideEffect SideEffectTable::lookup(Operation *op) const {
  // Nested operations may do anything, so regions override whatever the table holds for the name.
  if (op->getNumRegions() != 0) return SideEffect::Unknown;
  return lookup(op->getName());
}

SideEffect sideEffectOf(Purity purity) {
  switch (purity) {
  case Purity::Pure: return SideEffect::Pure;
  case Purity::ReadsPointer: return SideEffect::Reads;
  case Purity::WritesPointer: return SideEffect::Writes;
  case Purity::Pinned: return SideEffect::Pinned;
  // An operation as pure as its regions is looked into by the passes that
  // can; the table, which does not follow regions, knows nothing of it.
  case Purity::OfItsRegions:
  case Purity::Unknown: return SideEffect::Unknown;
  }
  report_fatal_error("a purity that is no case");
}

bool SideEffectTable::isSpeculatable(Operation *op) const {
  // A pure operation may still be barred here, so purity alone does not allow running it where it
  // would not have run.
  return isPure(op) && !notSpeculatable.contains(op->getName());
}

bool SideEffectTable::isFreeOfEffects(Operation *op) const {
  // An operation with the effect of its bodies is judged by recursion, so a loop within a loop
  // works too. Empty bodies count as free of effects, and body terminators are passed over
  // whatever the table says of them.
  if (!effectOfBodies.contains(op->getName())) return isPure(op);
  for (Region &region : op->getRegions())
    for (const auto &block : region)
      for (Operation &nested : *block)
        if (!bodyTerminators.contains(nested.getName()) && !isFreeOfEffects(&nested)) return false;
  return true;
}

void addHostSideEffects(SideEffectTable &table, OMTAContext *context) {
  for (const BuiltinOpFacts &facts : getBuiltinOpFacts()) {
    std::optional<RegisteredOperationName> info = RegisteredOperationName::lookup(facts.name, context);
    if (!info) continue;
    if (facts.pure) table.set(*info, SideEffect::Pure);
    if (facts.pure && !facts.speculatable) table.setNotSpeculatable(*info);
  }
  for (vorn::StringRef name : {ForOp::getOperationName(), IfOp::getOperationName()})
    if (std::optional<RegisteredOperationName> info = RegisteredOperationName::lookup(name, context))
      table.setEffectOfBodies(*info);
  if (std::optional<RegisteredOperationName> info =
          RegisteredOperationName::lookup(YieldOp::getOperationName(), context))
    table.setBodyTerminator(*info);
  // The builtin operations declared with the declaration machinery say it
  // themselves.
  for (vorn::StringRef name : context->getRegisteredOperationNames()) {
    std::optional<RegisteredOperationName> info = RegisteredOperationName::lookup(name, context);
    // Operations without a declaration keep what the facts above gave them.
    if (info && info->getDeclaration() && info->getDialectNamespace() == "builtin")
      table.set(*info, sideEffectOf(info->getDeclaration()->purity));
  }
}

} // namespace omta
