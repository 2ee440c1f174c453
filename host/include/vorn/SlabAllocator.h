// SPDX-License-Identifier: Apache-2.0
// A thread-safe allocator of many small blocks of a few sizes (IR nodes):
// blocks are carved from large slabs, and a freed block goes on a free list of
// its size for the next allocation of that size. Everything is returned when
// the allocator dies, blocks still allocated included.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace vorn {

class SlabAllocator {
public:
  // Every block is aligned to, and sized in multiples of, this many bytes.
  static constexpr size_t kAlignment = 8;
  // Blocks up to this size come from the slabs; larger ones from the heap.
  static constexpr size_t kMaxSlabBlockSize = 512;

  SlabAllocator() = default;
  SlabAllocator(const SlabAllocator &) = delete;
  SlabAllocator &operator=(const SlabAllocator &) = delete;
  ~SlabAllocator();

  // Returns a block of at least `size` bytes (a fatal error when memory runs
  // out). May be called from several threads at once.
  void *allocate(size_t size);
  // Returns a block that `allocate(size)` gave, with the same `size`.
  void deallocate(void *block, size_t size);

  // The bytes taken from the heap (slabs and large blocks), for tests and
  // statistics.
  size_t getBytesReserved() const;

private:
  static constexpr size_t kNumClasses = kMaxSlabBlockSize / kAlignment;
  // Threads are spread over shards, each with its own lock and slab, so that
  // threads working at once rarely wait for each other, and what one thread
  // makes (the operations of one function) lies together, on cache lines and
  // pages no other thread writes: two threads interleaving their operations
  // in one slab made a parallel parse fault twice as many pages and the
  // verifier and printer after it slower on 15 threads than on 4. Enough
  // shards that the threads of a pool seldom share one (a hash of 15 threads'
  // ids into 16 shards often put several on one). Any shard may free a
  // block of any other: the slabs belong to the allocator as a whole.
  static constexpr size_t kNumShards = 64;
  struct FreeBlock {
    FreeBlock *next;
  };
  struct LargeBlock;
  struct Slab {
    std::unique_ptr<char[]> memory;
    size_t size;
  };
  struct alignas(64) Shard {
    std::mutex mutex;
    char *cursor = nullptr;
    char *end = nullptr;
    size_t nextSlabSize = 0;
    std::array<FreeBlock *, kNumClasses> freeLists{};
    std::vector<Slab> slabs;
    LargeBlock *large = nullptr;
    size_t bytesReserved = 0;
  };

  Shard &currentShard();
  void *allocateLarge(Shard &shard, size_t size);
  void deallocateLarge(void *block);

  std::array<Shard, kNumShards> shards;
};

} // namespace vorn
