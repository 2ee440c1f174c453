// SPDX-License-Identifier: Apache-2.0
// The tazu-opt driver: reads textual IR or bytecode, verifies it and writes
// it back as text or bytecode.
#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "omta/Bytecode/Bytecode.h"
#include "omta/Dialect/Builtin/BuiltinDialect.h"
#include "omta/Dialect/VORN/VORNDialect.h"
#include "omta/IR/Verifier.h"
#include "omta/Parser/Parser.h"
#include "omta/Parser/SourceMgr.h"
#include "omta/Pass/PassRegistry.h"
#include "vorn/AtomicOutputFile.h"
#include "vorn/FunctionRef.h"
#include "vorn/Sanitizers.h"
#include "vorn/raw_ostream.h"

#include "DriverPipeline.h"
#include "tazu/OpDeclarations.h"
#include "tazu/TazuDialect.h"
#include "tazu/TazuLint.h"
#include "tazu/TazuOptMain.h"
#include "tazu/TazuPasses.h"
#include "tazu/TazuTargetAttr.h"
#include "tazu/TileRules.h"
#include "tazu/Version.h"

namespace {

using namespace omta;
using omta::tazu::DriverPipeline;
using omta::tazu::TazuOptConfig;

//===----------------------------------------------------------------------===//
// Options
//===----------------------------------------------------------------------===//

// Sanitized builds free the IR on exit whatever the command line says, so that
// every run is leak-checked however a test or a script starts it (and a race
// in the teardown is seen under ThreadSanitizer).
constexpr bool kFreeOnExitByDefault = vorn::kLeakSanitizer || vorn::kThreadSanitizer;

struct Options {
  // What messages begin with: the driver's name.
  std::string toolName = "tazu-opt";
  const TazuOptConfig *config = nullptr;
  std::string inputPath = "-";
  std::string outputPath = "-";
  bool verifyDiagnostics = false;
  bool splitInputFile = false;
  bool emitBytecode = false;
  bool printGeneric = false;
  bool printDebugInfo = false;
  bool noVerify = false;
  bool allowUnregisteredDialect = false;
  bool verifyTargets = false;
  bool timing = false;
  bool explain = false;
  bool lint = false;
  bool lintAsErrors = false;
  bool json = false;
  // --list-tile-configs=OP: the operation named, when given.
  std::optional<std::string> listTileConfigs;
  DriverPipeline *pipeline = nullptr; // the pass flags
  bool freeOnExit = kFreeOnExitByDefault;
  unsigned threads = 0; // 0: one per core
  // --describe-op=OP: the operation named, when given.
  std::optional<std::string> describeOp;
};

// Every boolean flag, with the help line it is listed under.
struct FlagSpec {
  std::string_view name;
  bool Options::*field;
  std::string_view help;
};
constexpr FlagSpec kFlags[] = {
    {"verify-diagnostics", &Options::verifyDiagnostics,
     "check the expected-* annotations of the input instead of printing diagnostics"},
    {"split-input-file", &Options::splitInputFile,
     "handle each '// -----' part of the input on its own; outputs are joined by '// -----'"},
    {"emit-bytecode", &Options::emitBytecode, "write bytecode instead of text"},
    {"print-generic", &Options::printGeneric, "print every operation in the generic form"},
    {"print-debuginfo", &Options::printDebugInfo, "print the locations of operations"},
    {"no-verify", &Options::noVerify, "skip the verifier"},
    {"allow-unregistered-dialect", &Options::allowUnregisteredDialect,
     "accept operations of unknown dialects in generic form"},
    {"verify-targets", &Options::verifyTargets,
     "check every #tazu.target in the IR (optimization level, triple, chip, link files)"},
    {"timing", &Options::timing,
     "report the time of each phase (read, parse, verify, print or write) on standard error"},
    {"explain", &Options::explain,
     "follow 2D block verifier errors with the legal values and the nearest legal configuration, and "
     "unknown operation names with the nearest registered one"},
    {"lint", &Options::lint, "after successful verification, warn of likely mistakes the verifier accepts"},
    {"lint-as-errors", &Options::lintAsErrors, "as --lint, reporting the findings as errors"},
    {"json", &Options::json, "with --list-tile-configs: print the rows as one JSON array of objects"},
    {"free-on-exit", &Options::freeOnExit,
     "free the IR before exiting (by default the process exits without, which is faster)"},
};

void printUsage(vorn::raw_ostream &os, const Options &options) {
  os << "usage: " << options.toolName
     << " [FILE|-] [-o OUT] [flags]\n\n"
        "Reads textual IR or bytecode (recognised by its magic bytes) from FILE, or\n"
        "from standard input when FILE is '-' or absent, verifies it and prints it\n"
        "as text to OUT (standard output by default).\n\nflags:\n";
  for (const FlagSpec &flag : kFlags) {
    os << "  --" << flag.name;
    os.indent(flag.name.size() < 28 ? static_cast<unsigned>(28 - flag.name.size()) : 1);
    os << flag.help << '\n';
  }
  // The flags with a value, each a row aligned with the boolean flags above.
  auto row = [&](std::string_view flag, std::string_view help) {
    os << "  " << flag;
    os.indent(flag.size() < 30 ? static_cast<unsigned>(30 - flag.size()) : 1);
    os << help << '\n';
  };
  row("--list-tile-configs=OP",
      "list the legal configurations of blockload2d, blockstore2d or blockprefetch2d; reads no input");
  DriverPipeline::printUsage(os);
  row("--threads=N", "work on N threads (default: one per core; 1: the calling thread alone)");
  row("--describe-op=OP",
      "describe the operation OP (tazu.mma or mma): syntax, operands, properties, purity; reads no input");
  row("-o OUT", "write the output to OUT ('-' for standard output)");
  for (const TazuOptConfig::Flag &flag : options.config->flags) row("--" + flag.name, flag.help);
  row("--help", "print this help");
  row("--version", "print the version of Tazu and of the bytecode format it writes");
}

// The extra flag of the driver's configuration that `name` ("flag" or
// "flag=value") names, if any.
const TazuOptConfig::Flag *findExtraFlag(const TazuOptConfig &config, std::string_view name) {
  std::string_view bare = name.substr(0, name.find('='));
  for (const TazuOptConfig::Flag &flag : config.flags)
    if (flag.name == bare) return &flag;
  return nullptr;
}

// Reads the command line into `options`. Returns the exit status when the
// program is done (help, or a usage error), nothing when it should go on.
std::optional<int> parseOptions(int argc, char **argv, Options &options) {
  vorn::raw_ostream &err = vorn::errs();
  bool sawInput = false;
  bool optionsEnded = false;
  auto setInput = [&](std::string_view path) -> bool {
    if (sawInput) {
      err << options.toolName << ": more than one input file given ('" << options.inputPath << "' and '" << path
          << "')\n";
      return false;
    }
    sawInput = true;
    options.inputPath = std::string(path);
    return true;
  };
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (optionsEnded || arg == "-" || !arg.starts_with("-")) {
      if (!setInput(arg)) return 1;
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg == "-o" || arg == "--o") {
      if (i + 1 >= argc) {
        err << options.toolName << ": '-o' needs a file name\n";
        return 1;
      }
      options.outputPath = argv[++i];
      continue;
    }
    if (arg.starts_with("-o=")) {
      options.outputPath = std::string(arg.substr(3));
      continue;
    }
    std::string_view name = arg.substr(arg.starts_with("--") ? 2 : 1);
    if (name.starts_with("describe-op=")) {
      options.describeOp = std::string(name.substr(name.find('=') + 1));
      continue;
    }
    if (name.starts_with("list-tile-configs=")) {
      options.listTileConfigs = std::string(name.substr(name.find('=') + 1));
      continue;
    }
    if (name.starts_with("threads=")) {
      std::string_view count = name.substr(8);
      unsigned value = 0;
      auto [end, ec] = std::from_chars(count.data(), count.data() + count.size(), value);
      if (count.empty() || ec != std::errc() || end != count.data() + count.size() || value == 0 || value > 1024) {
        err << options.toolName << ": '--threads' needs a number of threads from 1 to 1024, not '" << count << "'\n";
        return 1;
      }
      options.threads = value;
      continue;
    }
    if (name == "help" || name == "h") {
      printUsage(vorn::outs(), options);
      vorn::outs().flush();
      return 0;
    }
    if (name == "version") {
      vorn::outs() << "Tazu " << omta::tazu::kVersionString << " (bytecode format " << getBytecodeFormatVersion()
                   << ")\n";
      vorn::outs().flush();
      return 0;
    }
    const FlagSpec *flag = nullptr;
    for (const FlagSpec &candidate : kFlags)
      if (candidate.name == name) flag = &candidate;
    if (const TazuOptConfig::Flag *extra = findExtraFlag(*options.config, name)) {
      size_t equals = name.find('=');
      std::optional<std::string_view> value;
      if (equals != std::string_view::npos) value = name.substr(equals + 1);
      if (std::optional<std::string> error = extra->handle(value)) {
        err << options.toolName << ": option '--" << extra->name << "': " << *error << '\n';
        return 1;
      }
      continue;
    }
    if (!flag) {
      size_t equals = name.find('=');
      std::optional<std::string_view> value;
      if (equals != std::string_view::npos) value = name.substr(equals + 1);
      bool usedNext = false;
      switch (options.pipeline->take(name.substr(0, equals), value, i + 1 < argc ? argv[i + 1] : nullptr, usedNext)) {
      case DriverPipeline::Flag::Taken: i += usedNext ? 1 : 0; continue;
      case DriverPipeline::Flag::Bad: return 1;
      case DriverPipeline::Flag::NotMine: break;
      }
      err << options.toolName << ": unknown option '" << arg << "' (see --help)\n";
      return 1;
    }
    options.*(flag->field) = true;
  }
  return std::nullopt;
}

