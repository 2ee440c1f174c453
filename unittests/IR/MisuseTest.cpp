// SPDX-License-Identifier: Apache-2.0
// Misuse of the host's C++ API. A mistake the API can see stops the process
// with a message naming it (before any memory is touched wrongly); what the
// verifier can tell it reports; the printer shows unsound IR without crashing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>

#include "omta/Bytecode/Bytecode.h"
#include "omta/Dialect/Builtin/BuiltinDialect.h"
#include "omta/Dialect/VORN/VORNDialect.h"
#include "omta/IR/Builders.h"
#include "omta/IR/Verifier.h"
#include "omta/Parser/Parser.h"
#include "tazu/TazuDialect.h"
#include "vorn/AtomicOutputFile.h"

using namespace omta;

namespace {

// A module holding `func @k(%arg0: i32) { %0 = constant 4; %1 = addi %0, %0 }`
// and an empty `func @other()`.
class MisuseTest : public ::testing::Test {
protected:
  // The builder takes the address of `context`, which is built first because it is declared first.
  // The VORN dialect is loaded for the constant range cases, and the module is then built through
  // the same `buildModule` that the foreign context test calls again.
  MisuseTest() : builder(&context) {
    context.getOrLoadDialect<VORN::VORNDialect>();
    buildModule();
  }
  // Replaces `module` and points every handle of the fixture at the new operations. Handles copied
  // out before a second call refer to the old module, so callers must read `func`, `constant` and
  // `add` afresh.
  void buildModule() {
    module = ModuleOp::create(loc());
    // Both functions go to the end of the module body. The insertion point moves into @k only
    // after @other exists, otherwise @other would be created inside @k.
    builder.setInsertionPointToEnd(module->getBody());
    func = builder.create<FuncOp>(loc(), "k", builder.getFunctionType({builder.getI32Type()}, {}));
    other = builder.create<FuncOp>(loc(), "other", builder.getFunctionType({}, {}));
    builder.setInsertionPointToEnd(func.getBody());
    constant = builder.create<ConstantOp>(loc(), builder.getI32Type(), int64_t(4));
    // The constant fills both operand slots. Index 2 is therefore the first one out of range for
    // `setOperand`, and erasing the constant later means dealing with two uses from this one
    // operation.
    add = builder.create<AddIOp>(loc(), constant, constant);
  }
  Location loc() { return builder.getUnknownLoc(); }
  // Uses a fresh builder that has no insertion point, so the operation ends up in no block. The
  // fixture's `builder` would append it to @k instead, and the cases about detached operations
  // would then test nothing. No owner is attached to the returned pointer.
  Operation *detachedConstant() {
    OpBuilder detached(&context);
    return detached.create<ConstantOp>(loc(), builder.getI32Type(), int64_t(1)).getOperation();
  }

