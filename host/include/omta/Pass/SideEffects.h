// SPDX-License-Identifier: Apache-2.0
// What the passes know of each operation's side effects: a table of their
// own, filled from the operations' declarations. An operation the table does
// not know is treated as writing everything.
#pragma once

#include <cstdint>

#include "omta/IR/OpDeclarations.h"
#include "omta/IR/OperationSupport.h"
#include "vorn/SmallVector.h"

namespace omta {

enum class SideEffect : uint8_t {
  // No effect: equal operations merge, an unused one is erased.
  Pure,
  // Reads memory: equal reads merge when no write may come between them. An
  // unused read is kept: the access may still fault, which erasing it would
  // hide.
  Reads,
  // Writes memory: never merged or erased; reads do not merge across it.
  Writes,
  // Orders memory or steers a cache (fences, prefetches): never merged, moved
  // or erased; reads do not merge across it.
  Pinned,
  // Not declared: treated as writing everything.
  Unknown,
};

class SideEffectTable {
public:
  void set(OperationName name, SideEffect effect) { effects[name] = effect; }
  // Sets `effect` for the registered operation `name`; nothing when the
  // context has no such operation.
  void set(OMTAContext *context, vorn::StringRef name, SideEffect effect);

  SideEffect lookup(OperationName name) const {
    auto it = effects.find(name);
    return it == effects.end() ? SideEffect::Unknown : it->second;
  }
  // An operation with regions has the effects of what it holds, which the
  // table does not follow: it counts as unknown.
  SideEffect lookup(Operation *op) const;

  bool isPure(Operation *op) const { return lookup(op) == SideEffect::Pure; }

  // A pure operation that is not defined for every operand (integer division
  // by zero) may not run where the program would not have run it.
  void setNotSpeculatable(OperationName name) { notSpeculatable.insert(name); }
  bool isSpeculatable(Operation *op) const;

  // An operation with regions that has no effect of its own (a loop, a
  // branch): it has the effects of what its regions hold, of which their
  // terminators (set apart) have none.
  void setEffectOfBodies(OperationName name) { effectOfBodies.insert(name); }
  void setBodyTerminator(OperationName name) { bodyTerminators.insert(name); }
  // Whether `op` and everything nested in it is pure or has the effects of
  // its bodies: such an operation, when unused, can go.
  bool isFreeOfEffects(Operation *op) const;
  // Whether a read may not be merged across `op`.
  bool mayWrite(Operation *op) const {
    SideEffect effect = lookup(op);
    return effect != SideEffect::Pure && effect != SideEffect::Reads;
  }

private:
  vorn::DenseMap<OperationName, SideEffect> effects;
  vorn::DenseSet<OperationName> notSpeculatable;
  vorn::DenseSet<OperationName> effectOfBodies;
  vorn::DenseSet<OperationName> bodyTerminators;
};

// What passes may assume of an operation of declared purity (OpDeclarations.h).
SideEffect sideEffectOf(Purity purity);

// The effects of the host's own operations, from their declarations: the
// constant and the arithmetic, comparison, conversion and vector operations
// are pure (integer division and remainder not speculatable); for, if and
// yield have their bodies' effects; call and return are unknown.
// Each builtin operation declared with the declaration machinery has the
// effect of its purity.
void addHostSideEffects(SideEffectTable &table, OMTAContext *context);

} // namespace omta
