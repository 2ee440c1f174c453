// SPDX-License-Identifier: Apache-2.0
// BytecodeOpInterface: an operation that writes and reads its own properties
// in bytecode.
#pragma once

#include "omta/IR/BytecodeImplementation.h"
#include "omta/IR/OpDefinition.h"

namespace omta {

struct BytecodeOpInterfaceConcept {
  LogicalResult (*readProperties)(DialectBytecodeReader &reader, OperationState &state);
  void (*writeProperties)(Operation *op, DialectBytecodeWriter &writer);
};

class BytecodeOpInterface : public OpInterface<BytecodeOpInterface, BytecodeOpInterfaceConcept> {
public:
  using OpInterface::OpInterface;

  static LogicalResult readProperties(OperationName name, DialectBytecodeReader &reader, OperationState &state) {
    return name.getInterface<BytecodeOpInterface>()->readProperties(reader, state);
  }
  void writeProperties(DialectBytecodeWriter &writer) { getImpl()->writeProperties(getOperation(), writer); }

  template <typename ConcreteOp> static Concept makeConcept() {
    return Concept{&ConcreteOp::readProperties,
                   [](Operation *op, DialectBytecodeWriter &w) { ConcreteOp(op).writeProperties(w); }};
  }
  template <typename ConcreteOp> class Trait : public OpTrait::TraitBase<ConcreteOp, Trait> {
  public:
    using InterfaceT = BytecodeOpInterface;
    static LogicalResult verifyTrait(Operation *) { return success(); }
  };
};

} // namespace omta
