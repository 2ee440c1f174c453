// SPDX-License-Identifier: Apache-2.0
// The thread pool, uniquing from several threads, diagnostics of parallel
// work in their one-thread order, and the verifier over many functions.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "omta/Dialect/VORN/VORNDialect.h"
#include "omta/IR/Builders.h"
#include "omta/IR/Diagnostics.h"
#include "omta/IR/Verifier.h"
#include "omta/Parser/Parser.h"
#include "tazu/TazuDialect.h"
#include "vorn/ThreadPool.h"

using namespace omta;

namespace {

TEST(ThreadPoolTest, RunsEveryIndexOnce) {
  for (unsigned concurrency : {1u, 2u, 8u}) {
    vorn::ThreadPool pool(concurrency);
    for (size_t count : {size_t(0), size_t(1), size_t(7), size_t(1000)}) {
      std::vector<std::atomic<int>> calls(count);
      pool.parallelFor(count, [&](size_t i) { calls[i].fetch_add(1); });
      for (size_t i = 0; i < count; ++i) EXPECT_EQ(calls[i].load(), 1) << concurrency << " threads, index " << i;
    }
  }
}

// A loop started from a body runs on that body's thread and still finishes.
TEST(ThreadPoolTest, NestedLoopRunsInline) {
  vorn::ThreadPool pool(4);
  std::vector<std::atomic<int>> calls(64 * 16);
  pool.parallelFor(
      64, [&](size_t outer) { pool.parallelFor(16, [&](size_t inner) { calls[outer * 16 + inner].fetch_add(1); }); });
  for (const std::atomic<int> &count : calls) EXPECT_EQ(count.load(), 1);
}

TEST(ThreadPoolTest, ZeroMeansOnePerCore) {
  EXPECT_EQ(vorn::ThreadPool(0).getConcurrency(), vorn::ThreadPool::getDefaultConcurrency());
  OMTAContext context;
  context.setThreadCount(3);
  EXPECT_EQ(context.getThreadCount(), 3u);
  context.setThreadCount(0);
  EXPECT_EQ(context.getThreadCount(), vorn::ThreadPool::getDefaultConcurrency());
}

// Every thread asks for the same types and attributes: all must get the one
// storage of each.
TEST(ThreadingTest, UniquingFromManyThreads) {
  OMTAContext context;
  context.setThreadCount(8);
  constexpr size_t kThreads = 8, kWidths = 64;
  std::vector<std::vector<Attribute>> seen(kThreads);
  context.getThreadPool().parallelFor(kThreads, [&](size_t t) {
    for (unsigned width = 1; width <= kWidths; ++width) {
      IntegerType type = IntegerType::get(&context, width);
      seen[t].push_back(IntegerAttr::get(type, static_cast<int64_t>(width)));
      for (unsigned i = 0; i < 8; ++i)
        seen[t].push_back(StringAttr::get(&context, "name" + std::to_string(width * 8 + i)));
    }
  });
  for (size_t t = 1; t < kThreads; ++t) EXPECT_EQ(seen[t], seen[0]);
  EXPECT_EQ(seen[0][0], IntegerAttr::get(IntegerType::get(&context, 1), 1));
}

TEST(ThreadingTest, DiagnosticsComeInIndexOrder) {
  OMTAContext context;
  context.setThreadCount(8);
  DiagnosticCollector collector(&context);
  std::vector<std::string> expected;
  for (size_t i = 0; i < 200; ++i)
    if (i % 3 == 0) {
      expected.push_back("error " + std::to_string(i));
      expected.push_back("note " + std::to_string(i));
    }
  parallelForInOrder(&context, 200, [&](size_t i) {
    if (i % 3 != 0) return;
    InFlightDiagnostic diag = emitError(UnknownLoc::get(&context), "error " + std::to_string(i));
    diag.attachNote() << "note " << static_cast<unsigned long>(i);
  });
  EXPECT_EQ(collector.getMessages(), expected);
}

// The diagnostics of verifying `source` (which must fail) with `threads`
// threads, each as "file:line:col: message".
std::vector<std::string> verifierDiagnostics(const std::string &source, unsigned threads) {
  OMTAContext context;
  context.getOrLoadDialect<VORN::VORNDialect>();
  context.getOrLoadDialect<tazu::TazuDialect>();
  context.setThreadCount(threads);
  OwningOpRef<ModuleOp> module = parseSourceString(source, &context);
  EXPECT_TRUE(module);
  DiagnosticCollector collector(&context);
  EXPECT_TRUE(failed(verify(module->getOperation())));
  std::vector<std::string> lines;
  for (const DiagnosticCollector::Entry &entry : collector.getDiagnostics()) {
    std::string line;
    vorn::raw_string_ostream os(line);
    entry.loc.print(os);
    lines.push_back(line + ": " + entry.message);
  }
  return lines;
}

// Functions with faults of both passes (an operation's invariants, a
// region's), one using a module-level value: the parallel verifier reports
// what the one-thread verifier reports, in the same order.
TEST(ThreadingTest, VerifierReportsInOneThreadOrder) {
  std::string source = "%outer = builtin.constant 3 : i32\n";
  for (int f = 0; f < 40; ++f) {
    source += "builtin.func @f" + std::to_string(f) + "(%p: !vorn.ptr<1>) {\n";
    source += "  %a = \"builtin.constant\"() {value = " + std::to_string(f) + " : i8} : () -> i32\n";
    if (f % 5 == 0) source += "  %b = \"builtin.constant\"() {value = 1 : i8} : () -> i16\n";
    if (f % 7 == 0) source += "  %u = builtin.addi %outer, %outer : i32\n";
    source += "}\n";
  }
  std::vector<std::string> oneThread = verifierDiagnostics(source, 1);
  EXPECT_EQ(oneThread.size(), 48u);
  EXPECT_EQ(verifierDiagnostics(source, 8), oneThread);
}

// Uses before their definitions, in functions verified on the workers and
// in functions that use a module-level value (verified on the calling
// thread), and a module-level use of a later value (which a module's body
// allows): the dominance errors and their notes come as on one thread.
TEST(ThreadingTest, DominanceFaultsInOneThreadOrder) {
  std::string source = "%outer = builtin.constant 3 : i32\n";
  for (int f = 0; f < 40; ++f) {
    source += "builtin.func @f" + std::to_string(f) + "() {\n";
    if (f % 3 == 0) source += "  %e = builtin.addi %late, %late : i32\n";
    if (f % 4 == 0) source += "  %u = builtin.addi %outer, %outer : i32\n";
    source += "  %late = builtin.constant " + std::to_string(f) + " : i32\n";
    if (f % 5 == 0) source += "  builtin.func @inner() {\n    %i = builtin.addi %late, %later : i32\n  }\n";
    source += "  %later = builtin.constant 1 : i32\n}\n";
  }
  source += "%m = builtin.addi %outer, %afterwards : i32\n%afterwards = builtin.constant 4 : i32\n";
  std::vector<std::string> oneThread = verifierDiagnostics(source, 1);
  // Two uses of %late in 14 functions and one of %later in 8, each an error and its note.
  EXPECT_EQ(oneThread.size(), 2u * (2 * 14 + 8));
  EXPECT_EQ(verifierDiagnostics(source, 8), oneThread);

  // Without the faults it verifies, the module-level use of a later value
  // included, however the work is shared.
  OMTAContext context;
  context.setThreadCount(8);
  OwningOpRef<ModuleOp> valid = parseSourceString("%m = builtin.addi %outer, %afterwards : i32\n"
                                                  "builtin.func @a() {\n  %x = builtin.constant 1 : i32\n}\n"
                                                  "builtin.func @b() {\n  %y = builtin.constant 2 : i32\n}\n"
                                                  "%outer = builtin.constant 3 : i32\n"
                                                  "%afterwards = builtin.constant 4 : i32\n",
                                                  &context);
  ASSERT_TRUE(valid);
  DiagnosticCollector collector(&context);
  EXPECT_TRUE(succeeded(verify(valid->getOperation())));
  EXPECT_TRUE(collector.getDiagnostics().empty());
}

} // namespace
