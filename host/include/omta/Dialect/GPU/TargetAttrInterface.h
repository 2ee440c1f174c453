// SPDX-License-Identifier: Apache-2.0
// The GPU dialect's target-attribute interface: what a code generator asks of
// a compilation target. Dialects promise it for their target attributes; the
// implementation, which knows the target's toolchain, is attached from
// outside with TargetAttrInterface::attach<AttrT, Model>(context).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "omta/IR/OpDefinition.h"

namespace omta::gpu {

// How a module is to be serialised for a target.
struct TargetOptions {
  // What the bytes hold.
  enum class Format : uint8_t {
    Assembly, // the target's assembly, as text
    Binary,   // a binary for the device
    Offload,  // an intermediate form the device driver finishes
  };
  Format format = Format::Binary;
  // Where the target's toolchain lives, for implementations that call it.
  std::string toolkitPath;
  // Files to link with the module, after those the target itself names.
  std::vector<std::string> linkFiles;
  // Options for the target's compiler, as one command-line string.
  std::string cmdOptions;
};

// The implementation of the interface for one attribute class. `target` is
// an attribute of that class.
struct TargetAttrInterfaceConcept {
  virtual ~TargetAttrInterfaceConcept() = default;
  // The bytes of `module` (a GPU module whose target is `target`) compiled
  // as `options` asks, or nothing when it cannot be compiled; the reason has
  // then been reported at the module.
  virtual std::optional<std::vector<char>> serializeToObject(Attribute target, Operation *module,
                                                             const TargetOptions &options) const = 0;
};

class TargetAttrInterface : public AttributeInterface<TargetAttrInterface, TargetAttrInterfaceConcept> {
public:
  using AttributeInterface::AttributeInterface;
  static TypeID getInterfaceID() {
    static const TypeID id = TypeID::getFromName("omta::gpu::TargetAttrInterface");
    return id;
  }

  // See TargetAttrInterfaceConcept. Without a module, or on a view of an
  // attribute that does not implement the interface, reports that and
  // returns nothing.
  std::optional<std::vector<char>> serializeToObject(Operation *module, const TargetOptions &options) const {
    if (!module) {
      if (*this) (void)emitError(UnknownLoc::get(getContext()), "no module to serialize for the target");
      return std::nullopt;
    }
    if (!getImpl()) {
      (void)module->emitError("the target attribute does not implement the GPU target interface");
      return std::nullopt;
    }
    return getImpl()->serializeToObject(*this, module, options);
  }
};

} // namespace omta::gpu
