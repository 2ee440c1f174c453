// SPDX-License-Identifier: Apache-2.0
// Memory effects: what an operation does to memory, for the analyses that ask.
#pragma once

#include "omta/IR/OpDefinition.h"

namespace omta {

namespace SideEffects {
// A kind of effect (a process-wide singleton per kind).
class Effect {
public:
  virtual ~Effect() = default;
  virtual vorn::StringRef getName() const = 0;
};
// Something effects apply to; DefaultResource stands for "memory in general".
class Resource {
public:
  virtual ~Resource() = default;
  virtual vorn::StringRef getName() const = 0;
};
class DefaultResource : public Resource {
public:
  static DefaultResource *get();
  vorn::StringRef getName() const override { return "<Default>"; }
};
} // namespace SideEffects

namespace MemoryEffects {
class Effect : public SideEffects::Effect {};
class Read : public Effect {
public:
  static Read *get();
  vorn::StringRef getName() const override { return "MemRead"; }
};
class Write : public Effect {
public:
  static Write *get();
  vorn::StringRef getName() const override { return "MemWrite"; }
};
} // namespace MemoryEffects

// One effect of an operation: which, on what value, at which stage, on which resource.
class EffectInstance {
public:
  EffectInstance(MemoryEffects::Effect *effect, Value value, int stage = 0, bool effectOnFullRegion = false,
                 SideEffects::Resource *resource = SideEffects::DefaultResource::get())
      : effect(effect), value(value), stage(stage), effectOnFullRegion(effectOnFullRegion), resource(resource) {}
  MemoryEffects::Effect *getEffect() const { return effect; }
  Value getValue() const { return value; }
  int getStage() const { return stage; }
  bool getEffectOnFullRegion() const { return effectOnFullRegion; }
  SideEffects::Resource *getResource() const { return resource; }

private:
  MemoryEffects::Effect *effect;
  Value value;
  int stage;
  bool effectOnFullRegion;
  SideEffects::Resource *resource;
};

struct MemoryEffectOpInterfaceConcept {
  void (*getEffects)(Operation *op, vorn::SmallVector<EffectInstance, 4> &effects);
};

class MemoryEffectOpInterface : public OpInterface<MemoryEffectOpInterface, MemoryEffectOpInterfaceConcept> {
public:
  using OpInterface::OpInterface;
  void getEffects(vorn::SmallVector<EffectInstance, 4> &effects) { getImpl()->getEffects(getOperation(), effects); }

  template <typename ConcreteOp> static Concept makeConcept() {
    return Concept{[](Operation *op, vorn::SmallVector<EffectInstance, 4> &e) { ConcreteOp(op).getEffects(e); }};
  }
  template <typename ConcreteOp> class Trait : public OpTrait::TraitBase<ConcreteOp, Trait> {
  public:
    using InterfaceT = MemoryEffectOpInterface;
    static LogicalResult verifyTrait(Operation *) { return success(); }
  };
};

} // namespace omta
