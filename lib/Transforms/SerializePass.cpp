// SPDX-License-Identifier: Apache-2.0
// tazu-serialize: the bytes of every module for each of its targets, made by
// the GPU target interface's implementation attached to the target's
// attribute class, one file per module and target.
#include <string>

#include "omta/Dialect/Builtin/BuiltinDialect.h"
#include "omta/Dialect/GPU/TargetAttrInterface.h"
#include "tazu/TazuPasses.h"
#include "vorn/AtomicOutputFile.h"
#include "vorn/raw_ostream.h"

namespace omta::tazu {

std::string getSerializedFileName(vorn::StringRef moduleName, size_t targetIndex) {
  // The module's name comes from the input: only characters that cannot
  // leave the directory or hide the file stay.
  std::string name;
  for (char c : moduleName) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    name += plain || (c == '.' && !name.empty()) ? c : '_';
  }
  if (name.empty()) name = "_";
  return name + "." + std::to_string(targetIndex) + ".bin";
}

namespace {

class SerializePass final : public PassWrapper<SerializePass, OperationPass<ModuleOp>> {
public:
  vorn::StringRef getArgument() const override { return "tazu-serialize"; }
  vorn::StringRef getDescription() const override {
    return "write the object of each module for each of its targets, through the target's attached implementation";
  }

  LogicalResult initialize(OMTAContext *context) override {
    if (outDir.getValue().empty())
      return emitError(UnknownLoc::get(context))
             << "option 'out-dir' of pass 'tazu-serialize': a directory to write the objects to is needed";
    return success();
  }

  void runOnOperation() override {
    unsigned unnamed = 0;
    bool ok = true;
    getOperation().getOperation()->walk<WalkOrder::PreOrder>([&](ModuleOp module) {
      auto targets = vorn::dyn_cast_or_null<ArrayAttr>(module.getOperation()->getDiscardableAttr("targets"));
      if (!targets) return;
      auto symName = vorn::dyn_cast_or_null<StringAttr>(module.getOperation()->getDiscardableAttr("sym_name"));
      std::string name = symName ? symName.getValue().str() : "module" + std::to_string(unnamed++);
      for (size_t i = 0; i < targets.size(); ++i)
        if (failed(serialize(module, targets[i], getSerializedFileName(name, i)))) ok = false;
    });
    if (!ok) signalPassFailure();
  }

private:
  LogicalResult serialize(ModuleOp module, Attribute target, const std::string &fileName) {
    Operation *op = module.getOperation();
    auto iface = vorn::dyn_cast<gpu::TargetAttrInterface>(target);
    if (!iface) {
      bool promised =
          target.getDialect().hasPromisedInterface(target.getTypeID(), gpu::TargetAttrInterface::getInterfaceID());
      if (!promised)
        return op->emitError() << "the target " << target << " does not implement the GPU target interface";
      return op->emitError() << "the target " << target << " has no implementation of the GPU target interface: the '"
                             << target.getDialect().getNamespace()
                             << "' dialect promises it, and an implementation must be attached "
                                "(gpu::TargetAttrInterface::attach<AttrT, Model>(context), in a driver of one's own "
                                "from TazuOptConfig::setUpContext)";
    }
    std::optional<std::vector<char>> object = iface.serializeToObject(op, gpu::TargetOptions());
    if (!object) return failure(); // the implementation has said why
    std::string path = outDir.getValue() + "/" + fileName;
    std::error_code error;
    std::unique_ptr<vorn::AtomicOutputFile> file = vorn::AtomicOutputFile::create(path, error);
    if (file) {
      file->os().write(object->data(), object->size());
      error = file->commit();
    }
    if (error) return op->emitError() << "cannot write '" << path << "': " << error.message();
    ++numObjects;
    return success();
  }

  PassOption<std::string> outDir{*this, "out-dir", "the directory the objects are written to"};
  PassStatistic numObjects{*this, "num-objects", "objects written"};
};

} // namespace

std::unique_ptr<Pass> createSerializePass() { return std::make_unique<SerializePass>(); }

} // namespace omta::tazu