  // Declaration order matters here: members are destroyed in reverse, so `module` goes before the
  // context that its types and attributes belong to.
  OMTAContext context;
  OpBuilder builder;
  OwningOpRef<ModuleOp> module;
  // These are views into `module` and own nothing. They are empty until `buildModule` runs and
  // dangle once the module is released.
  FuncOp func, other;
  ConstantOp constant;
  AddIOp add;
};

// One row of a death test table. The closure is stored rather than run when the table is built, so
// the misuse happens only inside the child process that EXPECT_DEATH starts.
struct FatalCase {
  const char *name;
  std::function<void()> misuse;
  // It is searched for in what the child writes to stderr, so it need not be the whole output.
  // Characters special to regular expressions matter: in "outside .1, 64." the dots accept any
  // character on either side of the range.
  const char *message; // a regular expression for the fatal error
};

// Each misuse runs in a child process, which must die with the message.
TEST_F(MisuseTest, MistakesStopWithAMessage) {
  // The closures capture `this` and work on the fixture's module. The table holds only calls
  // expected to stop the process; a closure that returns makes its case fail.
  const FatalCase cases[] = {
      {"operand index", [this] { (void)add->getOperand(10); },
       "Operation::getOperand: index 10 is out of range for 'builtin.addi', which has 2 operands"},
      {"operand index to set", [this] { add->setOperand(2, constant); },
       "Operation::setOperand: index 2 is out of range for 'builtin.addi', which has 2 operands"},
      {"result index", [this] { (void)add->getResult(1); },
       "Operation::getResult: index 1 is out of range for 'builtin.addi', which has 1 results"},
      {"region of an operation without regions", [this] { (void)add->getRegion(0); },
       "Operation::getRegion: index 0 is out of range for 'builtin.addi', which has 0 regions"},
      {"block argument index", [this] { (void)func.getBody()->getArgument(100); },
       "Block::getArgument: index 100 is out of range for a block with 1 arguments"},
      {"entry block of an empty region",
       [this] {
         // Builds the module operation from a bare state instead of `ModuleOp::create`, because
         // that one yields a module with a body. Here the region is added without a block, and
         // `getBody` reaches `Region::front` on an empty region.
         OperationState state(loc(), ModuleOp::getOperationName());
         state.addRegion();
         (void)ModuleOp(Operation::create(state)).getBody();
       },
       "Region::front: the region has no blocks"},
      {"insertion before an operation of another block",
       [this] { other.getBody()->insertBefore(add, detachedConstant()); },
       "Block::insertBefore: the anchor operation is not in this block"},
      {"insertion of an operation already in a block", [this] { other.getBody()->push_back(add); },
       "Block::insertBefore: the operation is already in a block"},
      {"move before itself", [this] { add->moveBefore(add); },
       "Operation::moveBefore: an operation cannot be moved before itself"},
      {"move before a detached operation", [this] { add->moveBefore(detachedConstant()); },
       "Operation::moveBefore: the anchor operation is in no block"},
      {"move into its own body", [this] { func->moveBefore(constant); },
       "Block::insertBefore: the operation 'builtin.func' would be inserted into a block nested inside itself"},
      {"block pushed into a region nested inside it",
       [this] {
         // Tries to close a cycle: the new block holds the module, the module holds @k, and the
         // block is pushed into @k's region. Filling the block is accepted, since the module is in
         // no block yet; the push into the region must stop.
         auto owner = std::make_unique<Block>();
         owner->push_back(module->getOperation());
         func->getRegion(0).push_back(std::move(owner));
       },
       "Region::push_back: the block holds the region's own operation"},
      {"builder anchored at a detached operation", [this] { builder.setInsertionPoint(detachedConstant()); },
       "OpBuilder::setInsertionPoint: the anchor operation is in no block"},
      {"builder anchored after a detached operation", [this] { builder.setInsertionPointAfter(detachedConstant()); },
       "OpBuilder::setInsertionPointAfter: the anchor operation is in no block"},
      {"view of another operation", [this] { (void)AddIOp(constant.getOperation()); },
       "omta::AddIOp: a view of 'builtin.addi' cannot be made from the operation 'builtin.constant'"},
      {"thread count changed from a task of the pool",
       [this] {
         // This first call is made outside any loop and is allowed. Only the one made from within
         // a task has to stop.
         context.setThreadCount(4);
         parallelForInOrder(&context, 8, [&](size_t) { context.setThreadCount(2); });
       },
       "OMTAContext::setThreadCount: called while a parallel loop runs on the context's threads"},
      {"thread count changed from a task on one thread",
       [this] {
         // With a count of 1 the same message is expected, so the check must recognise a running
         // loop even without several threads to run it.
         context.setThreadCount(1);
         context.getThreadPool().parallelFor(2, [&](size_t) { context.setThreadCount(3); });
       },
       "OMTAContext::setThreadCount: called while a parallel loop runs on the context's threads"},
      {"atomic output committed twice",
       [] {
         // The process id in the file name keeps test runs going on at the same time from sharing
         // a file. The pattern's `.*` covers the directory and that id. The first commit must get
         // through, as the expected message belongs to the second.
         std::error_code error;
         auto file = vorn::AtomicOutputFile::create(
             ::testing::TempDir() + std::to_string(::getpid()) + "-misuse-twice.txt", error);
         (void)file->commit();
         (void)file->commit();
       },
       "AtomicOutputFile::commit: the output file '.*misuse-twice.txt' was already committed"},
      {"atomic output written after its commit",
       [] {
         std::error_code error;
         auto file = vorn::AtomicOutputFile::create(
             ::testing::TempDir() + std::to_string(::getpid()) + "-misuse-after.txt", error);
         (void)file->commit();
         // The call to `os()` itself must stop, as the message says, so the text never reaches a
         // stream.
         file->os() << "late";
       },
       "AtomicOutputFile::os: the output file '.*misuse-after.txt' was already committed"},
      {"null operand of a builder", [this] { (void)builder.create<AddIOp>(loc(), Value(), constant); },
       "builtin.addi: an operand is null"},
      {"parse without a context", [] { (void)parseSourceString("builtin.module {}", nullptr); },
       "parseSourceString: the context is null"},
      {"attribute parse without a context", [] { (void)parseAttribute("unit", nullptr); },
       "parseAttribute/parseType: the context is null"},
      {"bytecode read without a context", [] { (void)readBytecode("OMTA", nullptr); },
       "readBytecode: the context is null"},
      {"integer width 0", [this] { (void)IntegerType::get(&context, 0); },
       "IntegerType::get: width 0 is outside .1, 64."},
      {"integer width 2^31", [this] { (void)IntegerType::get(&context, 1u << 31); },
       "IntegerType::get: width 2147483648 is outside .1, 64."},
      {"integer signedness", [this] { (void)IntegerType::get(&context, 8, IntegerType::SignednessSemantics(7)); },
       "IntegerType::get: invalid signedness 7"},
      {"negative vector dimension", [this] { (void)VectorType::get({-5}, builder.getF32Type()); },
       "VectorType::get: dimension -5 is not positive"},
      {"zero vector dimension",
       [this] {
         (void)VectorType::get({4, 0}, builder.getF32Type());
       },
       "VectorType::get: dimension 0 is not positive"},
      {"vector too large",
       [this] {
         (void)VectorType::get({int64_t(1) << 30, int64_t(1) << 30}, builder.getF32Type());
       },
       "VectorType::get: the shape has more than 281474976710656 elements"},
      {"vector of vectors", [this] { (void)VectorType::get({2}, VectorType::get({2}, builder.getF32Type())); },
       "VectorType::get: the element type vector<2xf32> is not an integer, index or float"},
      {"vector of a null type", [] { (void)VectorType::get({2}, Type()); },
       "VectorType::get: the element type is null"},
      {"constant range of width 0", [this] { (void)VORN::ConstantRangeAttr::get(&context, 0, 0, 0); },
       "ConstantRangeAttr::get: bit width 0 is outside .1, 64."},
      {"constant range of width 128", [this] { (void)VORN::ConstantRangeAttr::get(&context, 128, 0, 1); },
       "ConstantRangeAttr::get: bit width 128 is outside .1, 64."},
      {"constant range bound out of its width", [this] { (void)VORN::ConstantRangeAttr::get(&context, 8, 0, 300); },
       "ConstantRangeAttr::get: bound 300 does not fit in a signed 8-bit integer"},
      // An operation's block is laid out by whether its name is registered.
      {"dialect loaded after unregistered operations of its names",
       [] {
         // A context of its own is needed, with the tazu dialect not loaded. The order is the
         // point: parsing first creates `tazu.lane_id` as an unregistered operation, and loading
         // the dialect afterwards registers a name already in use.
         OMTAContext late;
         late.allowUnregisteredDialects();
         auto module = parseSourceString("%0 = \"tazu.lane_id\"() : () -> i32", &late);
         late.getOrLoadDialect<tazu::TazuDialect>();
       },
       "operation 'tazu.lane_id' is registered after operations of that name were created"},
  };
  // Each child works on its own copy of the process state, so a misuse that changes the module or
  // the thread count leaves the parent's fixture as it was. All cases thus start from the same IR,
  // in whatever order they stand.
  for (const FatalCase &c : cases) EXPECT_DEATH(c.misuse(), c.message) << c.name;
}

// Under the expensive checks (TAZU_EXPENSIVE_CHECKS), erased operations and
// blocks stay, marked, and every use of one stops with a message naming it.
// (The uses after deletion are the point, which g++ sees.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuse-after-free"
#endif
TEST_F(MisuseTest, UsesOfErasedIRStopWithAMessage) {
  // Without the checks nothing marks erased IR, and the closures below would read freed memory
  // with no defined outcome, so the test is skipped rather than expected to die.
  if (!kExpensiveChecks) GTEST_SKIP() << "built without TAZU_EXPENSIVE_CHECKS";
  // Returns a pointer to an operation that is already erased. The operation was detached, so the
  // fixture's module is not involved. It is called within the closures, hence in the child.
  auto erased = [this] {
    Operation *op = detachedConstant();
    op->erase();
    return op;
  };
  // These closures capture by reference because they also use the local `erased`, which outlives
  // the loop that runs them.
  const FatalCase cases[] = {
      {"erased operation", [&] { (void)erased()->getName(); },
       "Operation::getName: the operation 'builtin.constant' was erased"},
      {"operand of an erased operation", [&] { (void)erased()->getOperands(); },
       "Operation::getOperands: the operation 'builtin.constant' was erased"},
      {"erased twice", [&] { erased()->erase(); },
       "Operation::erase: the operation 'builtin.constant' is erased twice"},
      {"value of an erased operation",
       [&] {
         // The value is fetched while the operation is still alive. Asking for the result after
         // the erasure would stop in `getResult` rather than in the `Value` method under test.
         Operation *op = detachedConstant();
         Value value = op->getResult(0);
         op->erase();
         (void)value.getType();
       },
       "Value::getType: a result of the operation 'builtin.constant', which was erased"},
      {"value of an erased operation as an operand",
       [&] {
         // Same setup, but the stale value is handed to a builder. It is expected to be caught
         // when the new operation's operand is set.
         Operation *op = detachedConstant();
         Value value = op->getResult(0);
         op->erase();
         (void)builder.create<AddIOp>(loc(), constant, value);
       },
       "OpOperand::set: a result of the operation 'builtin.constant', which was erased"},
      {"insertion before an erased operation",
       [&] {
         // The plain pointer is saved first, then the add is erased, since it uses the constant
         // twice. The constant has no uses left when its turn comes, and only the stale anchor is
         // at fault.
         Operation *op = constant.getOperation();
         add->erase();
         op->erase();
         func.getBody()->insertBefore(op, detachedConstant());
       },
       "Block::insertBefore: the operation 'builtin.constant' was erased"},
      {"erased operation inserted", [&] { func.getBody()->push_back(erased()); },
       "Block::insertBefore: the operation 'builtin.constant' was erased"},
      {"insertion into an erased block",
       [&] {
         auto block = std::make_unique<Block>();
         block->push_back(detachedConstant());
         // `reset` destroys the block and clears the owning pointer, so the address has to be
         // saved before it.
         Block *stale = block.get();
         block.reset();
         stale->push_back(detachedConstant());
       },
       "Block::insertBefore: the block was erased"},
      {"erased block of an erased operation",
       [&] {
         // The body is fetched before the function is erased, because going through `func`
         // afterwards would stop at the erased operation and not at the block.
         Block *body = func.getBody();
         func->erase();
         (void)body->front();
       },
       "Block::front: the block was erased"},
      {"argument of an erased block",
       [&] {
         // Erasing the function takes its entry block along, and with it the argument this value
         // refers to.
         Value argument = func.getBody()->getArgument(0);
         func->erase();
         (void)argument.use_empty();
       },
       "Value::use_empty: an argument of a block that was erased"},
  };
  for (const FatalCase &c : cases) EXPECT_DEATH(c.misuse(), c.message) << c.name;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// A null operand (IR the verifier refuses) prints in both forms: the custom
// form falls back to the generic one for the operation that fails.
TEST_F(MisuseTest, NullOperandPrints) {
  // Unlike the builder, which stops on a null operand, `setOperand` lets one in. That makes it the
  // way to obtain this IR. Operand 0 stays `%0`, so the printed line shows a sound operand beside
  // the null one.
  add->setOperand(1, Value());
  for (bool generic : {false, true}) {
    std::string text;
    vorn::raw_string_ostream os(text);
    // Only @k is printed. Its constant is `%0` and the add `%1`, and the same line for the add is
    // expected from both passes.
    func->print(os, OpPrintingFlags().printGenericForm(generic));
    EXPECT_NE(text.find("%1 = \"builtin.addi\"(%0, <<NULL VALUE>>) : (i32, <<NULL TYPE>>) -> i32\n"), std::string::npos)
        << text;
  }
  DiagnosticCollector diagnostics(&context);
  EXPECT_TRUE(failed(verify(module->getOperation())));
  // The whole list is compared, so a second message about the same operand would fail the test.
  EXPECT_EQ(diagnostics.getMessages(), std::vector<std::string>{"'builtin.addi' op operand #1 is null"});
}

// Types and attributes belong to the context that made them; the verifier
// reports one of another context where an operation holds it.
TEST_F(MisuseTest, ForeignContextIsReported) {
  // Declared ahead of the table and destroyed at the end of the test, while the fixture's context
  // lives on. The module must therefore let go of foreign types and attributes before this scope
  // ends.
  OMTAContext foreignContext;
  Builder foreign(&foreignContext);
  // Unlike `FatalCase`, these run in the test process itself, and `message` is compared literally,
  // not as a pattern.
  struct Case {
    const char *name;
    std::function<void()> mix;
    const char *message;
  };
  const Case cases[] = {
      {"result type", [&] { add->getResult(0).setType(foreign.getI32Type()); },
       "'builtin.addi' op the type of result #0 belongs to another context"},
      {"block argument type", [&] { func.getBody()->getArgument(0).setType(foreign.getF32Type()); },
       "'builtin.func' op the type of block argument #0 belongs to another context"},
      {"attribute", [&] { add->setDiscardableAttr("note", foreign.getUnitAttr()); },
       "'builtin.addi' op attribute 'note' belongs to another context"},
      {"array element",
       [&] {
         // The array belongs to the right context and only its second element does not, so looking
         // at the outer attribute alone would miss it. The message still names the outer
         // attribute, 'list'.
         add->setDiscardableAttr("list", builder.getArrayAttr({builder.getUnitAttr(), foreign.getUnitAttr()}));
       },
       "'builtin.addi' op attribute 'list' belongs to another context"},
      {"dictionary entry",
       [&] {
         add->setDiscardableAttr("d", builder.getDictionaryAttr({foreign.getNamedAttr("x", foreign.getUnitAttr())}));
       },
       "'builtin.addi' op attribute 'd' belongs to another context"},
      {"location", [&] { add->setLoc(FileLineColLoc::get(&foreignContext, "k.omta", 3, 7)); },
       "'builtin.addi' op the location belongs to another context"},
      {"block argument location", [&] { func.getBody()->getArgument(0).setLoc(UnknownLoc::get(&foreignContext)); },
       "'builtin.func' op the location of block argument #0 belongs to another context"},
      {"type in a function type",
       [&] { add->setDiscardableAttr("t", TypeAttr::get(builder.getFunctionType({foreign.getIndexType()}, {}))); },
       "'builtin.addi' op attribute 't' belongs to another context"},
  };
  for (const Case &c : cases) {
    // The mixes change the module in this very process, so each case needs a new one; otherwise
    // the first foreign type would be reported again in the later cases.
    buildModule();
    c.mix();
    DiagnosticCollector diagnostics(&context);
    EXPECT_TRUE(failed(verify(module->getOperation()))) << c.name;
    // Asserted, not just expected, because `front()` on an empty list is undefined. Only the first
    // message is compared; any after it are ignored.
    ASSERT_FALSE(diagnostics.getMessages().empty()) << c.name;
    EXPECT_EQ(diagnostics.getMessages().front(), c.message) << c.name;
    // Nothing of the foreign context may remain once it is gone.
    module = OwningOpRef<ModuleOp>();
  }
}

} // namespace
