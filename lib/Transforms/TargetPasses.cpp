// SPDX-License-Identifier: Apache-2.0
// tazu-attach-target and tazu-verify-targets.
#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "omta/Dialect/Builtin/BuiltinDialect.h"
#include "omta/Parser/Parser.h"
#include "tazu/TazuPasses.h"
#include "tazu/TazuTargetAttr.h"

namespace omta::tazu {

LogicalResult verifyTargets(Operation *root) {
  bool allValid = true;
  root->walk([&](Operation *op) {
    vorn::DenseSet<Attribute> seen;
    std::vector<Attribute> worklist = {op->getPropertiesAsAttribute(), op->getDiscardableAttrDictionary()};
    while (!worklist.empty()) {
      Attribute attr = worklist.back();
      worklist.pop_back();
      if (!attr || !seen.insert(attr).second) continue;
      if (auto target = vorn::dyn_cast<TazuTargetAttr>(attr))
        if (failed(target.verifyInvariants([&] { return op->emitError(); }))) allValid = false;
      // Children go on in reverse so that they are checked in text order.
      size_t first = worklist.size();
      attr.walkImmediateSubElements([&](Attribute sub) { worklist.push_back(sub); }, [](Type) {});
      std::reverse(worklist.begin() + static_cast<std::ptrdiff_t>(first), worklist.end());
    }
  });
  return success(allValid);
}

namespace {

class VerifyTargetsPass final : public PassWrapper<VerifyTargetsPass, OperationPass<void>> {
public:
  vorn::StringRef getArgument() const override { return "tazu-verify-targets"; }
  vorn::StringRef getDescription() const override {
    return "check every #tazu.target in the IR (optimization level, triple, chip, link files)";
  }
  void runOnOperation() override {
    if (failed(verifyTargets(getOperation()))) signalPassFailure();
  }
};

class AttachTargetPass final : public PassWrapper<AttachTargetPass, OperationPass<ModuleOp>> {
public:
  vorn::StringRef getArgument() const override { return "tazu-attach-target"; }
  vorn::StringRef getDescription() const override {
    return "append a #tazu.target made of the options to the 'targets' of each (matching) builtin.module";
  }

  LogicalResult initialize(OMTAContext *context) override {
    Location unknown = UnknownLoc::get(context);
    auto optionError = [&](vorn::StringRef option) {
      return emitError(unknown) << "option '" << option << "' of pass '" << getArgument() << "': ";
    };

    DictionaryAttr flagsAttr;
    if (flags.hasValue()) {
      std::vector<std::string> messages;
      Attribute parsed;
      {
        ScopedDiagnosticHandler collect(context, [&](Diagnostic &diag) {
          messages.push_back(diag.str());
          return success();
        });
        parsed = parseAttribute(flags.getValue(), context);
      }
      flagsAttr = vorn::dyn_cast_or_null<DictionaryAttr>(parsed);
      if (!flagsAttr) {
        InFlightDiagnostic diag = optionError("flags");
        diag << "expected an attribute dictionary such as {fast}, but got '" << flags.getValue() << "'";
        for (const std::string &message : messages) diag << ": " << message;
        return failure();
      }
    }
    ArrayAttr linkFilesAttr;
    if (linkFiles.hasValue()) {
      std::vector<Attribute> paths;
      for (const std::string &path : linkFiles.getValue()) paths.push_back(StringAttr::get(context, path));
      linkFilesAttr = ArrayAttr::get(context, paths);
    }
    moduleNames.reset();
    if (module.hasValue()) {
      try {
        moduleNames.emplace(module.getValue(), std::regex::ECMAScript);
      } catch (const std::regex_error &error) {
        return optionError("module") << "not a regular expression: '" << module.getValue() << "' (" << error.what()
                                     << ")";
      }
    }

    // Each option on its own with the target's verifier, the others at their
    // defaults, so that a failure names the option it is about.
    const int defaultO = TazuTargetAttr::kDefaultO;
    const vorn::StringRef defaultTriple = TazuTargetAttr::kDefaultTriple, defaultChip = TazuTargetAttr::kDefaultChip;
    struct Check {
      const char *option;
      int O;
      vorn::StringRef triple, chip;
      ArrayAttr linkFiles;
    };
    const Check checks[] = {{"O", O, defaultTriple, defaultChip, {}},
                            {"triple", defaultO, triple.getValue(), defaultChip, {}},
                            {"chip", defaultO, defaultTriple, chip.getValue(), {}},
                            {"linkFiles", defaultO, defaultTriple, defaultChip, linkFilesAttr}};
    for (const Check &check : checks)
      if (failed(TazuTargetAttr::verifyInvariants([&] { return optionError(check.option); }, check.O, check.triple,
                                                  check.chip, DictionaryAttr(), check.linkFiles)))
        return failure();

    target = TazuTargetAttr::get(context, O, triple.getValue(), chip.getValue(), flagsAttr, linkFilesAttr);
    return success();
  }

  void runOnOperation() override {
    bool ok = true;
    getOperation().getOperation()->walk([&](Operation *op) {
      if (!vorn::isa<ModuleOp>(op) || !matches(op)) return;
      Attribute existing = op->getDiscardableAttr("targets");
      std::vector<Attribute> targets;
      if (auto array = vorn::dyn_cast_or_null<ArrayAttr>(existing)) {
        targets.assign(array.begin(), array.end());
      } else if (existing) {
        op->emitOpError() << "has a 'targets' attribute that is not an array, so no target can be added to it";
        ok = false;
        return;
      }
      if (std::find(targets.begin(), targets.end(), Attribute(target)) != targets.end()) return;
      targets.push_back(target);
      op->setDiscardableAttr("targets", ArrayAttr::get(op->getContext(), targets));
    });
    if (!ok) signalPassFailure();
  }

private:
  // Every module when no pattern is given; otherwise those whose sym_name
  // matches it as a whole.
  bool matches(Operation *op) const {
    if (!moduleNames) return true;
    auto name = vorn::dyn_cast_or_null<StringAttr>(op->getDiscardableAttr("sym_name"));
    if (!name) return false;
    vorn::StringRef text = name.getValue();
    return std::regex_match(text.begin(), text.end(), *moduleNames);
  }

  PassOption<int> O{*this, "O", "optimization level, 0 to 3", TazuTargetAttr::kDefaultO};
  PassOption<std::string> triple{*this, "triple", "target triple", TazuTargetAttr::kDefaultTriple.str()};
  PassOption<std::string> chip{*this, "chip", "target chip", TazuTargetAttr::kDefaultChip.str()};
  PassOption<std::string> flags{*this, "flags", "compiler flags, an attribute dictionary such as {fast}"};
  PassOption<std::vector<std::string>> linkFiles{*this, "linkFiles", "files to link, separated by commas"};
  PassOption<std::string> module{*this, "module",
                                 "regular expression a module's sym_name must match (default: every module)"};

  TazuTargetAttr target;
  std::optional<std::regex> moduleNames;
};

} // namespace

std::unique_ptr<Pass> createAttachTargetPass() { return std::make_unique<AttachTargetPass>(); }
std::unique_ptr<Pass> createVerifyTargetsPass() { return std::make_unique<VerifyTargetsPass>(); }

} // namespace omta::tazu
