// SPDX-License-Identifier: Apache-2.0
// The SSA names one region defines. A function of a million operations
// defines over half a million names, and the table is at its largest just
// when the IR is, at the end of the parse: so an entry is three words kept in
// definition order (blocks that never move), and the index over them is one
// word per slot, part of the name's hash beside the entry's number, so that
// a probe compares names only when the hashes agree.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <string_view>
#include <vector>

#include "omta/IR/Operation.h"
#include "vorn/Hashing.h"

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

  const Entry *find(std::string_view name) const {
    if (slots.empty()) return nullptr;
    const uint64_t hash = hashName(name);
    for (size_t pos = hash & mask();; pos = (pos + 1) & mask()) {
      const uint64_t slot = slots[pos];
      if (slot == 0) return nullptr;
      if (matches(slot, hash, name)) return &entries[entryIndex(slot)];
    }
  }

  // The entry of `name`, added (with no values) unless it was there; the
  // flag tells which.
  std::pair<Entry *, bool> insert(std::string_view name) {
    if ((entries.size() + 1) * 4 > slots.size() * 3) grow();
    const uint64_t hash = hashName(name);
    size_t pos = hash & mask();
    for (; slots[pos] != 0; pos = (pos + 1) & mask())
      if (matches(slots[pos], hash, name)) return {&entries[entryIndex(slots[pos])], false};
    // Names are far fewer than 2^32: one operation or argument defines each.
    slots[pos] = (hash & kTagMask) | (entries.size() + 1);
    entries.push_back(Entry{name.data(), Value(), static_cast<uint32_t>(name.size()), 0});
    return {&entries.back(), true};
  }

private:
  static constexpr uint64_t kTagMask = ~uint64_t(0) << 32;

  static uint64_t hashName(std::string_view name) { return vorn::xxh3_64bits(name.data(), name.size()); }
  size_t mask() const { return slots.size() - 1; }
  static size_t entryIndex(uint64_t slot) { return static_cast<size_t>(slot & ~kTagMask) - 1; }
  bool matches(uint64_t slot, uint64_t hash, std::string_view name) const {
    if ((slot & kTagMask) != (hash & kTagMask)) return false;
    const Entry &entry = entries[entryIndex(slot)];
    return entry.nameLength == name.size() && std::memcmp(entry.name, name.data(), name.size()) == 0;
  }
  void grow() {
    std::vector<uint64_t> larger(slots.empty() ? 16 : slots.size() * 2, 0);
    const size_t largerMask = larger.size() - 1;
    for (size_t i = 0; i < entries.size(); ++i) {
      const uint64_t hash = hashName(entries[i].getName());
      size_t pos = hash & largerMask;
      while (larger[pos] != 0) pos = (pos + 1) & largerMask;
      larger[pos] = (hash & kTagMask) | (i + 1);
    }
    slots = std::move(larger);
  }

  std::deque<Entry> entries;
  std::vector<uint64_t> slots; // 0 when empty
};

} // namespace omta::detail
