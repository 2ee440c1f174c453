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
  // Whether a read may not be merged across `op`.
  bool mayWrite(Operation *op) const {
    SideEffect effect = lookup(op);
    return effect != SideEffect::Pure && effect != SideEffect::Reads;
  }

private:
  vorn::DenseMap<OperationName, SideEffect> effects;
};

// What passes may assume of an operation of declared purity (OpDeclarations.h).
SideEffect sideEffectOf(Purity purity);

// The effects of the host's own operations: builtin.constant, builtin.addi
// and builtin.muli are pure, and each declared builtin operation has the
// effect of its purity.
void addHostSideEffects(SideEffectTable &table, OMTAContext *context);

} // namespace omta
