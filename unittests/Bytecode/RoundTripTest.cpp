// SPDX-License-Identifier: Apache-2.0
// Writing and reading bytecode gives back the same IR: structure, use-def
// (forward uses included), attributes, properties and locations.
#include "BytecodeTestSupport.h"

#include "omta/IR/Verifier.h"
#include "omta/Parser/Parser.h"

using namespace omta;
using bctest::BytecodeTest;

namespace {

// The operations of `root` and the values they define, in pre-order.
struct Flattened {
  std::vector<Operation *> ops;
  std::vector<Value> values;
};
// Results are pushed before the regions are entered, and a block's arguments before its
// operations, so two trees of the same shape give matching values the same index. An operation
// with one result around a block with two arguments adds the result, argument 0, argument 1, then
// whatever the block's operations define.
void flatten(Operation *op, Flattened &out) {
  out.ops.push_back(op);
  for (unsigned i = 0; i < op->getNumResults(); ++i) out.values.push_back(op->getResult(i));
  for (Region &region : op->getRegions())
    for (const auto &block : region) {
      for (unsigned i = 0; i < block->getNumArguments(); ++i) out.values.push_back(block->getArgument(i));
      for (Operation &nested : *block) flatten(&nested, out);
    }
}

// Both trees in one context: uniqued types and attributes compare by identity,
// values by their position in definition order.
void expectSameIR(Operation *expected, Operation *actual) {
  Flattened a, b;
  flatten(expected, a);
  flatten(actual, b);
  // The loops below index both trees with one counter, so unequal lengths have to end the
  // comparison here. ASSERT leaves only this function; the calling test goes on.
  ASSERT_EQ(a.ops.size(), b.ops.size());
  ASSERT_EQ(a.values.size(), b.values.size());
  // Filled for the whole tree before an operand is looked up, so an operand may refer to a value
  // defined further on. Only values defined under `expected` are in it.
  vorn::DenseMap<detail::ValueImpl *, size_t> position;
  for (size_t i = 0; i < a.values.size(); ++i) position[a.values[i].getImpl()] = i;
  for (size_t i = 0; i < b.values.size(); ++i) {
    EXPECT_EQ(a.values[i].getType(), b.values[i].getType()) << "value #" << i;
    // Only block arguments carry a location of their own; a result has that of its operation,
    // compared in the next loop.
    if (auto arg = vorn::dyn_cast<BlockArgument>(a.values[i])) {
      EXPECT_EQ(arg.getLoc(), vorn::cast<BlockArgument>(b.values[i]).getLoc()) << "value #" << i;
    }
  }
  for (size_t i = 0; i < a.ops.size(); ++i) {
    Operation *x = a.ops[i], *y = b.ops[i];
    SCOPED_TRACE(x->getName().getStringRef().str());
    EXPECT_EQ(x->getName(), y->getName());
    EXPECT_EQ(x->getLoc(), y->getLoc());
    EXPECT_EQ(x->getDiscardableAttrDictionary(), y->getDiscardableAttrDictionary());
    EXPECT_EQ(x->getPropertiesAsAttribute(), y->getPropertiesAsAttribute());
    EXPECT_EQ(x->getNumRegions(), y->getNumRegions());
    // The count check above does not stop the function, so the smaller count keeps getRegion in
    // range for both.
    for (unsigned r = 0; r < std::min(x->getNumRegions(), y->getNumRegions()); ++r)
      EXPECT_EQ(x->getRegion(r).getNumBlocks(), y->getRegion(r).getNumBlocks());
    ASSERT_EQ(x->getNumOperands(), y->getNumOperands());
    for (unsigned o = 0; o < x->getNumOperands(); ++o) {
      // The trees hold distinct values, so an operand is translated by index: if x uses value #3
      // of the expected tree, y has to use value #3 of the actual one.
      Value want = b.values[position.at(x->getOperand(o).getImpl())];
      EXPECT_TRUE(want == y->getOperand(o)) << "operand #" << o;
    }
  }
}

TEST_F(BytecodeTest, RoundTripPreservesTheIR) {
  OwningOpRef<ModuleOp> module(buildSample());
  std::string bytes = write(*module);
  ASSERT_TRUE(isBytecode(bytes));
  OwningOpRef<ModuleOp> read = readBytecode(bytes, &context);
  ASSERT_TRUE(read);
  expectSameIR(*module, *read);
  EXPECT_EQ(print(*module), print(*read));
  // Writing what was read gives the same bytes: the encoding is a function of the IR.
  EXPECT_EQ(write(*read), bytes);
}

TEST_F(BytecodeTest, PropertiesGoThroughTheOperationsOwnEncoding) {
  OwningOpRef<ModuleOp> module(buildSample());
  OwningOpRef<ModuleOp> read = readBytecode(write(*module), &context);
  ASSERT_TRUE(read);
  std::vector<bctest::TaggedOp> tagged;
  read->getOperation()->walk([&](Operation *op) {
    if (auto t = vorn::dyn_cast<bctest::TaggedOp>(op)) tagged.push_back(t);
  });
  ASSERT_EQ(tagged.size(), 2u);
  // Comparing with attributes from `builder` works because the module was read into the same
  // context, where equal attributes are one object.
  EXPECT_EQ(tagged[0].getProperties().count, builder.getI32IntegerAttr(3));
  EXPECT_EQ(tagged[0].getProperties().label, builder.getStringAttr("x"));
  // The optional field stays absent; the discardable attribute stays discardable.
  EXPECT_EQ(tagged[1].getProperties().count, IntegerAttr::get(builder.getI8Type(), -7));
  EXPECT_FALSE(tagged[1].getProperties().label);
  EXPECT_EQ(tagged[0].getOperation()->getDiscardableAttr("note"), builder.getStringAttr("d"));
}

TEST_F(BytecodeTest, ReadsIntoAnotherContext) {
  OwningOpRef<ModuleOp> module(buildSample());
  std::string bytes = write(*module);

  // The dialect table loads dialects that are registered but not yet loaded.
  OMTAContext other;
  other.registerDialect<VORN::VORNDialect>();
  other.registerDialect<bctest::TestDialect>();
  // The sample also holds operations such as `other.container`, whose dialect is not registered
  // here.
  other.allowUnregisteredDialects();
  OwningOpRef<ModuleOp> read = readBytecode(bytes, &other);
  ASSERT_TRUE(read);
  // Attributes of two contexts are different objects even when equal, so expectSameIR cannot be
  // used and the printed text is compared.
  EXPECT_EQ(print(*module), print(*read));
  EXPECT_TRUE(other.getLoadedDialect("vorn"));
}

TEST_F(BytecodeTest, TopLevelOperationOtherThanAModuleIsWrapped) {
  OwningOpRef<ModuleOp> module(buildSample());
  Operation *func = module->getBody()->front();
  OwningOpRef<ModuleOp> read = readBytecode(write(func), &context);
  ASSERT_TRUE(read);
  // The reader supplies the outer module itself; its body must hold the function and nothing else
  // before front() is compared.
  ASSERT_EQ(read->getBody()->getNumOperations(), 1u);
  EXPECT_EQ(print(func), print(read->getBody()->front()));
}

TEST_F(BytecodeTest, ReadModuleVerifies) {
  OwningOpRef<ModuleOp> module(buildSample());
  OwningOpRef<ModuleOp> read = readBytecode(write(*module), &context);
  ASSERT_TRUE(read);
  // The sample is valid IR (with unregistered operations allowed) but for its
  // use before a definition in the function's body, there so that bytecode
  // carries a forward reference; its copy gets the same verdict.
  for (ModuleOp copy : {*module, *read}) {
    DiagnosticCollector diags(&context);
    EXPECT_TRUE(failed(verify(copy)));
    EXPECT_THAT(diags.getMessages(), ::testing::ElementsAre("'other.user' op operand #0 does not dominate this use",
                                                            "operand defined here"));
  }
}

//===-- Limits and refusals of the writer -------------------------------------===//

// `depth` operations each holding the next in a one-block region, in a module.
ModuleOp nest(BytecodeTest &test, OpBuilder &b, unsigned depth) {
  // The module is returned without an owner, so the caller has to put it in an OwningOpRef. A
  // depth of 0 gives an empty module, which already counts as one nested region.
  ModuleOp module = ModuleOp::create(UnknownLoc::get(b.getContext()));
  Block *block = module.getBody();
  for (unsigned i = 0; i < depth; ++i) {
    OpBuilder at = OpBuilder::atBlockEnd(block);
    Operation *op = test.create(at, UnknownLoc::get(b.getContext()), "other.nest", {}, {}, {}, {}, 1);
    // The new operation's region starts without blocks; the one added here becomes the parent of
    // the next round's operation.
    block = &op->getRegion(0).emplaceBlock();
  }
  return module;
}

TEST_F(BytecodeTest, NestingUpToTheLimitRoundTrips) {
  // The module's region and 256 more make 257 nested regions: what text
  // holds at its deepest, in the module the parser adds.
  OwningOpRef<ModuleOp> module(nest(*this, builder, kMaxBytecodeNestingDepth - 1));
  OwningOpRef<ModuleOp> read = readBytecode(write(*module), &context);
  ASSERT_TRUE(read);
  expectSameIR(*module, *read);
}

TEST_F(BytecodeTest, WriterRefusesWhatTheReaderWouldRefuse) {
  struct Case {
    const char *name;
    // Stores the module in the holder, which keeps it alive during the write, and returns the
    // operation to write, which may be nested inside that module.
    std::function<Operation *(OwningOpRef<ModuleOp> &)> build;
    const char *message;
  };
  const Case cases[] = {
      {"too deep",
       [&](OwningOpRef<ModuleOp> &holder) {
         // One level more than in the test above: 257 operations plus the module's own region make
         // 258.
         holder.reset(nest(*this, builder, kMaxBytecodeNestingDepth));
         return holder->getOperation();
       },
       "cannot write bytecode: regions are nested more than 257 deep"},
      {"value from outside",
       [&](OwningOpRef<ModuleOp> &holder) {
         holder.reset(buildSample());
         Operation *container = nullptr;
         holder->getOperation()->walk([&](Operation *op) {
           if (op->getName().getStringRef() == "other.container") container = op;
         });
         // Writing only the container leaves the operand's definition behind in the enclosing
         // module, so there is nothing in the output it could refer to.
         return container;
       },
       "cannot write bytecode: operand #1 of 'other.inner' is defined outside the operation being written"},
      {"null required property",
       [&](OwningOpRef<ModuleOp> &holder) {
         holder.reset(ModuleOp::create(loc(1)));
         OpBuilder b = OpBuilder::atBlockEnd(holder->getBody());
         // Only the label is given, so `count` stays null. Creation accepts that; the writer is
         // the first to object.
         create(b, loc(2), "bctest.tagged", {}, {}, {},
                builder.getDictionaryAttr({named("label", builder.getStringAttr("x"))}));
         return holder->getOperation();
       },
       "cannot write bytecode: the properties of 'bctest.tagged' write a null attribute as a required one"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    OwningOpRef<ModuleOp> holder;
    Operation *op = c.build(holder);
    // Installed after the build, so only what the writer reports is collected.
    DiagnosticCollector diags(&context);
    std::string bytes;
    vorn::raw_string_ostream os(bytes);
    EXPECT_TRUE(failed(writeBytecode(op, os)));
    EXPECT_TRUE(bytes.empty());
    // ElementsAre with one entry also demands that the refusal is reported exactly once.
    EXPECT_THAT(diags.getMessages(), ::testing::ElementsAre(c.message));
  }
}

} // namespace
