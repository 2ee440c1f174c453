// SPDX-License-Identifier: Apache-2.0
// Arena allocation and uniquing of type and attribute storage. Every storage
// object lives in its context's arena and is never destroyed one by one, so
// storage classes must be trivially destructible and copy any variable-sized
// data (strings, arrays) into the arena.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <type_traits>
#include <vector>

#include "absl/container/flat_hash_set.h"
#include "omta/IR/TypeID.h"
#include "vorn/ArrayRef.h"
#include "vorn/FunctionRef.h"
#include "vorn/Hashing.h"
#include "vorn/StringRef.h"

namespace omta {

class StorageAllocator {
public:
  StorageAllocator() = default;
  StorageAllocator(const StorageAllocator &) = delete;
  StorageAllocator &operator=(const StorageAllocator &) = delete;

  void *allocate(size_t size, size_t align);
  template <typename T> T *allocate() { return static_cast<T *>(allocate(sizeof(T), alignof(T))); }

  vorn::StringRef copyInto(vorn::StringRef text) {
    if (text.empty()) return vorn::StringRef();
    char *p = static_cast<char *>(allocate(text.size() + 1, 1));
    std::memcpy(p, text.data(), text.size());
    p[text.size()] = 0;
    return vorn::StringRef(p, text.size());
  }
  template <typename T> vorn::ArrayRef<T> copyInto(vorn::ArrayRef<T> values) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (values.empty()) return vorn::ArrayRef<T>();
    T *p = static_cast<T *>(allocate(sizeof(T) * values.size(), alignof(T)));
    std::memcpy(static_cast<void *>(p), values.data(), sizeof(T) * values.size());
    return vorn::ArrayRef<T>(p, values.size());
  }

  size_t getBytesAllocated() const { return bytesAllocated; }

  // A point to come back to: `mark()` ends the current slab, so that what is
  // allocated after it lies in slabs of its own, and `rollback()` frees those
  // slabs (memory that would still be used is then freed memory, which the
  // address sanitizer reports, rather than memory silently handed out again).
  struct Mark {
    size_t slabs = 0;
    size_t bytesAllocated = 0;
  };
  Mark mark();
  void rollback(Mark to);

private:
  std::vector<std::unique_ptr<char[]>> slabs;
  char *cur = nullptr;
  char *end = nullptr;
  size_t bytesAllocated = 0;
};

namespace detail {
// What every uniqued storage carries: its class and its key's hash, and two
// facts worked out once, from its children, when its `construct` makes it:
// how many levels of nesting its text takes (itself and everything within, as
// the parser counts them), and an upper bound of the length of its text
// (saturating), by which the printer finds the values worth an alias. A
// storage without children keeps the defaults; one with children adds each.
// A third fact is set by the constructors of the classes that can hold a
// value no reader accepts (an enumeration attribute made from an integer that
// is no case): that the value, or one within it, cannot be written, which
// the writers of whole IR check in one bit.
struct BaseStorage {
  static constexpr uint32_t kMaxNestingDepth = (uint32_t(1) << 31) - 1; // saturated

  TypeID kind;
  uint64_t hash = 0;
  uint32_t nestingDepth : 31 = 1;
  uint32_t unwritable : 1 = 0;
  uint32_t printedSize = 16;

  void addChild(const BaseStorage *child) {
    if (!child) return;
    nestingDepth = std::max<uint32_t>(nestingDepth, std::min(uint32_t(child->nestingDepth) + 1, kMaxNestingDepth));
    unwritable |= child->unwritable;
    addPrintedSize(child->printedSize);
  }
  void addPrintedSize(uint64_t size) {
    printedSize = static_cast<uint32_t>(std::min<uint64_t>(uint64_t(printedSize) + size, UINT32_MAX));
  }
};
} // namespace detail

