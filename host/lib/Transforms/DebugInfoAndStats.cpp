// SPDX-License-Identifier: Apache-2.0
// strip-debuginfo and print-op-stats: a pass that rewrites every location and
// one that only counts.
#include <map>
#include <string>

#include "omta/IR/BuiltinDialect.h"
#include "omta/Transforms/Passes.h"
#include "vorn/raw_ostream.h"

namespace omta {

namespace {

// Strips locations, counts operations and registers the host passes. The stripping pass overwrites
// locations throughout the operation it runs on, while the counting pass gathers names in a map
// and prints them through errs() without changing the IR. registerHostPasses adds both to the
// registry next to cse, canonicalize and the LICM pass.
class StripDebugInfoPass final : public PassWrapper<StripDebugInfoPass, OperationPass<void>> {
public:
  vorn::StringRef getArgument() const override { return "strip-debuginfo"; }
  vorn::StringRef getDescription() const override {
    return "replace the location of every operation and block argument by the unknown location";
  }

  void runOnOperation() override {
    Location unknown = UnknownLoc::get(&getContext());
    getOperation()->walk([&](Operation *op) {
      op->setLoc(unknown);
      // Block arguments are not operations, so the walk does not visit them, and their locations
      // need this loop.
      for (Region &region : op->getRegions())
        for (const auto &block : region)
          for (BlockArgument argument : block->getArguments()) argument.setLoc(unknown);
    });
  }
};

// Anchored on the module: one report for the whole input, whatever runs in
// parallel below it.
class PrintOpStatsPass final : public PassWrapper<PrintOpStatsPass, OperationPass<ModuleOp>> {
public:
  vorn::StringRef getArgument() const override { return "print-op-stats"; }
  vorn::StringRef getDescription() const override {
    return "print on standard error one line 'NAME COUNT' per operation name, sorted by name";
  }

  void runOnOperation() override {
    // The ordered map is what sorts the report by name.
    std::map<std::string, uint64_t, std::less<>> counts;
    getOperation().getOperation()->walk([&](Operation *op) { ++counts[op->getName().getStringRef().str()]; });
    vorn::raw_ostream &os = vorn::errs();
    for (const auto &[name, count] : counts) os << name << " " << count << "\n";
    os.flush();
  }
};

} // namespace

std::unique_ptr<Pass> createStripDebugInfoPass() { return std::make_unique<StripDebugInfoPass>(); }
std::unique_ptr<Pass> createPrintOpStatsPass() { return std::make_unique<PrintOpStatsPass>(); }

void registerHostPasses(PassRegistry &registry) {
  // Both lambdas hold this pointer, so the extensions stay alive as long as either can still
  // create a pass. Passes made this way use them in place of the pass manager's.
  std::shared_ptr<const PassExtensions> extensions = registry.shareExtensions();
  registry.registerPass([extensions] { return createCSEPass(extensions); });
  registry.registerPass([extensions] { return createCanonicalizerPass(extensions); });
  registry.registerPass(&createLICMPass);
  registry.registerPass<StripDebugInfoPass>();
  registry.registerPass<PrintOpStatsPass>();
}

} // namespace omta
