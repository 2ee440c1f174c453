// SPDX-License-Identifier: Apache-2.0
// The driver with a pass that leaves an enumeration attribute holding a
// value that is no case: the IR verifies, but neither text nor bytecode is
// written, the error names the attribute and the value, and the exit status
// is 1.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

#include "omta/IR/BuiltinDialect.h"
#include "omta/Pass/PassRegistry.h"
#include "omta/Transforms/Passes.h"
#include "tazu/BlockOps1d.h"
#include "tazu/TazuOptMain.h"
#include "tazu/TazuPasses.h"

namespace {

using namespace omta;

// Plants the bad value without signalling a pass failure, so the refusal that the test expects has
// to come from the step that writes the output.
class PlantNotACasePass final : public PassWrapper<PlantNotACasePass, OperationPass<ModuleOp>> {
public:
  vorn::StringRef getArgument() const override { return "plant-not-a-case"; }
  vorn::StringRef getDescription() const override { return "give every tazu.blockload the cache control 99"; }
  void runOnOperation() override {
    getOperation()->walk([](Operation *op) {
      // The cast makes an enumeration value from a bare 99, which no text input could name as a
      // case.
      if (vorn::isa<tazu::BlockLoadOp>(op))
        op->setAttr("cache_control", tazu::LoadCacheControlAttr::get(op->getContext(), tazu::LoadCacheControl(99)));
    });
  }
};

class UnwritableOutputTest : public ::testing::Test {
protected:
  UnwritableOutputTest() {
    registerHostPasses(registry);
    tazu::registerTazuPasses(registry);
    registry.registerPass<PlantNotACasePass>();
    // The directory must exist before the next statement, because std::ofstream does not create
    // missing directories.
    std::filesystem::create_directories(dir);
    std::ofstream(input) << "builtin.func @k(%p: !vorn.ptr<1>) {\n"
                            "  %0 = tazu.blockload %p : (!vorn.ptr<1>) -> vector<16xi8>\n"
                            "}\n";
  }
  ~UnwritableOutputTest() override { std::filesystem::remove_all(dir); }

  // The exit status; what was written to standard output and error.
  int run(std::vector<std::string> arguments, std::string &out, std::string &err) {
    arguments.insert(arguments.begin(), {"tazu-opt", input.string(), "--free-on-exit"});
    std::vector<char *> argv;
    // The pointers refer to the strings in `arguments`, so the insertion above has to be finished
    // first.
    for (std::string &argument : arguments) argv.push_back(argument.data());
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    int status = tazu::tazuOptMain(static_cast<int>(argv.size()), argv.data(), registry);
    out = ::testing::internal::GetCapturedStdout();
    err = ::testing::internal::GetCapturedStderr();
    return status;
  }

  PassRegistry registry;
  std::filesystem::path dir =
      std::filesystem::path(::testing::TempDir()) / ("unwritable-output-" + std::to_string(::getpid()));
  // Built from `dir`, so it must stay declared after it: members are initialized in declaration
  // order.
  std::filesystem::path input = dir / "in.omta";
};

TEST_F(UnwritableOutputTest, NothingIsWrittenAndTheRunFails) {
  // The brackets of the attribute are empty because 99 has no keyword to print, so the message
  // gives the number separately.
  const std::string value = "property 'cache_control' of 'tazu.blockload' holds #tazu.load_cache_control<>: its value "
                            "99 is no case of its enumeration";
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const std::string output = (dir / "out").string();
  // Covers text to standard output, text to a file, and bytecode to a file.
  const Case cases[] = {
      {{"--plant-not-a-case"}, "error: cannot print as text: " + value},
      {{"--plant-not-a-case", "-o", output}, "error: cannot print as text: " + value},
      {{"--plant-not-a-case", "--emit-bytecode", "-o", output}, "error: cannot write bytecode: " + value},
  };
  for (const Case &c : cases) {
    std::string out, err;
    EXPECT_EQ(run(c.arguments, out, err), 1);
    EXPECT_EQ(out, "");
    // Position 2:3 is the start of the blockload in the input: second line, after two spaces of
    // indentation.
    EXPECT_NE(err.find(input.string() + ":2:3: " + c.message + "\n"), std::string::npos) << err;
    // Checks more than an empty file: the output must not have been created at all.
    EXPECT_FALSE(std::filesystem::exists(output));
  }
  // Without the pass, the same input is written.
  std::string out, err;
  // This run shows that the failures above come from the planted value and not from the input or
  // the driver's setup.
  EXPECT_EQ(run({}, out, err), 0);
  EXPECT_NE(out.find("tazu.blockload"), std::string::npos);
}

} // namespace
