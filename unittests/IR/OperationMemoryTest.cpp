// SPDX-License-Identifier: Apache-2.0
// Where operations live: the context's slab allocator, the layout of an
// operation's block (results before it, operands after it), reuse of erased
// operations' memory, operands that outgrow their block, and creation from
// several threads of one context.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "omta/IR/Block.h"
#include "omta/IR/Builders.h"
#include "omta/IR/BuiltinDialect.h"
#include "vorn/SlabAllocator.h"

using namespace omta;

namespace {

TEST(SlabAllocatorTest, FreedBlocksAreReusedBySizeAndLargeBlocksComeFromTheHeap) {
  vorn::SlabAllocator allocator;
  EXPECT_EQ(allocator.getBytesReserved(), 0u);
  void *a = allocator.allocate(72);
  void *b = allocator.allocate(72);
  void *other = allocator.allocate(80);
  EXPECT_NE(a, b);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % vorn::SlabAllocator::kAlignment, 0u);
  size_t reserved = allocator.getBytesReserved();
  EXPECT_GT(reserved, 0u);
  allocator.deallocate(a, 72);
  // A size that rounds to the same multiple of 8 takes the freed block; a
  // size of another class does not.
  EXPECT_NE(allocator.allocate(80), a);
  EXPECT_EQ(allocator.allocate(65), a);
  allocator.deallocate(other, 80);
  EXPECT_EQ(allocator.allocate(80), other);
  EXPECT_EQ(allocator.getBytesReserved(), reserved);

  size_t large = vorn::SlabAllocator::kMaxSlabBlockSize + 8;
  void *big = allocator.allocate(large);
  std::memset(big, 0xab, large);
  EXPECT_GT(allocator.getBytesReserved(), reserved + large);
  allocator.deallocate(big, large);
  EXPECT_EQ(allocator.getBytesReserved(), reserved);
  // Blocks never given back (b, the reused ones, a large one) are returned
  // when the allocator dies: the leak checker of the sanitizer build sees to
  // it.
  (void)allocator.allocate(large);
  (void)b;
}

// Threads allocate, fill, check and free blocks of several sizes at once,
// each freeing some of another's: no block is handed out twice.
TEST(SlabAllocatorTest, ThreadsShareTheAllocator) {
  vorn::SlabAllocator allocator;
  constexpr unsigned kThreads = 8, kBlocks = 2000;
  struct Held {
    unsigned char *block;
    size_t size;
  };
  std::vector<std::vector<Held>> kept(kThreads);
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      std::vector<Held> mine;
      for (unsigned i = 0; i < kBlocks; ++i) {
        size_t size = 8 + (i % 7) * 24;
        auto *block = static_cast<unsigned char *>(allocator.allocate(size));
        std::memset(block, static_cast<int>(t), size);
        mine.push_back({block, size});
        if (i % 3 == 0) {
          auto middle = mine.begin() + static_cast<std::ptrdiff_t>(mine.size() / 2);
          for (size_t k = 0; k < middle->size; ++k) ASSERT_EQ(middle->block[k], t);
          allocator.deallocate(middle->block, middle->size);
          mine.erase(middle);
        }
      }
      kept[t] = std::move(mine);
    });
  for (std::thread &thread : threads) thread.join();
  for (unsigned t = 0; t < kThreads; ++t)
    for (const Held &held : kept[t])
      for (size_t k = 0; k < held.size; ++k) ASSERT_EQ(held.block[k], t);
}

class OperationMemoryTest : public ::testing::Test {
protected:
  OperationMemoryTest() : builder(&context) { context.allowUnregisteredDialects(); }
  Operation *make(OperationName name, vorn::ArrayRef<Type> results, ValueRange operands, unsigned regions = 0) {
    return Operation::create(builder.getUnknownLoc(), name, TypeRange(results), operands, NamedAttrList(), nullptr,
                             regions);
  }
  OMTAContext context;
  OpBuilder builder;
};

TEST_F(OperationMemoryTest, ResultsOperandsAndRegionsFindTheirOperation) {
  OperationName defName("test.def", &context), useName("test.use", &context);
  Type i1 = builder.getI1Type(), i8 = builder.getIntegerType(8), i16 = builder.getIntegerType(16);
  OwningOpRef<Operation *> def(make(defName, {i1, i8, i16}, {}, /*regions=*/2));
  ResultRange results = def->getResults();
  ASSERT_EQ(results.size(), 3u);
  for (unsigned i = 0; i < 3; ++i) {
    OpResult result = def->getResult(i);
    EXPECT_EQ(result, results[i]);
    EXPECT_EQ(result.getOwner(), def.get());
    EXPECT_EQ(result.getResultNumber(), i);
    EXPECT_EQ(result.getDefiningOp(), def.get());
  }
  EXPECT_EQ(results.slice(1, 2)[1], def->getResult(2));
  EXPECT_EQ(TypeRange(def->getResultTypes()), TypeRange({i1, i8, i16}));
  EXPECT_EQ(def->getRegion(1).getParentOp(), def.get());
  Block &body = def->getRegion(1).emplaceBlock();

  Operation *use = make(useName, {}, {def->getResult(2), def->getResult(0)});
  body.push_back(use);
  EXPECT_EQ(use->getParentOp(), def.get());
  OpOperand *operand = def->getResult(2).getFirstUse();
  ASSERT_TRUE(operand);
  EXPECT_EQ(operand->getOwner(), use);
  EXPECT_EQ(operand->getOperandNumber(), 0u);
  EXPECT_EQ(use->getOperand(1), def->getResult(0));
  // Destroying the definer takes its region's users with it.
}

