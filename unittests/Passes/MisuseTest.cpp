// SPDX-License-Identifier: Apache-2.0
// Misuse of the pass manager and the rewrite driver: a mistake they can see
// stops the process with a message naming it; a pass that fails says which
// pass failed on what, whether or not it gave a reason.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "omta/IR/BuiltinDialect.h"
#include "omta/Parser/Parser.h"
#include "omta/Pass/PassManager.h"
#include "omta/Rewrite/GreedyPatternRewriteDriver.h"
#include "omta/Transforms/Passes.h"
#include "vorn/raw_ostream.h"

using namespace omta;

namespace {

// A function pass doing what `action` says, with an option of its own.
class ProbePass final : public PassWrapper<ProbePass, OperationPass<FuncOp>> {
public:
  std::function<void(ProbePass &)> action;
  std::function<void(ProbePass &)> atInitialize;

  vorn::StringRef getArgument() const override { return "probe"; }
  vorn::StringRef getDescription() const override { return "does what the test says"; }
  LogicalResult initialize(OMTAContext *) override {
    if (atInitialize) atInitialize(*this);
    return success();
  }
  void runOnOperation() override {
    if (action) action(*this);
  }
  using Pass::getContext;
  using Pass::signalPassFailure;
  FuncOp getFunc() const { return getOperation(); }

  PassOption<std::string> label{*this, "label", "a string", "none"};
};

// Another class with an option of another type at the same place.
class CountingPass final : public PassWrapper<CountingPass, OperationPass<void>> {
public:
  vorn::StringRef getArgument() const override { return "counting"; }
  vorn::StringRef getDescription() const override { return "counts nothing"; }
  void runOnOperation() override {}
  PassOption<unsigned> count{*this, "count", "a number", 3};
};

// A pattern on builtin.addi doing what `rewrite` says.
class AddIPattern final : public OpRewritePattern<AddIOp> {
public:
  using Rewrite = std::function<LogicalResult(AddIOp, PatternRewriter &)>;
  AddIPattern(OMTAContext *context, Rewrite rewrite) : OpRewritePattern(context), rewrite(std::move(rewrite)) {}
  LogicalResult matchAndRewrite(AddIOp op, PatternRewriter &rewriter) const override { return rewrite(op, rewriter); }

private:
  Rewrite rewrite;
};

class PassMisuseTest : public ::testing::Test {
protected:
  PassMisuseTest() {
    module = parseSourceString("builtin.func @a() {\n}\nbuiltin.func @b() {\n}\n", &context);
    EXPECT_TRUE(module);
    context.setThreadCount(1);
    context.allowUnregisteredDialects();
  }
  // Runs `pass` on each function of the module, collecting what is reported.
  LogicalResult runOnFunctions(std::unique_ptr<Pass> pass, std::vector<std::string> &messages) {
    PassManager pm(&context);
    pm.nest(FuncOp::getOperationName()).addPass(std::move(pass));
    DiagnosticCollector diagnostics(&context);
    LogicalResult result = pm.run(module->getOperation());
    messages = diagnostics.getMessages();
    return result;
  }
  static std::unique_ptr<ProbePass> probe(std::function<void(ProbePass &)> action) {
    auto pass = std::make_unique<ProbePass>();
    pass->action = std::move(action);
    return pass;
  }

  // A function whose one addi (used, so that canonicalize keeps it) goes
  // through `rewrite`.
  static constexpr const char *kAddIModule = "builtin.func @f(%x: i32) {\n"
                                             "  %0 = builtin.addi %x, %x : i32\n"
                                             "  \"other.use\"(%0) : (i32) -> ()\n"
                                             "}\n";
  LogicalResult rewriteAddI(AddIPattern::Rewrite rewrite, GreedyRewriteOutcome &outcome) {
    module = parseSourceString(kAddIModule, &context);
    EXPECT_TRUE(module);
    RewritePatternSet set(&context);
    set.add<AddIPattern>(&context, std::move(rewrite));
    return applyPatternsGreedily(module->getOperation(), FrozenRewritePatternSet(std::move(set)), {}, outcome);
  }
  // The same pattern through canonicalize.
  LogicalResult canonicalizeAddI(AddIPattern::Rewrite rewrite, std::vector<std::string> &messages,
                                 std::string &statistics) {
    module = parseSourceString(kAddIModule, &context);
    EXPECT_TRUE(module);
    auto extensions = std::make_shared<PassExtensions>();
    extensions->addCanonicalizationPatterns(
        [rewrite](RewritePatternSet &set, OMTAContext *context) { set.add<AddIPattern>(context, rewrite); });
    PassManager pm(&context);
    pm.addPass(createCanonicalizerPass(extensions));
    DiagnosticCollector diagnostics(&context);
    LogicalResult result = pm.run(module->getOperation());
    messages = diagnostics.getMessages();
    vorn::raw_string_ostream os(statistics);
    pm.printStatistics(os);
    return result;
  }
  // Replaces the addi by a new one of its kind: never a fixed point.
  static LogicalResult replaceByItsLike(AddIOp op, PatternRewriter &rewriter) {
    return success(rewriter.replaceOpWithNewOp<AddIOp>(op, op.getLhs(), op.getRhs()));
  }

