// SPDX-License-Identifier: Apache-2.0
// The pass flags of tazu-opt: --pass-pipeline, one flag per registered pass,
// --list-passes, --no-verify-each and --pass-statistics, and the running of
// what they ask for on each module the driver reads.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "omta/IR/BuiltinDialect.h"
#include "omta/Pass/PassManager.h"
#include "omta/Pass/PassRegistry.h"

namespace vorn {
class raw_ostream;
} // namespace vorn

namespace omta::tazu {

class DriverPipeline {
public:
  DriverPipeline(const PassRegistry &registry, std::string toolName)
      : registry(registry), toolName(std::move(toolName)) {}

  enum class Flag { NotMine, Taken, Bad };
  // Takes the flag `name` (without its dashes) with its "=value", if it is
  // one of these; `nextArgument` supplies the value of "--pass-pipeline X".
  // A bad use is reported on standard error.
  Flag take(std::string_view name, std::optional<std::string_view> value, const char *nextArgument,
            bool &usedNextArgument);

  bool wantsPassList() const { return listPasses; }
  void printPassList(vorn::raw_ostream &os) const;
  static void printUsage(vorn::raw_ostream &os);

  // Checks the whole pipeline, options included, and initializes it in
  // `context`, the one the first input is then read into, before the driver
  // reads anything; reports and fails.
  LogicalResult prepare(OMTAContext &context);

  bool empty() const { return pipelineText.empty(); }
  // Runs the pipeline on `module`: the one prepared when the module is in
  // its context, else one initialized in the module's. A pass that fails
  // has said why.
  LogicalResult run(ModuleOp module, bool timing);
  // Whether the IR is verified after the last pass.
  bool verifiesEach() const { return verifyEach; }

  // The time of each pass summed over every run, after the phases' table.
  void reportTimings(vorn::raw_ostream &os) const;

private:
  // Reads the pipeline into a pass manager on `context` and initializes it
  // there; a diagnostic of a pass's initialize is written once, as
  // "TOOL: MESSAGE" (an error) or "TOOL: warning: MESSAGE".
  std::unique_ptr<PassManager> build(OMTAContext &context);
  void configure(PassManager &pm, bool timing) const;

  const PassRegistry &registry;
  std::string toolName;
  std::unique_ptr<PassManager> prepared;
  std::vector<std::string> printBefore, printAfter;
  bool printAfterAll = false;
  std::optional<std::string> pipelineFlag;
  std::vector<std::string> passFlags; // "name" or "name{options}", in command-line order
  std::string firstPassFlag;
  std::string pipelineText;
  bool listPasses = false;
  bool verifyEach = true;
  bool statistics = false;
  std::vector<PassTiming> timings;
};

} // namespace omta::tazu