//===----------------------------------------------------------------------===//
// Phases
//===----------------------------------------------------------------------===//

// Wall-clock time of each phase of a run, summed over the parts of a split
// input, for --timing. Cheap enough to run always; only the report is optional.
class PhaseTimes {
public:
  enum Phase : uint8_t { Read, Parse, ReadBytecode, Verify, Passes, Print, WriteBytecode, Output, kNumPhases };

  template <typename Fn> decltype(auto) time(Phase phase, Fn &&fn) {
    struct Stop {
      PhaseTimes &times;
      Phase phase;
      std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
      ~Stop() {
        times.elapsed[phase] += std::chrono::steady_clock::now() - start;
        times.ran[phase] = true;
      }
    } stop{*this, phase};
    return fn();
  }

  void report(vorn::raw_ostream &os, std::string_view tool) const {
    static constexpr std::array<const char *, kNumPhases> kNames = {"read input",     "parse text",  "read bytecode",
                                                                    "verify",         "run passes",  "print text",
                                                                    "write bytecode", "write output"};
    std::chrono::duration<double, std::milli> total{};
    for (auto phase : elapsed) total += phase;
    char line[96];
    auto row = [&](const char *name, std::chrono::duration<double, std::milli> ms) {
      double share = total.count() > 0 ? 100 * ms.count() / total.count() : 0;
      std::snprintf(line, sizeof(line), "  %-16s %12.3f %7.1f%%\n", name, ms.count(), share);
      os << line;
    };
    os << tool << " timing:\n  phase               time (ms)   share\n";
    for (size_t i = 0; i < kNumPhases; ++i)
      if (ran[i]) row(kNames[i], elapsed[i]);
    row("total", total);
  }

private:
  std::array<std::chrono::steady_clock::duration, kNumPhases> elapsed{};
  std::array<bool, kNumPhases> ran{};
};

