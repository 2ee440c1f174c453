// SPDX-License-Identifier: Apache-2.0
// IRMapping: what a copy of IR maps each old value and block to. The caller
// may seed it (an operand of the original that should be something else in
// the copy) and read it afterwards (where each result or argument went).
#pragma once

#include "omta/IR/Value.h"
#include "vorn/SmallVector.h"

namespace omta {

class Block;

class IRMapping {
public:
  void map(Value from, Value to) { values[from] = to; }
  void map(Block *from, Block *to) { blocks[from] = to; }
  // What `from` maps to, or null.
  Value lookupOrNull(Value from) const {
    auto it = values.find(from);
    return it == values.end() ? Value() : it->second;
  }
  Block *lookupOrNull(Block *from) const {
    auto it = blocks.find(from);
    return it == blocks.end() ? nullptr : it->second;
  }
  // What `from` maps to, or `from` itself.
  Value lookupOrDefault(Value from) const {
    Value to = lookupOrNull(from);
    return to ? to : from;
  }
  bool contains(Value from) const { return values.contains(from); }
  void clear() {
    values.clear();
    blocks.clear();
  }

private:
  vorn::DenseMap<Value, Value> values;
  vorn::DenseMap<Block *, Block *> blocks;
};

} // namespace omta