  OMTAContext context;
  OwningOpRef<ModuleOp> module;
};

struct FatalCase {
  const char *name;
  std::function<void()> misuse;
  const char *message; // a regular expression for the fatal error
};

TEST_F(PassMisuseTest, MistakesStopWithAMessage) {
  std::vector<std::string> messages;
  const FatalCase cases[] = {
      {"null pass", [&] { PassManager(&context).addPass(nullptr); }, "OpPassManager::addPass: the pass is null"},
      {"null pass, with an error to fill",
       [&] {
         std::string error;
         (void)PassManager(&context).addPass(nullptr, error);
       },
       "OpPassManager::addPass: the pass is null"},
      {"pipeline of another anchor appended",
       [&] {
         OpPassManager functions(FuncOp::getOperationName());
         functions.addPass(createCSEPass());
         PassManager(&context).append(std::move(functions));
       },
       "OpPassManager::append: a pipeline on 'builtin.func' cannot be appended to one on 'builtin.module'"},
      {"options of another pass class", [&] { ProbePass().copyOptionValuesFrom(CountingPass()); },
       "Pass::copyOptionValuesFrom: the pass 'probe' cannot take the options of 'counting', a pass of another "
       "class"},
      {"context of a pass never initialized", [&] { (void)ProbePass().getContext(); },
       "Pass::getContext: the pass 'probe' is not initialized"},
      {"pass erasing the operation it runs on",
       [&] { (void)runOnFunctions(probe([](ProbePass &pass) { pass.getFunc().erase(); }), messages); },
       "Operation::erase: the operation 'builtin.func' is erased while a pass runs on it"},
      {"pass erasing another operation its pipeline runs on",
       [&] {
         (void)runOnFunctions(probe([](ProbePass &pass) {
                                if (Operation *next = pass.getFunc()->getNextNode()) next->erase();
                              }),
                              messages);
       },
       "Operation::erase: the operation 'builtin.func' is erased while a pass runs on it"},
      {"function pass erasing the module",
       [&] { (void)runOnFunctions(probe([](ProbePass &pass) { pass.getFunc()->getParentOp()->erase(); }), messages); },
       "Operation::erase: the operation 'builtin.module' is erased while a pass runs on it"},
      {"pattern replacing its operation, then failing",
       [&] {
         GreedyRewriteOutcome outcome;
         (void)rewriteAddI(
             [](AddIOp op, PatternRewriter &rewriter) {
               (void)rewriter.replaceOp(op, op.getLhs());
               return failure();
             },
             outcome);
       },
       "applyPatternsGreedily: a pattern erased the operation 'builtin.addi' it was given and returned failure"},
      {"operation erased behind the rewriter's back",
       [&] {
         GreedyRewriteOutcome outcome;
         (void)rewriteAddI(
             [](AddIOp op, PatternRewriter &) {
               op.erase();
               return success();
             },
             outcome);
       },
       "Operation::erase: the operation 'builtin.addi' is erased behind the rewrite driver's back"},
      {"operation replaced by its own results",
       [&] {
         GreedyRewriteOutcome outcome;
         (void)rewriteAddI(
             [](AddIOp op, PatternRewriter &rewriter) { return rewriter.replaceOp(op, op->getResults()); }, outcome);
       },
       "PatternRewriter::replaceOp: the operation 'builtin.addi' cannot be replaced by its own results"},
  };
  for (const FatalCase &c : cases) EXPECT_DEATH(c.misuse(), c.message) << c.name;
}

// A pattern that replaces an operation by a new one of its kind meets the
// default rewrite limit; canonicalize says so once, at the operation, keeps
// what it did and counts the run as unconverged.
TEST_F(PassMisuseTest, RewritesThatNeverEndStopAtTheLimit) {
  GreedyRewriteOutcome outcome;
  EXPECT_TRUE(failed(rewriteAddI(replaceByItsLike, outcome)));
  EXPECT_TRUE(outcome.changed);
  EXPECT_EQ(outcome.numRewrites, GreedyRewriteConfig::kMinRewrites);
  ASSERT_TRUE(outcome.limitReachedAt);
  EXPECT_EQ(outcome.limitReachedAt->getName().getStringRef(), "builtin.addi");
  // Every guard is lifted when the driver returns.
  module->getOperation()->walk([](Operation *op) { EXPECT_EQ(op->getEraseGuard(), Operation::EraseGuard::None); });

  std::vector<std::string> messages;
  std::string statistics;
  EXPECT_TRUE(succeeded(canonicalizeAddI(replaceByItsLike, messages, statistics)));
  EXPECT_EQ(messages, std::vector<std::string>{"canonicalize stopped after 4096 rewrites without reaching a fixed "
                                               "point, while rewriting 'builtin.addi'"});
  EXPECT_NE(statistics.find("1 num-unconverged"), std::string::npos) << statistics;
}

// Replacing a value by itself, through the rewriter or the value, changes
// nothing (and ends).
TEST_F(PassMisuseTest, ValueReplacedByItself) {
  module = parseSourceString(kAddIModule, &context);
  ASSERT_TRUE(module);
  Value x = module->getBody()->front()->getRegion(0).front().getArgument(0);
  x.replaceAllUsesWith(x);
  PatternRewriter rewriter(&context);
  rewriter.replaceAllUsesWith(x, x);
  EXPECT_EQ(x.getNumUses(), 2u);
}

// The context is the pass's from initialize() on, and a copy of a pass
// takes the options of its own class.
TEST_F(PassMisuseTest, ContextAndOptionsOfAPass) {
  OMTAContext *seen = nullptr;
  auto pass = probe(nullptr);
  pass->atInitialize = [&](ProbePass &self) { seen = &self.getContext(); };
  std::string error;
  ASSERT_TRUE(succeeded(pass->parseOptions("label=kept", error)));
  std::unique_ptr<Pass> copy = pass->clonePass();
  EXPECT_EQ(copy->printOptions(), "{label=kept}");
  std::vector<std::string> messages;
  EXPECT_TRUE(succeeded(runOnFunctions(std::move(pass), messages)));
  EXPECT_EQ(seen, &context);
  EXPECT_TRUE(messages.empty());
}

// A failure names the pass and the operation when the pass reported no
// error of its own; one that did keeps its message alone. Warnings and
// remarks are no reason.
TEST_F(PassMisuseTest, FailureIsExplained) {
  struct Case {
    const char *name;
    std::function<void(ProbePass &)> action;
    std::vector<std::string> messages; // for each of the two functions
  };
  const Case cases[] = {
      {"silent",
       [](ProbePass &pass) { pass.signalPassFailure(); },
       {"the pass 'probe' failed on 'builtin.func' without reporting an error"}},
      {"with a warning",
       [](ProbePass &pass) {
         pass.getFunc().emitWarning("looks odd").report();
         pass.signalPassFailure();
       },
       {"looks odd", "the pass 'probe' failed on 'builtin.func' without reporting an error"}},
      {"with an error",
       [](ProbePass &pass) {
         pass.getFunc().emitError("cannot do this").report();
         pass.signalPassFailure();
       },
       {"cannot do this"}},
      {"an error without failing",
       [](ProbePass &pass) { pass.getFunc().emitError("said, but went on").report(); },
       {"said, but went on"}},
  };
  // On the workers too, where each function's errors are counted on its own
  // thread.
  for (unsigned threads : {1u, 4u})
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(c.name) + " on " + std::to_string(threads) + " threads");
      context.setThreadCount(threads);
      std::vector<std::string> messages;
      LogicalResult result = runOnFunctions(probe(c.action), messages);
      EXPECT_EQ(succeeded(result), c.messages.back() == "said, but went on");
      std::vector<std::string> expected = c.messages;
      expected.insert(expected.end(), c.messages.begin(), c.messages.end());
      EXPECT_EQ(messages, expected);
    }
}

} // namespace