// The whole content of a file descriptor. A regular file is read into a
// buffer of its size at once (a 64 KiB chunk loop cost a tenth of a large
// run); a pipe, or a file that grows meanwhile, goes on in chunks until EOF.
bool readAll(int fd, std::string &out) {
  size_t size = 0;
  struct stat info;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
    out.resize(static_cast<size_t>(info.st_size) + 1);
  while (true) {
    if (size == out.size()) out.resize(std::max<size_t>(out.size() * 2, 1 << 16));
    ssize_t n = ::read(fd, out.data() + size, out.size() - size);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      out.resize(size);
      return false;
    }
    size += static_cast<size_t>(n);
  }
  out.resize(size);
  return true;
}

// Reads the input file (or standard input); reports and fails when it cannot.
std::optional<std::string> readInput(const std::string &path, std::string_view tool) {
  std::string contents;
  if (path == "-") {
    if (readAll(0, contents)) return contents;
    vorn::errs() << tool << ": cannot read standard input: " << std::strerror(errno) << '\n';
    return std::nullopt;
  }
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    vorn::errs() << tool << ": cannot open input file '" << path << "': " << std::strerror(errno) << '\n';
    return std::nullopt;
  }
  bool ok = readAll(fd, contents);
  int savedErrno = errno;
  ::close(fd);
  if (!ok) {
    vorn::errs() << tool << ": cannot read input file '" << path << "': " << std::strerror(savedErrno) << '\n';
    return std::nullopt;
  }
  return contents;
}