TEST_F(OperationMemoryTest, ErasedOperationsMemoryIsReused) {
  // The expensive checks keep erased operations, marked, instead.
  if (kExpensiveChecks) GTEST_SKIP() << "built with TAZU_EXPENSIVE_CHECKS";
  OperationName name("test.op", &context);
  Type i32 = builder.getI32Type();
  OwningOpRef<Operation *> source(make(name, {i32, i32}, {}));
  Value a = source->getResult(0), b = source->getResult(1);
  Operation *first = make(name, {i32}, {a, b});
  size_t reserved = context.getIRAllocator().getBytesReserved();
  first->erase();
  EXPECT_TRUE(a.use_empty());
  EXPECT_TRUE(b.use_empty());
  // An operation of the same shape takes the erased one's place, and is
  // whole: a stale pointer into the old one would be caught by the
  // sanitizer build.
  Operation *second = make(name, {i32}, {b, a});
  EXPECT_EQ(second, first);
  EXPECT_EQ(second->getResult(0).getOwner(), second);
  EXPECT_TRUE(second->getResult(0).use_empty());
  EXPECT_EQ(second->getOperand(0), b);
  EXPECT_EQ(a.getNumUses(), 1u);
  // Many more creations and erasures of that shape take nothing new.
  for (int i = 0; i < 1000; ++i) make(name, {i32}, {a})->erase();
  EXPECT_EQ(context.getIRAllocator().getBytesReserved(), reserved);
  second->erase();
}

TEST_F(OperationMemoryTest, OperandsOutgrowTheirBlockAndShrinkBack) {
  OperationName name("test.op", &context);
  Type i32 = builder.getI32Type();
  OwningOpRef<Operation *> source(make(name, {i32, i32}, {}));
  Value a = source->getResult(0), b = source->getResult(1);
  for (unsigned inlineCount : {0u, 1u, 3u}) {
    SCOPED_TRACE(inlineCount);
    vorn::SmallVector<Value, 4> initial(inlineCount, a);
    Operation *op = make(name, {}, initial);
    // One at a time, far past the inline ones and the slab block size.
    for (unsigned i = inlineCount; i < 40; ++i) op->insertOperands(op->getNumOperands(), {i % 2 ? b : a});
    ASSERT_EQ(op->getNumOperands(), 40u);
    unsigned uses = 0, expected = 0;
    for (unsigned i = inlineCount; i < 40; ++i) expected += i % 2;
    for (OpOperand *use = b.getFirstUse(); use; use = use->getNextUse(), ++uses) {
      EXPECT_EQ(use->getOwner(), op);
      EXPECT_EQ(op->getOperand(use->getOperandNumber()), b);
    }
    EXPECT_EQ(uses, expected);
    for (unsigned i = 0; i < 40; ++i) EXPECT_EQ(op->getOpOperands()[i].getOperandNumber(), i);
    op->eraseOperands(1, 38);
    EXPECT_EQ(op->getNumOperands(), 2u);
    op->setOperands({b});
    EXPECT_EQ(a.getNumUses(), 0u);
    EXPECT_EQ(b.getNumUses(), 1u);
    op->erase();
    EXPECT_TRUE(b.use_empty());
  }
}

// Threads of one context create operations into blocks of their own, erase
// some and move others to a block that another thread made.
TEST_F(OperationMemoryTest, ThreadsCreateAndEraseOperationsOfOneContext) {
  OperationName defName("test.def", &context), useName("test.use", &context);
  Type i32 = builder.getI32Type();
  constexpr unsigned kThreads = 8, kOps = 3000;
  std::vector<std::unique_ptr<Block>> blocks(kThreads);
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      auto block = std::make_unique<Block>();
      Operation *def = make(defName, {i32}, {});
      block->push_back(def);
      for (unsigned i = 0; i < kOps; ++i) {
        Operation *use = make(useName, {i32}, {def->getResult(0), def->getResult(0)});
        if (i % 2) use->erase();
        else block->push_back(use);
      }
      blocks[t] = std::move(block);
    });
  for (std::thread &thread : threads) thread.join();
  for (const auto &block : blocks) {
    ASSERT_EQ(block->getNumOperations(), 1 + kOps / 2);
    EXPECT_EQ(block->front()->getResult(0).getNumUses(), kOps);
  }
  // Destroyed on other threads than made them.
  threads.clear();
  for (unsigned t = 0; t < kThreads; ++t) threads.emplace_back([&, t] { blocks[(t + 1) % kThreads].reset(); });
  for (std::thread &thread : threads) thread.join();
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OMTA_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(OMTA_TEST_ASAN)
// An erased operation's memory stays with the allocator, poisoned: reading
// it is reported like a use of freed memory.
TEST_F(OperationMemoryTest, ReadingAnErasedOperationIsReportedUnderAddressSanitizer) {
  // The expensive checks keep erased operations, marked, instead: their
  // accessors report the use (MisuseTest.UsesOfErasedIRStopWithAMessage).
  if (kExpensiveChecks) GTEST_SKIP() << "built with TAZU_EXPENSIVE_CHECKS";
  OperationName name("test.op", &context);
  Operation *op = make(name, {builder.getI32Type()}, {});
  op->erase();
  EXPECT_DEATH((void)*static_cast<volatile unsigned *>(static_cast<void *>(op)), "use-after-poison");
}
#endif

} // namespace