// Uniquing: one storage per (class, key). A storage class `S` provides
//   using KeyTy = ...;                                  (constructible from the get() arguments)
//   static uint64_t hashKey(const KeyTy &);
//   bool operator==(const KeyTy &) const;
//   static S *construct(StorageAllocator &, const KeyTy &);
// and `initialize` completes a storage just made, before any other thread can
// see it.
//
// get() may be called from several threads at once: the storages are split
// by hash into shards, each with its own lock, table and arena, so that the
// threads of a parallel parse or verification seldom wait for each other.
class StorageUniquer {
  struct Lookup {
    TypeID kind;
    uint64_t hash;
    vorn::function_ref<bool(const detail::BaseStorage *)> isEqual;
  };
  struct Hash {
    using is_transparent = void;
    size_t operator()(const detail::BaseStorage *s) const { return s->hash; }
    size_t operator()(const Lookup &l) const { return l.hash; }
  };
  struct Eq {
    using is_transparent = void;
    bool operator()(const detail::BaseStorage *a, const detail::BaseStorage *b) const { return a == b; }
    bool operator()(const Lookup &l, const detail::BaseStorage *s) const {
      return l.kind == s->kind && l.hash == s->hash && l.isEqual(s);
    }
    bool operator()(const detail::BaseStorage *s, const Lookup &l) const { return (*this)(l, s); }
  };
  static constexpr unsigned kShardBits = 4;
  static constexpr size_t kNumShards = size_t(1) << kShardBits;

public:
  template <typename Storage, typename Initialize, typename... Args>
  Storage *get(TypeID kind, Initialize &&initialize, Args &&...args) {
    static_assert(std::is_trivially_destructible_v<Storage>,
                  "uniqued storage lives in an arena and is never destroyed");
    typename Storage::KeyTy key(std::forward<Args>(args)...);
    uint64_t hash = vorn::hash_combine(kind.getAsOpaquePointer(), Storage::hashKey(key));
    auto isEqual = [&](const detail::BaseStorage *s) { return static_cast<const Storage *>(s)->operator==(key); };
    Lookup lookup{kind, hash, isEqual};
    // The table's own hash uses the low bits; the shard takes high ones.
    Shard &shard = shards[hash >> (64 - kShardBits)];
    // Nearly every call finds what it asks for (the same few types and
    // attributes, over and over): threads look up side by side, and only a
    // miss takes the shard for itself, looking again before it constructs.
    {
      std::shared_lock<std::shared_mutex> lock(shard.mutex);
      if (auto found = shard.storages.find(lookup); found != shard.storages.end())
        return static_cast<Storage *>(*found);
    }
    std::lock_guard<std::shared_mutex> lock(shard.mutex);
    auto it = shard.storages.lazy_emplace(lookup, [&](const auto &emplace) {
      Storage *s = Storage::construct(shard.allocator, key);
      s->kind = kind;
      s->hash = hash;
      initialize(s);
      emplace(s);
    });
    return static_cast<Storage *>(*it);
  }

  // What the uniquer holds at one time, to come back to with restore(): the
  // storages made since are forgotten and their memory freed. Neither may run
  // while another thread uses the uniquer.
  class Snapshot {
    friend class StorageUniquer;
    struct ShardState {
      absl::flat_hash_set<detail::BaseStorage *, Hash, Eq> storages;
      StorageAllocator::Mark mark;
    };
    std::array<ShardState, kNumShards> shards;
  };
  Snapshot snapshot();
  void restore(const Snapshot &snapshot);

  size_t size() const {
    size_t total = 0;
    for (const Shard &shard : shards) {
      std::shared_lock<std::shared_mutex> lock(shard.mutex);
      total += shard.storages.size();
    }
    return total;
  }

private:
  struct Shard {
    mutable std::shared_mutex mutex;
    StorageAllocator allocator;
    absl::flat_hash_set<detail::BaseStorage *, Hash, Eq> storages;
  };

  std::array<Shard, kNumShards> shards;
};

} // namespace omta
