// SPDX-License-Identifier: Apache-2.0
// The driver as a library: its configuration (the tool's name, the context
// callback, flags of its own), what a pass's initialize reports, and the
// printing of the IR around passes.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "omta/Dialect/GPU/TargetAttrInterface.h"
#include "omta/IR/BuiltinDialect.h"
#include "omta/Pass/PassRegistry.h"
#include "omta/Transforms/Passes.h"
#include "tazu/TazuOptMain.h"
#include "tazu/TazuPasses.h"
#include "tazu/TazuTargetAttr.h"

using namespace omta;

namespace {

// Remarks once from initialize and counts the contexts it is initialized in.
class RemarkPass final : public PassWrapper<RemarkPass, OperationPass<FuncOp>> {
public:
  vorn::StringRef getArgument() const override { return "test-remark"; }
  vorn::StringRef getDescription() const override { return "remark from initialize"; }
  // Returning success after the remark keeps the run going, so the tests can expect exit status 0
  // together with text on standard error.
  LogicalResult initialize(OMTAContext *context) override {
    emitRemark(UnknownLoc::get(context), "initialized");
    return success();
  }
  // Empty, so that whatever the pass reports comes from initialize and not from its visits to
  // functions.
  void runOnOperation() override {}
};

// `out` is the content of the file given with -o, not standard output; `err` is the captured
// standard error.
struct DriverRun {
  int status;
  std::string out;
  std::string err;
};

class TazuOptMainTest : public ::testing::Test {
protected:
  TazuOptMainTest() {
    // The registry is a member, so all runs of one test share it. RemarkPass is then reachable as
    // --test-remark, the name its getArgument returns.
    registerHostPasses(registry);
    tazu::registerTazuPasses(registry);
    registry.registerPass<RemarkPass>();
  }

