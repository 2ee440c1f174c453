// SPDX-License-Identifier: Apache-2.0
// TypeID name registry and the storage arena.
#include <mutex>
#include <string>

#include "absl/container/flat_hash_map.h"
#include "omta/IR/StorageUniquer.h"
#include "omta/IR/TypeID.h"
#include "vorn/Casting.h"

namespace omta {

TypeID TypeID::getFromName(vorn::StringRef qualifiedName) {
  // The registry is the one piece of process-wide mutable state: identities
  // resolved by name must agree across every library of the process.
  static std::mutex mutex;
  static absl::flat_hash_map<std::string, std::unique_ptr<char>> registry;
  std::lock_guard<std::mutex> lock(mutex);
  auto &anchor = registry[std::string(qualifiedName)];
  if (!anchor) anchor = std::make_unique<char>(0);
  return TypeID(anchor.get());
}

void *StorageAllocator::allocate(size_t size, size_t align) {
  auto alignUp = [align](char *p) {
    return reinterpret_cast<char *>((reinterpret_cast<uintptr_t>(p) + align - 1) & ~(uintptr_t(align) - 1));
  };
  char *p = cur ? alignUp(cur) : nullptr;
  if (!p || p + size > end) {
    size_t slabSize = std::max<size_t>(size + align, 4096u << std::min<size_t>(slabs.size() / 8, 10));
    slabs.push_back(std::make_unique<char[]>(slabSize));
    cur = slabs.back().get();
    end = cur + slabSize;
    p = alignUp(cur);
  }
  cur = p + size;
  bytesAllocated += size;
  return p;
}

StorageAllocator::Mark StorageAllocator::mark() {
  cur = end = nullptr;
  return {slabs.size(), bytesAllocated};
}

void StorageAllocator::rollback(Mark to) {
  if (to.slabs > slabs.size()) vorn::report_fatal_error("a storage arena rolled back to a mark it never had");
  slabs.resize(to.slabs);
  cur = end = nullptr;
  bytesAllocated = to.bytesAllocated;
}

StorageUniquer::Snapshot StorageUniquer::snapshot() {
  Snapshot snapshot;
  for (size_t i = 0; i < kNumShards; ++i) {
    Shard &shard = shards[i];
    std::lock_guard<std::shared_mutex> lock(shard.mutex);
    snapshot.shards[i] = {shard.storages, shard.allocator.mark()};
  }
  return snapshot;
}

void StorageUniquer::restore(const Snapshot &snapshot) {
  for (size_t i = 0; i < kNumShards; ++i) {
    Shard &shard = shards[i];
    const Snapshot::ShardState &state = snapshot.shards[i];
    std::lock_guard<std::shared_mutex> lock(shard.mutex);
    // Storages are only ever added: the same count is the same set.
    if (shard.storages.size() != state.storages.size()) shard.storages = state.storages;
    shard.allocator.rollback(state.mark);
  }
}

} // namespace omta
