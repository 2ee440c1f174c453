// SPDX-License-Identifier: Apache-2.0
// The pass manager and the passes it runs: copies made for the workers keep
// what the pass was given and what initialize built, initialize runs once
// per pass and context, and passes reach the side effects through the pass
// manager.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "omta/IR/BuiltinDialect.h"
#include "omta/Parser/Parser.h"
#include "omta/Pass/PassManager.h"
#include "omta/Pass/PassRegistry.h"
#include "omta/Pass/SideEffects.h"
#include "vorn/raw_ostream.h"

using namespace omta;

namespace {

// Tags each function with what it was given at construction and what
// initialize built from it, and counts its initializations.
class TagPass final : public PassWrapper<TagPass, OperationPass<FuncOp>> {
public:
  // A pass built this way has a null counter and keeps the tag "default", so that word in a
  // printed module shows a pass that lost what it was given.
  TagPass() = default;
  // The counter is held through a shared pointer so that the test and the copies of the pass count
  // in one place.
  TagPass(std::string tag, std::shared_ptr<std::atomic<int>> initializations)
      : tag(std::move(tag)), initializations(std::move(initializations)) {}

  vorn::StringRef getArgument() const override { return "test-tag"; }
  vorn::StringRef getDescription() const override { return "tag every function"; }
  // A null counter is skipped. The string that runOnOperation writes is derived here: "given"
  // becomes "given+initialized".
  LogicalResult initialize(OMTAContext *) override {
    if (initializations) ++*initializations;
    built = tag + "+initialized";
    return success();
  }
  // Writes built and not tag, so the attribute is right only on an object that was initialized or
  // was copied together with its built string; otherwise the tag would come out empty.
  void runOnOperation() override {
    getOperation()->setDiscardableAttr("tag", StringAttr::get(&getContext(), built));
    ++numTagged;
  }

private:
  std::string tag = "default";
  std::shared_ptr<std::atomic<int>> initializations;
  std::string built;
  PassStatistic numTagged{*this, "num-tagged", "functions tagged"};
};

// Marks every operation the side-effect table calls pure.
class MarkPurePass final : public PassWrapper<MarkPurePass, OperationPass<FuncOp>> {
public:
  vorn::StringRef getArgument() const override { return "test-mark-pure"; }
  vorn::StringRef getDescription() const override { return "mark pure operations"; }
  void runOnOperation() override {
    // Visits only the operations directly in the function's body, not those in nested regions. The
    // pass holds no table of its own, so the answer depends on how the pass manager was set up.
    for (Operation &op : *getOperation().getBody())
      if (getSideEffects().isPure(&op)) op.setDiscardableAttr("pure", UnitAttr::get(&getContext()));
  }
};

class PassManagerTest : public ::testing::Test {
protected:
  PassManagerTest() {
    context.getOrLoadDialect<BuiltinDialect>();
    // Lets the parser accept "other.pure", which no dialect loaded here defines.
    context.allowUnregisteredDialects();
  }

  // Eight independent functions.
  OwningOpRef<ModuleOp> parseFunctions() {
    std::string text;
    for (int i = 0; i < 8; ++i)
      text += "builtin.func @f" + std::to_string(i) + "(%x: i32) {\n  %y = builtin.addi %x, %x : i32\n}\n";
    OwningOpRef<ModuleOp> module = parseSourceString(text, &context);
    // ASSERT_TRUE needs a function that returns void, so a failed parse is only recorded here and
    // the null module goes back to the caller.
    EXPECT_TRUE(module);
    return module;
  }
  static std::string print(ModuleOp module) {
    std::string text;
    vorn::raw_string_ostream os(text);
    module.getOperation()->print(os);
    return text;
  }

  OMTAContext context;
};

TEST_F(PassManagerTest, CopiesOnTheWorkersKeepTheStateOfThePass) {
  std::string outputs[2];
  const unsigned threads[2] = {1, 8};
  // Each round makes its own module, counter and pass manager, so the counts below belong to one
  // thread count alone; the context is what the rounds share.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(threads[run]);
    context.setThreadCount(threads[run]);
    OwningOpRef<ModuleOp> module = parseFunctions();
    auto initializations = std::make_shared<std::atomic<int>>(0);
    PassManager pm(&context);
    pm.nest("builtin.func").addPass(std::make_unique<TagPass>("given", initializations));
    ASSERT_TRUE(succeeded(pm.run(module->getOperation())));
    outputs[run] = print(module.get());
    // Eight functions are tagged but the count is one: a worker's copy must take over the
    // initialized state instead of building it again.
    EXPECT_EQ(initializations->load(), 1);
    EXPECT_EQ(outputs[run].find("default"), std::string::npos);
    EXPECT_NE(outputs[run].find("tag = \"given+initialized\""), std::string::npos) << outputs[run];

    // What the copies counted reaches the original's statistics.
    std::string statistics;
    vorn::raw_string_ostream os(statistics);
    // Printed before the second run, so the 8 stands for one tagging of each of the eight
    // functions.
    pm.printStatistics(os);
    EXPECT_NE(statistics.find("8 num-tagged"), std::string::npos) << statistics;

    // A second run in the same context does not initialize again.
    ASSERT_TRUE(succeeded(pm.run(module->getOperation())));
    EXPECT_EQ(initializations->load(), 1);
  }
  EXPECT_EQ(outputs[0], outputs[1]);
}

