// SPDX-License-Identifier: Apache-2.0
// Resetting a context to the state it was marked in: what IR made since
// (types, attributes, operation names, line tables, dialects, settings) is
// gone, and the same work afterwards gives the same results as in a new
// context.
#include <gtest/gtest.h>

#include "omta/Dialect/VORN/VORNDialect.h"
#include "omta/IR/BuiltinDialect.h"
#include "omta/IR/OperationSupport.h"
#include "omta/Parser/Parser.h"
#include "tazu/TazuDialect.h"
#include "vorn/raw_ostream.h"

using namespace omta;

namespace {

// Types, attributes, an unregistered operation and a line table that the
// pristine state does not have.
constexpr const char *kInput = R"(
builtin.func @k(%a: vector<3x5xi17>) {
  %0 = "probe.op"(%a) {note = "only here", range = #vorn.constant_range<i9, 0, 7>} : (vector<3x5xi17>) -> vector<3x5xi17>
  %1 = tazu.subgroup_size range <i32, 16, 17> : i32
  "probe.return"(%0) : (vector<3x5xi17>) -> ()
}
)";

// The printed IR, or the parser's first error.
std::string parseAndPrint(OMTAContext &context, const char *text) {
  std::string error;
  // Must be in place before parsing starts. Returning success marks each diagnostic as handled,
  // and only the first is kept, since later ones may just follow from it.
  ScopedDiagnosticHandler collect(&context, [&](Diagnostic &diag) {
    if (error.empty()) error = "error: " + diag.str();
    return success();
  });
  OwningOpRef<ModuleOp> module = parseSourceString(text, &context, "input");
  // Callers tell failure from printed IR by the "error: " prefix.
  if (!module) return error;
  std::string printed;
  vorn::raw_string_ostream os(printed);
  // Locations are printed too, so the comparison also covers the line table. The fixed buffer name
  // "input" keeps them equal between runs.
  module->getOperation()->print(os, OpPrintingFlags().enableDebugInfo());
  return printed;
}

// Leaves the setting for unregistered dialects alone, because the tests turn it on at different
// moments.
void loadDialects(OMTAContext &context) {
  context.getOrLoadDialect<VORN::VORNDialect>();
  context.getOrLoadDialect<tazu::TazuDialect>();
}

TEST(ContextResetTest, ResetDropsWhatWasMadeSinceTheMark) {
  // This context is never marked or reset. Its output is the reference for the other one.
  OMTAContext fresh;
  loadDialects(fresh);
  fresh.allowUnregisteredDialects();
  const std::string expected = parseAndPrint(fresh, kInput);
  // Without this check, two contexts failing in the same way would count as equal results.
  ASSERT_FALSE(expected.starts_with("error: ")) << expected;

  OMTAContext context;
  loadDialects(context);
  // Set before the mark, so 2 is the value a reset must bring back after each round changes it to
  // 3.
  context.setThreadCount(2);
  context.markPristine();
  // The baselines are taken after the mark and before any parsing, so they measure exactly the
  // state a reset returns to.
  const size_t types = context.getTypeUniquer().size(), attributes = context.getAttributeUniquer().size();
  const size_t arena = context.getAllocator().getBytesAllocated();
  // Loading the dialect registered this name, but no operation has used it yet. The pointer is
  // kept across all rounds.
  detail::OperationNameImpl *subgroupSize = context.lookupOperationName("tazu.subgroup_size");
  ASSERT_TRUE(subgroupSize && !subgroupSize->inUse);

  // Repeating the cycle shows that nothing piles up: whatever one reset left behind would show in
  // the sizes or the output.
  for (int round = 0; round < 3; ++round) {
    // Has to be repeated in each round, since the reset turns it off again.
    context.allowUnregisteredDialects();
    context.setThreadCount(3);
    EXPECT_EQ(parseAndPrint(context, kInput), expected) << "round " << round;
    EXPECT_GT(context.getTypeUniquer().size(), types);
    EXPECT_NE(context.lookupOperationName("probe.op"), nullptr);
    EXPECT_TRUE(subgroupSize->inUse);

    context.resetToPristine();
    EXPECT_EQ(context.getTypeUniquer().size(), types);
    EXPECT_EQ(context.getAttributeUniquer().size(), attributes);
    EXPECT_EQ(context.getAllocator().getBytesAllocated(), arena);
    EXPECT_EQ(context.lookupOperationName("probe.op"), nullptr);
    // A name from before the mark keeps its address through the reset. Only its `inUse` flag goes
    // back.
    EXPECT_EQ(context.lookupOperationName("tazu.subgroup_size"), subgroupSize);
    EXPECT_FALSE(subgroupSize->inUse);
    EXPECT_FALSE(context.allowsUnregisteredDialects());
    EXPECT_EQ(context.getThreadCount(), 2u);
    // What the pristine state refuses, it refuses again.
    EXPECT_EQ(parseAndPrint(context, kInput), "error: operation being parsed with an unregistered dialect: 'probe.op' "
                                              "(use --allow-unregistered-dialect to accept it)");
    // The refused parse may have created IR data before it stopped, so the next round gets a clean
    // start.
    context.resetToPristine();
  }
}

TEST(ContextResetTest, ResetUnloadsDialectsLoadedSinceTheMark) {
  OMTAContext context;
  // Set before the mark, unlike in the test above, so it survives every reset and the second round
  // can still parse `probe.op`.
  context.allowUnregisteredDialects();
  // A name interned before its dialect is loaded, which loading registers.
  OperationName early("tazu.subgroup_id", &context);
  context.markPristine();
  ASSERT_FALSE(early.isRegistered());

  for (int round = 0; round < 2; ++round) {
    loadDialects(context);
    // The existing handle sees the change: loading registers the name in place instead of making a
    // second one.
    ASSERT_TRUE(early.isRegistered());
    EXPECT_FALSE(parseAndPrint(context, kInput).starts_with("error: "));

    context.resetToPristine();
    EXPECT_EQ(context.getLoadedDialect("tazu"), nullptr);
    EXPECT_EQ(context.getLoadedDialect("vorn"), nullptr);
    EXPECT_NE(context.getLoadedDialect("builtin"), nullptr);
    // The handle stays usable after the reset, because the name itself is older than the mark. It
    // only loses its registration and its dialect.
    EXPECT_FALSE(early.isRegistered());
    EXPECT_EQ(early.getDialect(), nullptr);
    EXPECT_FALSE(RegisteredOperationName::lookup("tazu.subgroup_size", &context));
    EXPECT_FALSE(context.isRegisteredAttributeName("vorn.constant_range"));
  }
}

TEST(ContextResetTest, MisuseIsAFatalError) {
  struct ProbeInterface {};
  // The death test runs its statement in a child process and matches the message as a regular
  // expression, hence the escaped parentheses.
  EXPECT_DEATH(OMTAContext().resetToPristine(), "resetToPristine\\(\\) without a markPristine\\(\\) before it");
  EXPECT_DEATH(
      {
        OMTAContext context;
        context.markPristine();
        (void)context.attachAttributeInterface(TypeID::get<StringAttr>(), TypeID::get<ProbeInterface>(),
                                               [](InterfaceMap &) {});
        context.resetToPristine();
      },
      "resetToPristine\\(\\) after an interface was attached to an attribute class since the mark");
}

} // namespace
