// SPDX-License-Identifier: Apache-2.0
#include "DriverPipeline.h"

#include <algorithm>
#include <cstdio>

#include "omta/IR/Diagnostics.h"
#include "vorn/raw_ostream.h"

namespace omta::tazu {

namespace {
// Turns the pass flags of a command line into one textual pipeline and runs it on each module.
// take() records the flags, prepare() joins them into `pipelineText` and builds a first pass
// manager, and run() uses that one or builds another from the same text. All flags must be taken
// before prepare(), because build() and empty() know the passes only through that text. Timings
// add up over the runs until reportTimings() prints them.
constexpr std::string_view kModule = "builtin.module";

// Help starts at column 32, two spaces plus a field of 30: "--list-passes" has 13 characters and
// gets 17 spaces. A name of 30 or more gets a single space.
void printRow(vorn::raw_ostream &os, std::string_view name, std::string_view help) {
  os << "  " << name;
  os.indent(name.size() < 30 ? static_cast<unsigned>(30 - name.size()) : 1);
  os << help << '\n';
}
} // namespace

// The fixed flags are tested before the registry, so a pass registered under one of their names
// cannot be reached as a flag. NotMine leaves the error message to the caller.
DriverPipeline::Flag DriverPipeline::take(std::string_view name, std::optional<std::string_view> value,
                                          const char *nextArgument, bool &usedNextArgument) {
  vorn::raw_ostream &err = vorn::errs();
  usedNextArgument = false;
  auto noValue = [&](bool &field, bool setTo) {
    // A value that is present but empty, as in "--list-passes=", is refused too.
    if (value) {
      err << toolName << ": '--" << name << "' takes no value\n";
      return Flag::Bad;
    }
    field = setTo;
    return Flag::Taken;
  };
  if (name == "list-passes") return noValue(listPasses, true);
  if (name == "print-ir-after-all") return noValue(printAfterAll, true);
  if (name == "print-ir-before" || name == "print-ir-after") {
    if (!value || value->empty()) {
      err << toolName << ": '--" << name << "' needs a pass name, as in --" << name << "=cse\n";
      return Flag::Bad;
    }
    // Checked here because configure() only compares names, and a misspelled one would silently
    // match no pass.
    if (!registry.lookup(*value)) {
      err << toolName << ": '--" << name << "': unknown pass '" << *value << "'\n";
      return Flag::Bad;
    }
    (name == "print-ir-before" ? printBefore : printAfter).push_back(std::string(*value));
    return Flag::Taken;
  }
  if (name == "pass-statistics") return noValue(statistics, true);
  if (name == "no-verify-each") return noValue(verifyEach, false);
  if (name == "pass-pipeline") {
    if (!value) {
      if (!nextArgument) {
        err << toolName << ": '--pass-pipeline' needs a pipeline, as in --pass-pipeline='builtin.module(cse)'\n";
        return Flag::Bad;
      }
      value = nextArgument;
      // Tells the caller to step over the next argument, which would otherwise be read as an input
      // file or a flag.
      usedNextArgument = true;
    }
    if (pipelineFlag) {
      err << toolName << ": '--pass-pipeline' given twice\n";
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
  // A pass `p` with the value "a=1", anchored on builtin.func, becomes "builtin.func(p{a=1})". One
  // with no anchor, or anchored on the module, stays "p{a=1}".
  if (anchor && *anchor != kModule) element = *anchor + "(" + element + ")";
  // Kept as typed, without its value, for the conflict message in prepare().
  if (firstPassFlag.empty()) firstPassFlag = "--" + std::string(name);
  passFlags.push_back(std::move(element));
  return Flag::Taken;
}

void DriverPipeline::printPassList(vorn::raw_ostream &os) const {
  os << "passes:\n";
  for (const auto &[argument, entry] : registry.entries()) {
    printRow(os, argument, entry.description);
    // The options belong to a pass object, so one is created just to list them.
    std::unique_ptr<Pass> pass = entry.factory();
    for (const PassOptionBase *option : pass->getOptions()) {
      std::string row = "    " + option->getName().str() + "=<" + option->getTypeName().str() + ">";
      os << row;
      // `row` already includes its four leading spaces, so padding to 32 lines up with the help
      // that printRow() writes.
      os.indent(row.size() < 32 ? static_cast<unsigned>(32 - row.size()) : 1);
      os << option->getDescription();
      // A description that says what its default means keeps its own words.
      if (option->getDescription().find("(default:") == vorn::StringRef::npos)
        os << " (default: " << option->printDefault() << ")";
      os << '\n';
    }
  }
}

void DriverPipeline::printUsage(vorn::raw_ostream &os) {
  printRow(os, "--pass-pipeline=PIPELINE", "run PIPELINE, e.g. 'builtin.module(builtin.func(cse,canonicalize))'");
  printRow(os, "--PASS[=OPTIONS]",
           "run the pass PASS with OPTIONS ('name=value ...'); passes run in command-line order");
  printRow(os, "--list-passes", "list the passes, one line of help each, and their options");
  printRow(os, "--print-ir-before=PASS", "print the IR on standard error before each run of PASS");
  printRow(os, "--print-ir-after=PASS", "print the IR on standard error after each run of PASS");
  printRow(os, "--print-ir-after-all", "print the IR on standard error after every pass");
  printRow(os, "--no-verify-each", "do not verify the IR after each pass");
  printRow(os, "--pass-statistics", "print the statistics of each pass on standard error");
}

LogicalResult DriverPipeline::prepare(OMTAContext &context) {
  vorn::raw_ostream &err = vorn::errs();
  if (pipelineFlag && !passFlags.empty()) {
    err << toolName << ": --pass-pipeline cannot be combined with pass flags such as '" << firstPassFlag
        << "'; write every pass into the pipeline\n";
    return failure();
  }
  if (pipelineFlag) {
    pipelineText = *pipelineFlag;
  } else if (!passFlags.empty()) {
    // Flags `a` and `b`, with `b` anchored on builtin.func, give
    // "builtin.module(a,builtin.func(b))".
    pipelineText = std::string(kModule) + "(";
    for (size_t i = 0; i < passFlags.size(); ++i) pipelineText += (i ? "," : "") + passFlags[i];
    pipelineText += ")";
  }
  // Without any pass there is nothing to build; `prepared` stays null and empty() stays true.
  if (pipelineText.empty()) return success();
  prepared = build(context);
  return success(prepared != nullptr);
}

std::unique_ptr<PassManager> DriverPipeline::build(OMTAContext &context) {
  vorn::raw_ostream &err = vorn::errs();
  // The handler covers both parsing and initializing, and goes away when build() returns, so it
  // does not see diagnostics of the later run.
  ScopedDiagnosticHandler report(&context, [&](Diagnostic &diag) {
    err << toolName << ": ";
    if (diag.getSeverity() != DiagnosticSeverity::Error) err << getSeverityName(diag.getSeverity()) << ": ";
    err << diag.str() << '\n';
    for (const auto &note : diag.getNotes()) err << toolName << ": note: " << note->str() << '\n';
    return success();
  });
  auto pm = std::make_unique<PassManager>(&context);
  pm->setExtensions(registry.shareExtensions());
  std::string error;
  if (failed(parsePassPipeline(pipelineText, *pm, registry, error))) {
    err << toolName << ": " << error << '\n';
    return nullptr;
  }
  if (failed(pm->initialize())) return nullptr;
  return pm;
}

// Applied by run() to every manager, prepared or newly built, so that all modules are handled
// under the same flags.
void DriverPipeline::configure(PassManager &pm, bool timing) const {
  pm.enableVerifier(verifyEach);
  pm.enableTiming(timing);
  if (printAfterAll || !printBefore.empty() || !printAfter.empty()) {
    auto named = [](const std::vector<std::string> &names) {
      // The names are copied into the callback, which therefore does not depend on the lifetime of
      // the vector it was made from.
      return [names](const Pass &pass) {
        return std::find(names.begin(), names.end(), pass.getArgument().str()) != names.end();
      };
    };
    IRPrinting printing;
    // An empty list matches no pass, so asking only for printing after a pass prints nothing
    // before it.
    printing.before = named(printBefore);
    if (printAfterAll) printing.after = [](const Pass &) { return true; };
    else printing.after = named(printAfter);
    pm.enableIRPrinting(std::move(printing));
  }
}

LogicalResult DriverPipeline::run(ModuleOp module, bool timing) {
  OMTAContext *context = module.getContext();
  std::unique_ptr<PassManager> pm;
  // The prepared manager was initialized in one context and serves only a module of that context.
  // Moving it out leaves `prepared` null, so a later run builds its own.
  if (prepared && prepared->getContext() == context) pm = std::move(prepared);
  else pm = build(*context);
  if (!pm) return failure();
  configure(*pm, timing);
  LogicalResult result = pm->run(module.getOperation());
  if (timing) {
    // The manager ends with this call, so its times are kept here. The first run supplies the rows
    // and later ones add to them by index, which relies on the same pipeline giving the same
    // order: 2 ms and then 3 ms make 5 ms.
    if (timings.empty()) timings = pm->getTimings();
    else
      for (size_t i = 0; i < timings.size() && i < pm->getTimings().size(); ++i)
        timings[i].elapsed += pm->getTimings()[i].elapsed;
  }
  // Statistics are printed for each run, failed ones included, and are not summed as the times
  // are.
  if (statistics) {
    pm->printStatistics(vorn::errs());
    vorn::errs().flush();
  }
  return result;
}

void DriverPipeline::reportTimings(vorn::raw_ostream &os) const {
  if (timings.empty()) return;
  os << "  pass                time (ms)\n";
  char line[128];
  for (const PassTiming &timing : timings) {
    // Nesting shows as two spaces per level, inside the 24-character name field, so the time
    // column stays aligned until a name outgrows it.
    std::string name = std::string(2 * timing.depth, ' ') + timing.name;
    std::snprintf(line, sizeof(line), "    %-24s %12.3f\n", name.c_str(),
                  std::chrono::duration<double, std::milli>(timing.elapsed).count());
    os << line;
  }
}

} // namespace omta::tazu
