// SPDX-License-Identifier: Apache-2.0
// Blocks (a list of operations with arguments) and regions (a list of blocks).
#pragma once

#include <iterator>
#include <memory>
#include <new>
#include <vector>

#include "omta/IR/Operation.h"

namespace omta {

class Block {
public:
  Block() = default;
  Block(const Block &) = delete;
  Block &operator=(const Block &) = delete;
  ~Block();
  // Deleting a block destroys what it holds; with expensive checks the block
  // itself is then kept, marked as erased, until its context goes (when it
  // has one), and inserting into it or reading it is a fatal error.
  void operator delete(Block *block, std::destroying_delete_t);
  // The allocation the deletion pairs with (out of line, so that the compiler
  // sees the pair and not the global new inside).
  [[gnu::noinline]] static void *operator new(size_t size);

  Region *getParent() const {
    checkLive("getParent");
    return parent;
  }
  Operation *getParentOp() const;

  // Arguments.
  BlockArgument addArgument(Type type, Location loc);
  unsigned getNumArguments() const { return static_cast<unsigned>(arguments.size()); }
  // `i` must be below getNumArguments(): a fatal error otherwise.
  BlockArgument getArgument(unsigned i) const;
  std::vector<BlockArgument> getArguments() const;
  TypeRange getArgumentTypes() const = delete; // use getArguments()

  // Operations, in order.
  class iterator {
  public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = Operation;
    using difference_type = std::ptrdiff_t;
    using pointer = Operation *;
    using reference = Operation &;
    iterator(Operation *op = nullptr, const Block *block = nullptr) : op(op), block(block) {}
    Operation &operator*() const { return *op; }
    Operation *operator->() const { return op; }
    iterator &operator++() {
      op = op->getNextNode();
      return *this;
    }
    iterator operator++(int) {
      auto t = *this;
      ++*this;
      return t;
    }
    iterator &operator--() {
      op = op ? op->getPrevNode() : block->back();
      return *this;
    }
    friend bool operator==(const iterator &a, const iterator &b) { return a.op == b.op; }
    Operation *getOperation() const { return op; }

  private:
    Operation *op;
    const Block *block;
  };
  iterator begin() const {
    checkLive("begin");
    return iterator(first, this);
  }
  iterator end() const { return iterator(nullptr, this); }
  bool empty() const { return first == nullptr; }
  Operation *front() const {
    checkLive("front");
    return first;
  }
  Operation *back() const {
    checkLive("back");
    return last;
  }
  size_t getNumOperations() const { return numOps; }

  // Takes ownership of `op`, which must not be in a block.
  void push_back(Operation *op) { insertBefore(nullptr, op); }
  // Inserts `op` before `pos` (at the end when `pos` is null). `op` must be in
  // no block and must not hold this block in its regions; `pos` must be in
  // this block. Each is checked (a fatal error), except that `pos` must be a
  // live operation: an erased one cannot be told apart.
  void insertBefore(Operation *pos, Operation *op);
  // Unlinks `op` without destroying it; the caller takes ownership.
  void remove(Operation *op);
  // Destroys every operation of the block.
  void clear();
  void dropAllReferences();

  // The operations of class OpTy, in order, as OpTy views. Erasing the
  // operation just visited is safe: the next one is found before it is
  // handed out.
  template <typename OpTy> auto getOps() const;

  // Walks the operations of the block and everything nested in them, as
  // Operation::walk does.
  template <WalkOrder Order = WalkOrder::PostOrder, typename Fn> auto walk(Fn &&fn) {
    return detail::walk<Order>(*this, std::forward<Fn>(fn));
  }

private:
  friend class Region;
  friend void detail::checkValueLive(const detail::ValueImpl *impl, const char *accessor);
  void checkLive(const char *accessor) const {
    if constexpr (kExpensiveChecks)
      if (erased) reportErased(accessor);
  }
  [[noreturn]] void reportErased(const char *accessor) const;
  OMTAContext *findContext() const;
  Region *parent = nullptr;
  std::vector<std::unique_ptr<detail::BlockArgumentImpl>> arguments;
  Operation *first = nullptr;
  Operation *last = nullptr;
  size_t numOps = 0;
  bool erased = false;
};

// The operations of one class in a block, for Block::getOps.
template <typename OpTy> class BlockOpRange {
public:
  class iterator {
  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = OpTy;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = OpTy;
    explicit iterator(Operation *from = nullptr) : op(skip(from)), next(op ? skip(op->getNextNode()) : nullptr) {}
    OpTy operator*() const { return vorn::cast<OpTy>(op); }
    iterator &operator++() {
      op = next;
      next = op ? skip(op->getNextNode()) : nullptr;
      return *this;
    }
    iterator operator++(int) {
      auto t = *this;
      ++*this;
      return t;
    }
    friend bool operator==(const iterator &a, const iterator &b) { return a.op == b.op; }

  private:
    static Operation *skip(Operation *op) {
      while (op && !vorn::isa<OpTy>(op)) op = op->getNextNode();
      return op;
    }
    Operation *op;
    Operation *next;
  };

  explicit BlockOpRange(Operation *first) : first(first) {}
  iterator begin() const { return iterator(first); }
  iterator end() const { return iterator(); }
  bool empty() const { return begin() == end(); }

private:
  Operation *first;
};

template <typename OpTy> auto Block::getOps() const { return BlockOpRange<OpTy>(first); }

class Region {
public:
  Region() = default;
  explicit Region(Operation *container) : container(container) {}
  Region(const Region &) = delete;
  Region &operator=(const Region &) = delete;
  ~Region();

  Operation *getParentOp() const { return container; }
  OMTAContext *getContext() const;

  bool empty() const { return blocks.empty(); }
  size_t getNumBlocks() const { return blocks.size(); }
  // The region must have a block (an index below getNumBlocks()): a fatal
  // error otherwise.
  Block &front() const {
    if (blocks.empty()) reportBadIndex("front", 0);
    return *blocks.front();
  }
  Block &back() const {
    if (blocks.empty()) reportBadIndex("back", 0);
    return *blocks.back();
  }
  Block &getBlock(size_t i) const {
    if (i >= blocks.size()) reportBadIndex("getBlock", i);
    return *blocks[i];
  }
  Block &emplaceBlock();
  // Takes the block, which must not hold the region's own operation.
  void push_back(std::unique_ptr<Block> block);
  // Moves the blocks of `other` into this (empty) region.
  void takeBody(Region &other);
  void dropAllReferences();
  void clear();

  // Walks the operations of the region's blocks and everything nested in
  // them, as Operation::walk does.
  template <WalkOrder Order = WalkOrder::PostOrder, typename Fn> auto walk(Fn &&fn) {
    return detail::walk<Order>(*this, std::forward<Fn>(fn));
  }

  auto begin() const { return blocks.begin(); }
  auto end() const { return blocks.end(); }

private:
  friend class Operation;
  [[noreturn]] void reportBadIndex(const char *accessor, size_t index) const;
  Operation *container = nullptr;
  std::vector<std::unique_ptr<Block>> blocks;
};

} // namespace omta
