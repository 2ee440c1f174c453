// SPDX-License-Identifier: Apache-2.0
// ThreadPool: a fixed set of worker threads that share the iterations of a
// parallel loop with the calling thread. Its synchronisation is plain mutexes,
// condition variables and atomics, so that ThreadSanitizer sees all of it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <pthread.h>
#include <vector>

#include "vorn/FunctionRef.h"
#include "vorn/Threading.h"

namespace vorn {

class ThreadPool {
public:
  // `concurrency` threads in all, the caller included (so 1 starts none);
  // 0 means one per core. Workers start on the first loop that needs them.
  explicit ThreadPool(unsigned concurrency = 0);
  ~ThreadPool();
  ThreadPool(const ThreadPool &) = delete;
  ThreadPool &operator=(const ThreadPool &) = delete;

  unsigned getConcurrency() const { return concurrency; }
  // Whether a parallelFor of this pool is running, on any thread: while one
  // is, the pool must not be destroyed.
  bool isRunningLoop() const { return loopsRunning.load(std::memory_order_acquire) != 0; }
  // One per core, as far as the system says.
  static unsigned getDefaultConcurrency();

  // Calls body(i) once for every i in [0, count) and returns when all calls
  // have returned. The calls run on the workers and on the calling thread in
  // no particular order; callers that need an order keep one result per index
  // and join them afterwards. A loop started while another one of this pool
  // is running (from a body, or from another thread) runs on its own thread,
  // one index after the other.
  void parallelFor(size_t count, function_ref<void(size_t)> body);

private:
  // One parallel loop: its indices are handed out by `next`.
  struct Loop {
    function_ref<void(size_t)> body;
    size_t count = 0;
    std::atomic<size_t> next{0};
  };

  void startWorkers();
  void workerMain();
  static void *workerEntry(void *pool);
  // Runs indices of `loop` until none is left.
  static void runIndices(Loop &loop);

  const unsigned concurrency;
  std::mutex mutex;
  std::condition_variable wake;     // a loop started, or the pool is shutting down
  std::condition_variable finished; // the last worker left the current loop
  std::vector<pthread_t> workers;
  Loop *current = nullptr;               // the running loop, guarded by `mutex`
  uint64_t generation = 0;               // counts loops, so that a worker joins each once
  unsigned workersInLoop = 0;            // workers that joined the current loop and have not left it
  bool busy = false;                     // a loop is running
  std::atomic<unsigned> loopsRunning{0}; // parallelFor calls that have not returned, nested ones included
  bool stopping = false;
};

} // namespace vorn
