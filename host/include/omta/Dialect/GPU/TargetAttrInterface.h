// SPDX-License-Identifier: Apache-2.0
// The GPU dialect's target-attribute interface. Only its identity is known
// here: dialects promise it for their target attributes, and the
// implementation is attached from outside.
#pragma once

#include "omta/IR/OpDefinition.h"

namespace omta::gpu {

struct TargetAttrInterfaceConcept {};

class TargetAttrInterface : public AttributeInterface<TargetAttrInterface, TargetAttrInterfaceConcept> {
public:
  using AttributeInterface::AttributeInterface;
  static TypeID getInterfaceID() {
    static const TypeID id = TypeID::getFromName("omta::gpu::TargetAttrInterface");
    return id;
  }
};

} // namespace omta::gpu
