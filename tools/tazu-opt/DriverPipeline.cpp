// SPDX-License-Identifier: Apache-2.0
#include "DriverPipeline.h"

#include <cstdio>

#include "omta/IR/Diagnostics.h"
#include "vorn/raw_ostream.h"

namespace omta::tazu {

namespace {
constexpr std::string_view kModule = "builtin.module";

void printRow(vorn::raw_ostream &os, std::string_view name, std::string_view help) {
  os << "  " << name;
  os.indent(name.size() < 30 ? static_cast<unsigned>(30 - name.size()) : 1);
  os << help << '\n';
}
} // namespace

DriverPipeline::Flag DriverPipeline::take(std::string_view name, std::optional<std::string_view> value,
                                          const char *nextArgument, bool &usedNextArgument) {
  vorn::raw_ostream &err = vorn::errs();
  usedNextArgument = false;
  auto noValue = [&](bool &field, bool setTo) {
    if (value) {
      err << "tazu-opt: '--" << name << "' takes no value\n";
      return Flag::Bad;
    }
    field = setTo;
    return Flag::Taken;
  };
  if (name == "list-passes") return noValue(listPasses, true);
  if (name == "pass-statistics") return noValue(statistics, true);
  if (name == "no-verify-each") return noValue(verifyEach, false);
  if (name == "pass-pipeline") {
    if (!value) {
      if (!nextArgument) {
        err << "tazu-opt: '--pass-pipeline' needs a pipeline, as in --pass-pipeline='builtin.module(cse)'\n";
        return Flag::Bad;
      }
      value = nextArgument;
      usedNextArgument = true;
    }
    if (pipelineFlag) {
      err << "tazu-opt: '--pass-pipeline' given twice\n";
      return Flag::Bad;
    }
    pipelineFlag = std::string(*value);
    return Flag::Taken;
  }
  const PassRegistry::Entry *entry = registry.lookup(name);
  if (!entry) return Flag::NotMine;
  std::string element(name);
  if (value) element += "{" + std::string(*value) + "}";
  // A pass anchored below the module runs on each operation of its anchor.
  std::optional<std::string> anchor = entry->factory()->getOpName();
  if (anchor && *anchor != kModule) element = *anchor + "(" + element + ")";
  if (firstPassFlag.empty()) firstPassFlag = "--" + std::string(name);
  passFlags.push_back(std::move(element));
  return Flag::Taken;
}

void DriverPipeline::printPassList(vorn::raw_ostream &os) const {
  os << "passes:\n";
  for (const auto &[argument, entry] : registry.entries()) printRow(os, argument, entry.description);
}

void DriverPipeline::printUsage(vorn::raw_ostream &os) {
  printRow(os, "--pass-pipeline=PIPELINE", "run PIPELINE, e.g. 'builtin.module(builtin.func(cse,canonicalize))'");
  printRow(os, "--PASS[=OPTIONS]",
           "run the pass PASS with OPTIONS ('name=value ...'); passes run in command-line order");
  printRow(os, "--list-passes", "list the passes, one line of help each");
  printRow(os, "--no-verify-each", "do not verify the IR after each pass");
  printRow(os, "--pass-statistics", "print the statistics of each pass on standard error");
}

LogicalResult DriverPipeline::prepare(const std::function<void(OMTAContext &)> &loadDialects) {
  vorn::raw_ostream &err = vorn::errs();
  if (pipelineFlag && !passFlags.empty()) {
    err << "tazu-opt: --pass-pipeline cannot be combined with pass flags such as '" << firstPassFlag
        << "'; write every pass into the pipeline\n";
    return failure();
  }
  if (pipelineFlag) {
    pipelineText = *pipelineFlag;
  } else if (!passFlags.empty()) {
    pipelineText = std::string(kModule) + "(";
    for (size_t i = 0; i < passFlags.size(); ++i) pipelineText += (i ? "," : "") + passFlags[i];
    pipelineText += ")";
  }
  if (pipelineText.empty()) return success();

  // The same checks each run makes, once, before any input is read.
  OMTAContext context;
  loadDialects(context);
  ScopedDiagnosticHandler report(&context, [&](Diagnostic &diag) {
    err << "tazu-opt: " << diag.str() << '\n';
    return success();
  });
  PassManager pm(&context);
  std::string error;
  if (failed(parsePassPipeline(pipelineText, pm, registry, error))) {
    err << "tazu-opt: " << error << '\n';
    return failure();
  }
  return pm.initialize();
}

LogicalResult DriverPipeline::run(ModuleOp module, bool timing) {
  OMTAContext *context = module.getContext();
  PassManager pm(context);
  std::string error;
  if (failed(parsePassPipeline(pipelineText, pm, registry, error)))
    return emitError(module.getLoc()) << error; // prepare() has read it once already
  pm.enableVerifier(verifyEach);
  pm.enableTiming(timing);
  LogicalResult result = pm.run(module.getOperation());
  if (timing) {
    if (timings.empty()) timings = pm.getTimings();
    else
      for (size_t i = 0; i < timings.size() && i < pm.getTimings().size(); ++i)
        timings[i].elapsed += pm.getTimings()[i].elapsed;
  }
  if (statistics) {
    pm.printStatistics(vorn::errs());
    vorn::errs().flush();
  }
  return result;
}

void DriverPipeline::reportTimings(vorn::raw_ostream &os) const {
  if (timings.empty()) return;
  os << "  pass                time (ms)\n";
  char line[128];
  for (const PassTiming &timing : timings) {
    std::string name = std::string(2 * timing.depth, ' ') + timing.name;
    std::snprintf(line, sizeof(line), "    %-24s %12.3f\n", name.c_str(),
                  std::chrono::duration<double, std::milli>(timing.elapsed).count());
    os << line;
  }
}

} // namespace omta::tazu
