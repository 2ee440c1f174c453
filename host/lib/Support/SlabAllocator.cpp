// SPDX-License-Identifier: Apache-2.0
#include "vorn/SlabAllocator.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

#include "vorn/Casting.h"

// Under AddressSanitizer a free block is poisoned, so that a use after free
// is reported even though the memory stays with the allocator.
#if defined(__SANITIZE_ADDRESS__)
#define VORN_SLAB_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORN_SLAB_ASAN 1
#endif
#endif
#ifdef VORN_SLAB_ASAN
#include <sanitizer/asan_interface.h>
#define VORN_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define VORN_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define VORN_POISON(p, n) ((void)(p), (void)(n))
#define VORN_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace vorn {

namespace {
// Slabs start small, so that a context holding a few operations costs
// little, and double up to a size whose tail waste is negligible.
constexpr size_t kFirstSlabSize = size_t(4) << 10;
constexpr size_t kMaxSlabSize = size_t(1) << 20;

constexpr size_t roundUp(size_t size) {
  return (size + SlabAllocator::kAlignment - 1) & ~(SlabAllocator::kAlignment - 1);
}
} // namespace

// A block above the slab size, linked into its shard's list so that the
// allocator can free it when it dies.
struct SlabAllocator::LargeBlock {
  LargeBlock *prev;
  LargeBlock *next;
  Shard *shard;
  size_t size;
};

SlabAllocator::~SlabAllocator() {
  for (Shard &shard : shards) {
    while (LargeBlock *block = shard.large) {
      shard.large = block->next;
      VORN_UNPOISON(block, block->size);
      std::free(block);
    }
    for (const Slab &slab : shard.slabs) VORN_UNPOISON(slab.memory.get(), slab.size);
  }
}

SlabAllocator::Shard &SlabAllocator::currentShard() {
  // A multiplicative hash of the thread's id: ids are addresses a stack apart
  // (or small counters), and the top bits of the product spread both; the
  // library's hash of an id costs more than the rest of an allocation.
  std::thread::id id = std::this_thread::get_id();
  uint64_t bits = 0;
  std::memcpy(&bits, &id, std::min(sizeof(id), sizeof(bits)));
  static_assert((kNumShards & (kNumShards - 1)) == 0, "the shard is taken from the product's top bits");
  return shards[(bits * 0x9e3779b97f4a7c15ull) >> (64 - std::countr_zero(kNumShards))];
}

void *SlabAllocator::allocate(size_t size) {
  size = roundUp(size == 0 ? 1 : size);
  Shard &shard = currentShard();
  std::lock_guard<std::mutex> lock(shard.mutex);
  if (size > kMaxSlabBlockSize) return allocateLarge(shard, size);
  FreeBlock *&freeList = shard.freeLists[size / kAlignment - 1];
  if (FreeBlock *block = freeList) {
    VORN_UNPOISON(block, size);
    freeList = block->next;
    return block;
  }
  if (static_cast<size_t>(shard.end - shard.cursor) < size) {
    size_t slabSize = shard.nextSlabSize ? shard.nextSlabSize : kFirstSlabSize;
    shard.nextSlabSize = slabSize < kMaxSlabSize ? slabSize * 2 : kMaxSlabSize;
    // The rest of the old slab is too small for this block; it is left
    // unused (at most kMaxSlabBlockSize bytes per slab).
    auto *slab = new (std::nothrow) char[slabSize];
    if (!slab) report_fatal_error("out of memory allocating IR");
    shard.slabs.push_back({std::unique_ptr<char[]>(slab), slabSize});
    shard.bytesReserved += slabSize;
    shard.cursor = slab;
    shard.end = slab + slabSize;
  }
  void *block = shard.cursor;
  shard.cursor += size;
  return block;
}

void SlabAllocator::deallocate(void *block, size_t size) {
  if (!block) return;
  size = roundUp(size == 0 ? 1 : size);
  if (size > kMaxSlabBlockSize) return deallocateLarge(block);
  Shard &shard = currentShard();
  std::lock_guard<std::mutex> lock(shard.mutex);
  FreeBlock *&freeList = shard.freeLists[size / kAlignment - 1];
  auto *freed = new (block) FreeBlock{freeList};
  freeList = freed;
  VORN_POISON(block, size);
}

void *SlabAllocator::allocateLarge(Shard &shard, size_t size) {
  void *memory = std::malloc(sizeof(LargeBlock) + size);
  if (!memory) report_fatal_error("out of memory allocating IR");
  auto *block = new (memory) LargeBlock{nullptr, shard.large, &shard, sizeof(LargeBlock) + size};
  if (shard.large) shard.large->prev = block;
  shard.large = block;
  shard.bytesReserved += block->size;
  return block + 1;
}

void SlabAllocator::deallocateLarge(void *memory) {
  LargeBlock *block = static_cast<LargeBlock *>(memory) - 1;
  Shard &shard = *block->shard;
  std::lock_guard<std::mutex> lock(shard.mutex);
  if (block->prev) block->prev->next = block->next;
  else shard.large = block->next;
  if (block->next) block->next->prev = block->prev;
  shard.bytesReserved -= block->size;
  std::free(block);
}

size_t SlabAllocator::getBytesReserved() const {
  size_t total = 0;
  for (const Shard &shard : shards) {
    std::lock_guard<std::mutex> lock(const_cast<std::mutex &>(shard.mutex));
    total += shard.bytesReserved;
  }
  return total;
}

} // namespace vorn
