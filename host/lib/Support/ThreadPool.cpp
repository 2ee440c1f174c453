// SPDX-License-Identifier: Apache-2.0
#include "vorn/ThreadPool.h"

#include <thread>

namespace vorn {

// Spreads the indices of a loop over the calling thread and a set of workers started on first
// need. parallelFor publishes a Loop from its own stack under the mutex and raises `generation`;
// woken workers and the caller then draw indices from one shared counter. The caller waits for
// `workersInLoop` to reach zero, since the Loop dies with its return. A call made while the pool
// is busy, nested ones included, runs its indices inline.
unsigned ThreadPool::getDefaultConcurrency() {
  unsigned cores = std::thread::hardware_concurrency();
  return cores ? cores : 1;
}

ThreadPool::ThreadPool(unsigned concurrency) : concurrency(concurrency ? concurrency : getDefaultConcurrency()) {}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    stopping = true;
  }
  wake.notify_all();
  for (pthread_t worker : workers) pthread_join(worker, nullptr);
}

void *ThreadPool::workerEntry(void *pool) {
  static_cast<ThreadPool *>(pool)->workerMain();
  return nullptr;
}

// std::thread cannot be given a stack size, and the recursive walks need
// the project's own.
void ThreadPool::startWorkers() {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kThreadStackSize);
  // Starts at 1 because the caller works too: a concurrency of 4 makes three workers. If a thread
  // cannot be created, the loop still completes with fewer.
  for (unsigned i = 1; i < concurrency; ++i) {
    pthread_t worker;
    if (pthread_create(&worker, &attributes, &ThreadPool::workerEntry, this) != 0) break;
    workers.push_back(worker);
  }
  pthread_attr_destroy(&attributes);
}

void ThreadPool::runIndices(Loop &loop) {
  for (size_t i = loop.next.fetch_add(1, std::memory_order_relaxed); i < loop.count;
       i = loop.next.fetch_add(1, std::memory_order_relaxed))
    loop.body(i);
}

void ThreadPool::workerMain() {
  uint64_t seen = 0;
  std::unique_lock<std::mutex> lock(mutex);
  while (true) {
    // `seen` keeps a worker from joining again a loop it has already run dry.
    wake.wait(lock, [&] { return stopping || (current && generation != seen); });
    if (stopping) return;
    seen = generation;
    Loop &loop = *current;
    // Counted under the same lock that read `current`, so the caller cannot see zero and leave in
    // between.
    ++workersInLoop;
    lock.unlock();
    runIndices(loop);
    lock.lock();
    if (--workersInLoop == 0) finished.notify_all();
  }
}

void ThreadPool::parallelFor(size_t count, function_ref<void(size_t)> body) {
  loopsRunning.fetch_add(1, std::memory_order_acq_rel);
  struct Leave {
    std::atomic<unsigned> &count;
    ~Leave() { count.fetch_sub(1, std::memory_order_acq_rel); }
  } leave{loopsRunning};
  Loop loop;
  loop.body = body;
  loop.count = count;
  bool parallel = false;
  if (concurrency > 1 && count > 1) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!busy) {
      busy = parallel = true;
      if (workers.empty()) startWorkers();
      current = &loop;
      ++generation;
    }
  }
  if (!parallel) {
    for (size_t i = 0; i < count; ++i) body(i);
    return;
  }
  wake.notify_all();
  runIndices(loop);
  // Every index has been taken; wait for the workers still running one, and
  // close the loop so that a late worker does not join it.
  std::unique_lock<std::mutex> lock(mutex);
  current = nullptr;
  finished.wait(lock, [&] { return workersInLoop == 0; });
  busy = false;
}

} // namespace vorn