  // Runs the driver on `input` with `args` (after the input's path).
  DriverRun run(const std::string &input, std::vector<std::string> args, const tazu::TazuOptConfig &config = {},
                std::string program = "/some/where/my-opt") {
    // ctest runs the tests of this file at once, each in a process of its own,
    // and other builds of the tree may run them at the same time.
    std::string base = ::testing::TempDir() + std::to_string(::getpid()) + "-" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::string inPath = base + "-input.omta";
    std::string outPath = base + "-output.omta";
    std::ofstream(inPath) << input;
    // Removes what an earlier run left, so that a run which writes no output is not credited with
    // old text.
    std::remove(outPath.c_str());
    // The first entry plays argv[0]. The tests expect messages to start with its last path
    // component: `/some/where/my-opt` gives `my-opt: `.
    std::vector<std::string> all = {program, inPath, "-o", outPath, "--free-on-exit"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char *> argv;
    // The pointers lead into the strings of `all`, so `all` must not grow or change from here
    // until the driver returns.
    for (std::string &arg : all) argv.push_back(arg.data());
    ::testing::internal::CaptureStderr();
    int status = tazu::tazuOptMain(static_cast<int>(argv.size()), argv.data(), registry, config);
    std::string err = ::testing::internal::GetCapturedStderr();
    std::stringstream out;
    // If the file is missing or empty, no characters are inserted and str() gives an empty string,
    // so a failed run needs no special case.
    out << std::ifstream(outPath).rdbuf();
    return {status, out.str(), err};
  }

  // Counts overlapping matches, because the search resumes one character after the last hit: "aa"
  // occurs twice in "aaa".
  static size_t count(const std::string &text, const std::string &what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  static constexpr const char *kTwoFunctions = "builtin.func @f() {\n}\nbuiltin.func @g() {\n}\n";
  PassRegistry registry;
};

TEST_F(TazuOptMainTest, AnInitializeDiagnosticPrintsOnceWithItsSeverity) {
  // The input has two functions and the pass works on functions, so a remark issued per function
  // or per thread would show up as a second line.
  for (const char *threads : {"--threads=1", "--threads=4"}) {
    SCOPED_TRACE(threads);
    DriverRun result = run(kTwoFunctions, {"--test-remark", threads});
    EXPECT_EQ(result.status, 0) << result.err;
    // All of standard error is compared, not searched, which is what proves that the remark came
    // once.
    EXPECT_EQ(result.err, "my-opt: remark: initialized\n");
  }
  // Each part of a split input has its own context, and so its own
  // initialization.
  DriverRun split =
      run(std::string(kTwoFunctions) + "// -----\n" + kTwoFunctions, {"--test-remark", "--split-input-file"});
  EXPECT_EQ(split.status, 0) << split.err;
  // Two parts with two functions each: 2 means one initialization per part, where 4 would mean one
  // per function.
  EXPECT_EQ(count(split.err, "my-opt: remark: initialized\n"), 2u) << split.err;
}

TEST_F(TazuOptMainTest, TheToolIsNamedByArgv0OrTheConfiguration) {
  DriverRun fromArgv = run(kTwoFunctions, {"--no-such-flag"});
  EXPECT_EQ(fromArgv.status, 1);
  // The default program path is used here, so the name comes from argv[0]; below, toolName takes
  // its place though argv[0] is the same.
  EXPECT_EQ(fromArgv.err, "my-opt: unknown option '--no-such-flag' (see --help)\n");

  tazu::TazuOptConfig config;
  config.toolName = "custom";
  DriverRun named = run(kTwoFunctions, {"--canonicalize=max-iterations=x"}, config);
  EXPECT_EQ(named.status, 1);
  EXPECT_EQ(named.err, "custom: invalid value 'x' for option 'max-iterations' of pass 'canonicalize': expected an "
                       "integer\n");
  DriverRun timed = run(kTwoFunctions, {"--timing"}, config);
  EXPECT_EQ(timed.status, 0);
  // rfind with position 0 can match only at the start, so this is a starts-with test. The timings
  // that follow vary between runs and are not compared.
  EXPECT_EQ(timed.err.rfind("custom timing:\n", 0), 0u) << timed.err;
}

TEST_F(TazuOptMainTest, TheContextCallbackAndFlagsOfTheDriversOwn) {
  int contexts = 0;
  std::vector<std::string> values;
  tazu::TazuOptConfig config;
  config.setUpContext = [&](OMTAContext &context) {
    ++contexts;
    // The dialects are loaded already; what the callback sets holds.
    EXPECT_TRUE(context.getLoadedDialect("tazu"));
    context.allowUnregisteredDialects();
  };
  // The handler returns the text of an error, or an empty optional when it accepts the value. The
  // driver puts the tool's and the flag's names in front of that text, as the --level=7 run shows.
  config.flags.push_back({"level", "a level from 0 to 3", [&](std::optional<std::string_view> value) {
                            // The test for a missing value comes first, since the later ones
                            // dereference it. "2" passes; "7" and "12" do not.
                            if (!value || value->size() != 1 || (*value)[0] < '0' || (*value)[0] > '3')
                              return std::optional<std::string>("expected a level from 0 to 3");
                            values.push_back(std::string(*value));
                            return std::optional<std::string>();
                          }});
  // `other.op` belongs to no dialect, so reading it in both parts shows that
  // allowUnregisteredDialects took effect in both contexts.
  DriverRun result = run("\"other.op\"() : () -> ()\n// -----\n\"other.op\"() : () -> ()\n",
                         {"--level=2", "--split-input-file"}, config);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(contexts, 2);
  // One entry although the input was split: the flag is handled once per run, while the context
  // callback ran twice.
  EXPECT_EQ(values, std::vector<std::string>{"2"});
  EXPECT_EQ(count(result.out, "\"other.op\"()"), 2u) << result.out;

  DriverRun bad = run(kTwoFunctions, {"--level=7"}, config);
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err, "my-opt: option '--level': expected a level from 0 to 3\n");

  ::testing::internal::CaptureStdout();
  // Help goes to standard output, which run() does not capture, so the capture is set up around
  // this call. The returned status is ignored.
  run(kTwoFunctions, {"--help"}, config);
  std::string help = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(help.find("  --level                       a level from 0 to 3\n"), std::string::npos) << help;
  EXPECT_EQ(help.rfind("usage: my-opt ", 0), 0u) << help;
}

TEST_F(TazuOptMainTest, TheIRIsPrintedAroundTheNamedPasses) {
  // The two additions are identical and so give cse something to merge. The number of
  // `builtin.addi` in a dump then tells whether it was taken before the pass (2) or after it (1).
  const std::string input = "builtin.func @f(%x: i32) {\n"
                            "  %a = builtin.addi %x, %x : i32\n"
                            "  %b = builtin.addi %x, %x : i32\n"
                            "}\n";
  DriverRun after = run(input, {"--cse", "--canonicalize", "--print-ir-after=cse"});
  EXPECT_EQ(after.status, 0) << after.err;
  EXPECT_EQ(count(after.err, "// -----// IR Dump After cse (builtin.module) //----- //\n"), 1u) << after.err;
  // canonicalize runs as well but was not named, so a second dump would be an error.
  EXPECT_EQ(count(after.err, "IR Dump"), 1u);
  EXPECT_EQ(count(after.err, "builtin.addi"), 1u) << after.err;

  DriverRun before = run(input, {"--cse", "--print-ir-before=cse"});
  EXPECT_EQ(count(before.err, "// -----// IR Dump Before cse (builtin.module) //----- //\n"), 1u) << before.err;
  EXPECT_EQ(count(before.err, "builtin.addi"), 2u) << before.err;

  // canonicalize is nested under builtin.func here, and its dump names that operation rather than
  // the module.
  DriverRun all =
      run(input, {"--pass-pipeline=builtin.module(cse,builtin.func(canonicalize))", "--print-ir-after-all"});
  EXPECT_EQ(count(all.err, "IR Dump After cse (builtin.module)"), 1u) << all.err;
  EXPECT_EQ(count(all.err, "IR Dump After canonicalize (builtin.func)"), 1u) << all.err;

  DriverRun unknown = run(input, {"--print-ir-after=nosuch"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.err, "my-opt: '--print-ir-after': unknown pass 'nosuch'\n");
}

// The object of a module for a target: the chip's name and the module's.
struct ChipModel : gpu::TargetAttrInterfaceConcept {
  // The "object" is readable text, so the test can tell from a file which target and module it
  // came from: chip "a" and module "../up" give `a ../up`.
  std::optional<std::vector<char>> serializeToObject(Attribute target, Operation *module,
                                                     const gpu::TargetOptions &) const override {
    // A module without a sym_name yields null here and is written as "-", as the inner module of
    // the test below is.
    auto name = vorn::dyn_cast_or_null<StringAttr>(module->getDiscardableAttr("sym_name"));
    std::string text = vorn::cast<tazu::TazuTargetAttr>(target).getChip().str() + " " +
                       (name ? name.getValue().str() : std::string("-"));
    return std::vector<char>(text.begin(), text.end());
  }
};

TEST_F(TazuOptMainTest, SerializeWritesAFilePerModuleAndTarget) {
  tazu::TazuOptConfig config;
  // Each run makes its own context, so the model is attached through the callback and not once in
  // the fixture.
  config.setUpContext = [](OMTAContext &context) {
    EXPECT_TRUE(succeeded(gpu::TargetAttrInterface::attach<tazu::TazuTargetAttr, ChipModel>(&context)));
  };
  std::string dir = ::testing::TempDir() + std::to_string(::getpid()) + "-serialized";
  // The listing below must match exactly, so files left by an earlier run have to go first.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directory(dir);
  DriverRun result = run("builtin.module attributes {sym_name = \"../up\", targets = [#tazu.target<chip = \"a\">, "
                         "#tazu.target<chip = \"b\">]} {\n"
                         "  builtin.module attributes {targets = [#tazu.target<chip = \"c\">]} {\n  }\n"
                         "}\n",
                         {"--tazu-serialize=out-dir=" + dir}, config);
  EXPECT_EQ(result.status, 0) << result.err;
  // Directory order is unspecified; the map sorts by file name and makes the comparison stable.
  std::map<std::string, std::string> files;
  for (const auto &entry : std::filesystem::directory_iterator(dir)) {
    std::stringstream text;
    text << std::ifstream(entry.path()).rdbuf();
    files[entry.path().filename().string()] = text.str();
  }
  // The name from the input cannot leave the directory.
  EXPECT_EQ(files, (std::map<std::string, std::string>{
                       {"_._up.0.bin", "a ../up"}, {"_._up.1.bin", "b ../up"}, {"module0.0.bin", "c -"}}));
  // An empty name still gives a usable file name, "_". The second argument is the number before
  // `.bin`, as in the two files of "../up" above.
  EXPECT_EQ(tazu::getSerializedFileName("", 3), "_.3.bin");
  // The leading dot becomes an underscore, but a later one may stay: "../up" turned into "_._up",
  // with its slash replaced too.
  EXPECT_EQ(tazu::getSerializedFileName(".hidden", 0), "_hidden.0.bin");
}

} // namespace