// A context for one input (or one part of it), with the dialects loaded and
// the configuration's callback run on it, before anything is read into it.
std::unique_ptr<OMTAContext> makeContext(const Options &options) {
  auto context = std::make_unique<OMTAContext>();
  context->setThreadCount(options.threads);
  context->getOrLoadDialect<BuiltinDialect>();
  context->getOrLoadDialect<VORN::VORNDialect>();
  context->getOrLoadDialect<tazu::TazuDialect>()->setExplainVerifierErrors(options.explain);
  context->allowUnregisteredDialects(options.allowUnregisteredDialect);
  if (options.config->setUpContext) options.config->setUpContext(*context);
  return context;
}

OwningOpRef<ModuleOp> parseText(SourceMgr &mgr, unsigned bufferId, OMTAContext &context, const Options &options) {
  ParserConfig config;
  config.suggestOperationNames = options.explain;
  return parseSourceBuffer(mgr, bufferId, &context, config);
}

OwningOpRef<ModuleOp> parseBytecode(std::string_view buffer, vorn::StringRef name, OMTAContext &context) {
  return readBytecode(vorn::StringRef(buffer), &context, name);
}

LogicalResult verifyModule(ModuleOp module) { return verify(module.getOperation()); }

LogicalResult printModule(ModuleOp module, const Options &options, bool verified, vorn::raw_ostream &os) {
  if (options.emitBytecode) return writeBytecode(module.getOperation(), os);
  OpPrintingFlags flags;
  flags.printGenericForm(options.printGeneric).enableDebugInfo(options.printDebugInfo).assumeVerified(verified);
  return module.getOperation()->printChecked(os, flags);
}

// Reads, verifies and prints one input (or one part of it) in a context of
// its own, so that nothing of one part leaks into the next. In
// --verify-diagnostics mode the result is the check of the annotations.
// The text is taken, not copied: a large input is held once, by the source
// manager that locations and diagnostics read it from.
LogicalResult processBuffer(std::unique_ptr<OMTAContext> owned, std::string contents, const std::string &bufferName,
                            unsigned lineOffset, const Options &options, vorn::raw_ostream &os, PhaseTimes &times) {
  // Freeing a large module costs a good part of a run, and the process is
  // about to exit: unless asked to free it, the context and the IR are let go
  // without destruction (their memory goes back with the process).
  OMTAContext &context = *owned;
  SourceMgr mgr;
  bool bytecode = isBytecode(vorn::StringRef(contents));
  // Bytecode has no source lines to show; its diagnostics print without them.
  std::optional<unsigned> bufferId;
  if (!bytecode)
    bufferId =
        times.time(PhaseTimes::Parse, [&] { return mgr.addBuffer(std::move(contents), bufferName, lineOffset); });

  std::optional<SourceMgrDiagnosticVerifierHandler> verifier;
  std::optional<SourceMgrDiagnosticHandler> printer;
  if (options.verifyDiagnostics) verifier.emplace(mgr, &context, vorn::errs());
  else printer.emplace(mgr, &context, vorn::errs());

  auto run = [&]() -> LogicalResult {
    OwningOpRef<ModuleOp> module =
        bytecode ? times.time(PhaseTimes::ReadBytecode, [&] { return parseBytecode(contents, bufferName, context); })
                 : times.time(PhaseTimes::Parse, [&] { return parseText(mgr, *bufferId, context, options); });
    if (!module) return failure();
    ModuleOp moduleOp = options.freeOnExit ? module.get() : module.release();
    bool verified = false;
    if (!options.noVerify) {
      if (failed(times.time(PhaseTimes::Verify, [&] { return verifyModule(moduleOp); }))) return failure();
      verified = true;
    }
    if (verified && (options.lint || options.lintAsErrors) &&
        failed(tazu::lintOperations(moduleOp.getOperation(), options.lintAsErrors)))
      return failure();
    if (options.verifyTargets &&
        failed(times.time(PhaseTimes::Verify, [&] { return tazu::verifyTargets(moduleOp.getOperation()); })))
      return failure();
    if (!options.pipeline->empty()) {
      if (failed(times.time(PhaseTimes::Passes, [&] { return options.pipeline->run(moduleOp, options.timing); })))
        return failure();
      verified = verified && options.pipeline->verifiesEach();
    }
    return times.time(options.emitBytecode ? PhaseTimes::WriteBytecode : PhaseTimes::Print,
                      [&] { return printModule(moduleOp, options, verified, os); });
  };
  LogicalResult result = run();
  if (verifier) result = verifier->finish();
  if (!options.freeOnExit) (void)owned.release();
  return result;
}

