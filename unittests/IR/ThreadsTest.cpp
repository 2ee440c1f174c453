// SPDX-License-Identifier: Apache-2.0
// What threads may do today: one context per thread, all writing diagnostics
// to the shared standard error, and the deepest accepted nesting handled on a
// thread with the project's stack size.
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <pthread.h>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "omta/Bytecode/Bytecode.h"
#include "omta/Dialect/Builtin/BuiltinDialect.h"
#include "omta/IR/Verifier.h"
#include "omta/Parser/Parser.h"
#include "omta/Parser/SourceMgr.h"
#include "vorn/Threading.h"

using namespace omta;

namespace {

// Standard error sent to a file while it lives.
class CapturedStderr {
public:
  CapturedStderr() {
    std::fflush(stderr);
    saved = ::dup(2);
    std::FILE *file = std::tmpfile();
    capture = ::dup(::fileno(file));
    std::fclose(file);
    ::dup2(capture, 2);
  }
  ~CapturedStderr() { restore(); }
  std::string finish() {
    restore();
    std::string text;
    char chunk[1 << 16];
    ::lseek(capture, 0, SEEK_SET);
    for (ssize_t n; (n = ::read(capture, chunk, sizeof(chunk))) > 0;) text.append(chunk, static_cast<size_t>(n));
    return text;
  }

private:
  void restore() {
    if (saved < 0) return;
    ::dup2(saved, 2);
    ::close(saved);
    saved = -1;
  }
  int saved = -1;
  int capture = -1;
};

// Threads with a context each report diagnostics with a note to standard
// error, through the default handler or a source manager's; every
// diagnostic comes out whole, its note right after it.
TEST(Threads, ConcurrentDiagnosticsDoNotInterleave) {
  constexpr unsigned kThreads = 8, kDiagnostics = 100;
  const std::string filler(200, 'x'); // long lines, written in many pieces before
  for (bool throughSourceMgr : {false, true}) {
    SCOPED_TRACE(throughSourceMgr ? "source manager handler" : "default handler");
    CapturedStderr captured;
    {
      std::vector<std::thread> threads;
      for (unsigned t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
          OMTAContext context;
          SourceMgr mgr;
          std::optional<SourceMgrDiagnosticHandler> handler;
          if (throughSourceMgr) handler.emplace(mgr, &context, vorn::errs());
          std::string file = "thread" + std::to_string(t) + ".omta";
          for (unsigned i = 0; i < kDiagnostics; ++i) {
            InFlightDiagnostic diag = emitError(FileLineColLoc::get(&context, file, i + 1, 1), filler);
            diag.attachNote(FileLineColLoc::get(&context, file, i + 1, 2)) << "note " << i;
          }
        });
      for (std::thread &thread : threads) thread.join();
    }
    std::istringstream lines(captured.finish());
    std::vector<unsigned> next(kThreads, 0);
    std::string line, note;
    unsigned count = 0;
    while (std::getline(lines, line)) {
      unsigned t = 0, i = 0;
      char tail[256] = {};
      ASSERT_EQ(std::sscanf(line.c_str(), "thread%u.omta:%u:1: error: %255s", &t, &i, tail), 3) << line;
      ASSERT_LT(t, kThreads);
      EXPECT_EQ(i, ++next[t]) << line;
      EXPECT_EQ(tail, filler);
      ASSERT_TRUE(std::getline(lines, note));
      EXPECT_EQ(note, "thread" + std::to_string(t) + ".omta:" + std::to_string(i) + ":2: note: note " +
                          std::to_string(i - 1));
      ++count;
    }
    EXPECT_EQ(count, kThreads * kDiagnostics);
  }
}

// `depth` nested functions, the deepest nesting text accepts at 256.
std::string nestedFunctions(unsigned depth) {
  std::string text;
  for (unsigned i = 0; i < depth; ++i) text += "builtin.func @f() {\n";
  for (unsigned i = 0; i < depth; ++i) text += "}\n";
  return text;
}

// Runs `fn` on a thread with the project's stack size.
template <typename Fn> void runOnProjectThread(Fn fn) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, vorn::kThreadStackSize), 0);
  pthread_t thread;
  auto body = [](void *arg) -> void * {
    (*static_cast<Fn *>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, body, &fn), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

TEST(Threads, DeepestNestingFitsTheThreadStack) {
  bool done = false;
  runOnProjectThread([&] {
    OMTAContext context;
    context.getOrLoadDialect<BuiltinDialect>();
    OwningOpRef<ModuleOp> module = parseSourceString(nestedFunctions(256), &context);
    ASSERT_TRUE(module);
    ASSERT_TRUE(succeeded(verify(module->getOperation())));
    std::string text, bytes;
    vorn::raw_string_ostream textOs(text), bytesOs(bytes);
    module->getOperation()->print(textOs);
    ASSERT_TRUE(succeeded(writeBytecode(module->getOperation(), bytesOs)));
    EXPECT_TRUE(readBytecode(bytes, &context));
    EXPECT_TRUE(parseSourceString(text, &context));
    done = true;
  });
  EXPECT_TRUE(done);
}

} // namespace
