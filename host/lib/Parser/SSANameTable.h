// SPDX-License-Identifier: Apache-2.0
// The SSA names one region defines. A function of a million operations
// defines over half a million names, and the table is at its largest just
// when the IR is, at the end of the parse: so an entry is three words kept
// in definition order (in segments, not one array copied as it grows), and
// the index over them is 32 bits per slot: the entry's number in the low
// bits (as many as the table has slots for) and a piece of the name's hash
// above it, so that a probe compares names only when the pieces agree.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "omta/IR/Operation.h"
#include "vorn/Hashing.h"
#include "vorn/SegmentedVector.h"

namespace omta::detail {

class SSANameTable {
public:
  // A name's values are one block argument or a run of one operation's
  // results, so the first value and a count say them all.
  struct Entry {
    const char *name; // a slice of the buffer being parsed
    Value first;
    uint32_t nameLength;
    uint32_t count;

    std::string_view getName() const { return {name, nameLength}; }
    size_t size() const { return count; }
    Value operator[](unsigned i) const {
      if (i == 0) return first;
      OpResult result = vorn::cast<OpResult>(first);
      return result.getOwner()->getResult(result.getResultNumber() + i);
    }
  };

  bool empty() const { return entries.empty(); }

  // Asks for the slot `name` starts probing at, so that a find or insert a
  // little later (once the operation that names it is read) does not wait
  // for memory: in a table of a million names that slot is rarely cached.
  void prefetch(std::string_view name) const {
    if (slots.size() >= kPrefetchFrom) __builtin_prefetch(&slots[hashName(name) & mask()]);
  }

  const Entry *find(std::string_view name) const {
    if (slots.empty()) return nullptr;
    const uint64_t hash = hashName(name);
    for (size_t pos = hash & mask();; pos = (pos + 1) & mask()) {
      const uint32_t slot = slots[pos];
      if (slot == 0) return nullptr;
      if (matches(slot, hash, name)) return &entries[entryIndex(slot)];
    }
  }

  // The entry of `name`, added (with no values) unless it was there; the
  // flag tells which. Entries found or added stay where they are until the
  // next insert.
  std::pair<Entry *, bool> insert(std::string_view name) {
    if ((entries.size() + 1) * 4 > slots.size() * 3) grow();
    const uint64_t hash = hashName(name);
    size_t pos = hash & mask();
    for (; slots[pos] != 0; pos = (pos + 1) & mask())
      if (matches(slots[pos], hash, name)) return {&entries[entryIndex(slots[pos])], false};
    slots[pos] = tagOf(hash, mask()) | static_cast<uint32_t>(entries.size() + 1);
    entries.push_back(Entry{name.data(), Value(), static_cast<uint32_t>(name.size()), 0});
    return {&entries.back(), true};
  }

private:
  // Below this many slots the table stays in the caches.
  static constexpr size_t kPrefetchFrom = size_t(1) << 15;

  static uint64_t hashName(std::string_view name) { return vorn::xxh3_64bits(name.data(), name.size()); }
  // The slot's position comes from the hash's low bits, its tag from the high ones.
  static uint32_t tagOf(uint64_t hash, size_t mask) {
    return static_cast<uint32_t>(hash >> 32) & ~static_cast<uint32_t>(mask);
  }
  size_t mask() const { return slots.size() - 1; }
  size_t entryIndex(uint32_t slot) const { return (slot & mask()) - 1; }
  bool matches(uint32_t slot, uint64_t hash, std::string_view name) const {
    if ((slot & ~static_cast<uint32_t>(mask())) != tagOf(hash, mask())) return false;
    const Entry &entry = entries[entryIndex(slot)];
    return entry.nameLength == name.size() && std::memcmp(entry.name, name.data(), name.size()) == 0;
  }
  void grow() {
    // An entry's number and the empty mark share the slot's low bits, so the
    // table stops at 2^31 slots (1.6 billion names in one region).
    if (slots.size() >= (size_t(1) << 31)) report_fatal_error("too many SSA names in one region");
    std::vector<uint32_t> larger(slots.empty() ? 16 : slots.size() * 2, 0);
    const size_t largerMask = larger.size() - 1;
    // The entries are read in order, their slots land anywhere: each slot
    // is asked for a few entries ahead of its store.
    constexpr size_t kAhead = 16;
    uint64_t hashes[kAhead];
    const size_t count = entries.size();
    auto hashAhead = [&](size_t i) {
      hashes[i % kAhead] = hashName(entries[i].getName());
      __builtin_prefetch(&larger[hashes[i % kAhead] & largerMask], 1);
    };
    for (size_t i = 0; i < kAhead && i < count; ++i) hashAhead(i);
    for (size_t i = 0; i < count; ++i) {
      const uint64_t hash = hashes[i % kAhead];
      if (i + kAhead < count) hashAhead(i + kAhead);
      size_t pos = hash & largerMask;
      while (larger[pos] != 0) pos = (pos + 1) & largerMask;
      larger[pos] = tagOf(hash, largerMask) | static_cast<uint32_t>(i + 1);
    }
    slots = std::move(larger);
  }

  vorn::SegmentedVector<Entry> entries;
  std::vector<uint32_t> slots; // 0 when empty
};

} // namespace omta::detail