// `first` is the context of the first part, made (and the pipeline
// initialized in it) before the input was read.
LogicalResult processInput(std::unique_ptr<OMTAContext> first, std::string input, const Options &options,
                           vorn::raw_ostream &os, PhaseTimes &times) {
  std::string name = options.inputPath == "-" ? "<stdin>" : options.inputPath;
  if (!options.splitInputFile || isBytecode(vorn::StringRef(input)))
    return processBuffer(std::move(first), std::move(input), name, 0, options, os, times);
  // Every part is handled, even after one fails, so that one run reports all.
  bool allSucceeded = true;
  std::vector<InputPart> parts = omta::splitInputFile(input);
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) os << "// -----\n";
    std::unique_ptr<OMTAContext> context = i == 0 ? std::move(first) : makeContext(options);
    if (failed(processBuffer(std::move(context), std::string(parts[i].text), name, parts[i].lineOffset, options, os,
                             times)))
      allSucceeded = false;
  }
  return success(allSucceeded);
}

// Standard output gets what is produced as it is produced, even when a part
// fails. A file gets it only after a run that succeeded, and then whole: it
// is written to a temporary beside it and renamed over it, so a failed run, a
// full disk or a concurrent writer never leaves it partial or mixed. Either
// way the output streams through a buffer; it is never held whole in memory.
LogicalResult writeOutput(const std::string &path, std::string_view tool, PhaseTimes &times,
                          vorn::function_ref<LogicalResult(vorn::raw_ostream &)> produce, LogicalResult &produced) {
  if (path == "-") {
    vorn::raw_fd_ostream out(1);
    produced = produce(out);
    times.time(PhaseTimes::Output, [&] { out.flush(); });
    if (!out.hasError()) return success();
    vorn::errs() << tool << ": cannot write standard output: " << out.getError().message() << '\n';
    return failure();
  }
  std::error_code error;
  std::unique_ptr<vorn::AtomicOutputFile> file = vorn::AtomicOutputFile::create(path, error);
  if (!file) {
    vorn::errs() << tool << ": cannot open output file '" << path << "': " << error.message() << '\n';
    produced = failure();
    return failure();
  }
  produced = produce(file->os());
  if (failed(produced)) return success(); // the file is left as it was
  error = times.time(PhaseTimes::Output, [&] { return file->commit(); });
  if (!error) return success();
  vorn::errs() << tool << ": cannot write output file '" << path << "': " << error.message() << '\n';
  return failure();
}

// What a flag that reads no input writes (a listing, a description), to the
// output as a run's output is written; the exit status.
int writeReport(const Options &options, vorn::function_ref<void(vorn::raw_ostream &)> write) {
  PhaseTimes times;
  LogicalResult produced = failure();
  LogicalResult written = writeOutput(
      options.outputPath, options.toolName, times,
      [&](vorn::raw_ostream &os) {
        write(os);
        return success();
      },
      produced);
  return succeeded(produced) && succeeded(written) ? 0 : 1;
}