TEST_F(PassManagerTest, InitializeRunsOncePerContext) {
  auto initializations = std::make_shared<std::atomic<int>>(0);
  PassManager pm(&context);
  pm.nest("builtin.func").addPass(std::make_unique<TagPass>("t", initializations));
  // Two explicit calls and the run below give three chances to initialize, and the count must
  // still be 1.
  ASSERT_TRUE(succeeded(pm.initialize()));
  ASSERT_TRUE(succeeded(pm.initialize()));
  OwningOpRef<ModuleOp> module = parseFunctions();
  ASSERT_TRUE(succeeded(pm.run(module->getOperation())));
  EXPECT_EQ(initializations->load(), 1);

  // An operation of another context is refused, not run on.
  OMTAContext other;
  other.getOrLoadDialect<BuiltinDialect>();
  OwningOpRef<ModuleOp> foreign = parseSourceString("", &other);
  std::string message;
  // The handler listens on the context of the foreign operation, not on the pass manager's,
  // because the refusal is reported there.
  ScopedDiagnosticHandler handler(&other, [&](Diagnostic &diag) {
    message = diag.str();
    return success();
  });
  EXPECT_TRUE(failed(pm.run(foreign->getOperation())));
  EXPECT_EQ(message, "a pass pipeline cannot run on an operation of another context");
  // The count has not moved, so the refused run did not initialize the pass for the other context
  // either.
  EXPECT_EQ(initializations->load(), 1);
}

TEST_F(PassManagerTest, PassesReachTheSideEffectsThroughThePassManager) {
  PassRegistry registry;
  // The callback is handed the context because an OperationName is made for a given context, while
  // the registry is filled without one.
  registry.getExtensions().addSideEffects(
      [](SideEffectTable &table, OMTAContext *ctx) { table.set(OperationName("other.pure", ctx), SideEffect::Pure); });
  for (bool withRegistry : {false, true}) {
    SCOPED_TRACE(withRegistry);
    OwningOpRef<ModuleOp> module = parseSourceString("builtin.func @f(%x: i32) {\n"
                                                     "  %y = builtin.addi %x, %x : i32\n"
                                                     "  %z = \"other.pure\"(%y) : (i32) -> i32\n"
                                                     "}\n",
                                                     &context);
    ASSERT_TRUE(module);
    PassManager pm(&context);
    if (withRegistry) pm.setExtensions(registry.shareExtensions());
    pm.nest("builtin.func").addPass(std::make_unique<MarkPurePass>());
    ASSERT_TRUE(succeeded(pm.run(module->getOperation())));
    std::string text = print(module.get());
    // The host's own effects are always known; the registry's only when given.
    EXPECT_NE(text.find("builtin.addi %arg0, %arg0 {pure} : i32"), std::string::npos) << text;
    // One comparison covers both rounds: without the registry the marked form must be absent, with
    // it present. The operand reads %0 because the printer numbers values and drops the source's
    // %y.
    EXPECT_EQ(text.find("\"other.pure\"(%0) {pure}") != std::string::npos, withRegistry) << text;
  }
}

} // namespace

namespace {

// Reports at each function, the diagnostic a statement of its own, and fails.
class ComplainPass final : public PassWrapper<ComplainPass, OperationPass<FuncOp>> {
public:
  vorn::StringRef getArgument() const override { return "test-complain"; }
  vorn::StringRef getDescription() const override { return "report and fail"; }
  void runOnOperation() override {
    // The returned diagnostic is bound to no variable, so it ends with this statement, before
    // signalPassFailure is called.
    getOperation()->emitError("no functions allowed");
    signalPassFailure();
  }
};

TEST_F(PassManagerTest, ADiagnosticAsAStatementIsReported) {
  OwningOpRef<ModuleOp> module = parseSourceString("builtin.func @f() {\n}\n", &context);
  ASSERT_TRUE(module);
  std::string message;
  // Keeps the last message only, which is enough because the module has a single function to
  // complain about.
  ScopedDiagnosticHandler handler(&context, [&](Diagnostic &diag) {
    message = diag.str();
    return success();
  });
  PassManager pm(&context);
  pm.nest("builtin.func").addPass(std::make_unique<ComplainPass>());
  EXPECT_TRUE(failed(pm.run(module->getOperation())));
  EXPECT_EQ(message, "no functions allowed");
}

} // namespace