// --list-tile-configs=OP: the legal configurations of a 2D block operation,
// from the tile rules alone; no input is read.
int listTileConfigs(const std::string &opName, const Options &options) {
  std::optional<tazu::TileOp> op = tazu::symbolizeTileOp(opName);
  if (!op) {
    vorn::errs() << options.toolName << ": --list-tile-configs: unknown operation '" << opName
                 << "' (expected blockload2d, blockstore2d or blockprefetch2d)\n";
    return 1;
  }
  return writeReport(options, [&](vorn::raw_ostream &os) { tazu::printTileConfigListing(*op, options.json, os); });
}

// --describe-op=OP: the operation's declaration, as the library states it; no
// input is read. A name without a dialect is Tazu's; a declared operation of
// the host's dialects is found by its full name.
int describeOp(const std::string &opName, const Options &options) {
  std::string fullName = vorn::StringRef(opName).starts_with("tazu.") ? opName : "tazu." + opName;
  const OpDeclaration *declaration = tazu::lookupOpDeclaration(fullName);
  if (!declaration && opName.find('.') != std::string::npos) {
    OMTAContext context;
    context.getOrLoadDialect<BuiltinDialect>();
    context.getOrLoadDialect<VORN::VORNDialect>();
    declaration = lookupOpDeclaration(opName, &context);
  }
  if (!declaration) {
    vorn::errs() << options.toolName << ": --describe-op: unknown operation '" << opName << "'\n";
    return 1;
  }
  return writeReport(options, [&](vorn::raw_ostream &os) { printOpDeclaration(*declaration, os); });
}

} // namespace

int omta::tazu::tazuOptMain(int argc, char **argv, PassRegistry &registry) {
  return tazuOptMain(argc, argv, registry, TazuOptConfig());
}

int omta::tazu::tazuOptMain(int argc, char **argv, PassRegistry &registry, const TazuOptConfig &config) {
  Options options;
  options.config = &config;
  if (!config.toolName.empty()) {
    options.toolName = config.toolName;
  } else if (argc > 0 && argv[0] && *argv[0]) {
    std::string_view program = argv[0];
    if (size_t slash = program.rfind('/'); slash != std::string_view::npos) program = program.substr(slash + 1);
    if (!program.empty()) options.toolName = std::string(program);
  }
  DriverPipeline pipeline(registry, options.toolName);
  options.pipeline = &pipeline;
  if (std::optional<int> status = parseOptions(argc, argv, options)) return *status;
  if (pipeline.wantsPassList()) {
    pipeline.printPassList(vorn::outs());
    vorn::outs().flush();
    return 0;
  }
  if (options.listTileConfigs) return listTileConfigs(*options.listTileConfigs, options);
  if (options.describeOp) return describeOp(*options.describeOp, options);
  if (options.json) {
    vorn::errs() << options.toolName << ": --json is valid only with --list-tile-configs\n";
    return 1;
  }
  if (options.noVerify && (options.lint || options.lintAsErrors)) {
    vorn::errs() << options.toolName << ": --lint checks verified IR and cannot be combined with --no-verify\n";
    return 1;
  }
  if (options.emitBytecode && options.splitInputFile) {
    vorn::errs() << options.toolName
                 << ": --emit-bytecode writes one module and cannot be combined with --split-input-file\n";
    return 1;
  }
  if (options.emitBytecode && options.outputPath == "-" && ::isatty(1)) {
    vorn::errs() << options.toolName
                 << ": refusing to write bytecode to a terminal; use -o FILE or redirect the output\n";
    return 1;
  }

  // The pipeline and its options are checked before any input is read, in
  // the context the first input (or part) is then read into.
  std::unique_ptr<OMTAContext> first = makeContext(options);
  if (failed(pipeline.prepare(*first))) {
    if (!options.freeOnExit) (void)first.release();
    return 1;
  }

  PhaseTimes times;
  std::optional<std::string> input =
      times.time(PhaseTimes::Read, [&] { return readInput(options.inputPath, options.toolName); });
  if (!input) {
    if (!options.freeOnExit) (void)first.release();
    return 1;
  }
  LogicalResult processed = failure();
  LogicalResult written = writeOutput(
      options.outputPath, options.toolName, times,
      [&](vorn::raw_ostream &os) { return processInput(std::move(first), std::move(*input), options, os, times); },
      processed);
  if (options.timing) {
    times.report(vorn::errs(), options.toolName);
    pipeline.reportTimings(vorn::errs());
  }
  return succeeded(processed) && succeeded(written) ? 0 : 1;
}
