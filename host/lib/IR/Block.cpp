// SPDX-License-Identifier: Apache-2.0
#include "omta/IR/Block.h"

#include "omta/IR/BuiltinDialect.h"

namespace omta {

//===-- Values ------------------------------------------------------------===//

void detail::checkValueLive(const ValueImpl *impl, const char *accessor) {
  // A null value passes; the accessors that use it deal with that themselves. The check can read
  // the owner's `erased` mark only while the owner's memory is kept, as the quarantine in
  // Block::operator delete does for blocks.
  if (!impl) return;
  // The kind tag decides which cast is valid: anything that is not a result is taken as a block
  // argument.
  if (impl->kind == ValueImpl::Kind::Result) {
    const Operation *owner = static_cast<const OpResultImpl *>(impl)->getOwner();
    if (owner->erased)
      report_fatal_error(std::string(accessor) + ": a result of the operation '" + owner->name.getStringRef().str() +
                         "', which was erased");
  } else if (static_cast<const BlockArgumentImpl *>(impl)->owner->erased) {
    report_fatal_error(std::string(accessor) + ": an argument of a block that was erased");
  }
}

Operation *Value::getDefiningOp() const {
  if (auto result = vorn::dyn_cast<OpResult>(*this)) return result.getOwner();
  return nullptr;
}
Block *Value::getParentBlock() const {
  // The result of an operation that is in no block gives null, which getParentRegion passes on.
  // The value itself must not be null, as the block argument path reads through it.
  if (Operation *op = getDefiningOp()) return op->getBlock();
  return BlockArgument(impl).getOwner();
}
Region *Value::getParentRegion() const {
  Block *block = getParentBlock();
  return block ? block->getParent() : nullptr;
}
Location Value::getLoc() const {
  if (Operation *op = getDefiningOp()) return op->getLoc();
  return BlockArgument(impl).getLoc();
}
// Looks at two links of the use list at most, where getNumUses walks all of it. Prefer this when
// the question is just whether there is a single use.
bool Value::hasOneUse() const { return impl->firstUse && !impl->firstUse->getNextUse(); }
unsigned Value::getNumUses() const {
  unsigned n = 0;
  for (OpOperand *use = impl->firstUse; use; use = use->getNextUse()) ++n;
  return n;
}
void Value::replaceAllUsesWith(Value newValue) const {
  // Each use would move to the front of the same list, forever.
  if (newValue == *this) return;
  while (OpOperand *use = impl->firstUse) use->set(newValue);
}

// The number is the distance from the first operand, which works because an operation's operands
// lie in one contiguous array.
unsigned OpOperand::getOperandNumber() const { return static_cast<unsigned>(this - owner->getOpOperands().begin()); }

// Neither `start` nor `n` is checked against the count, so the caller must keep start + n within
// the range.
ValueRange ValueRange::slice(size_t start, size_t n) const {
  ValueRange r = *this;
  switch (kind) {
  case Kind::Values: r.base = static_cast<const Value *>(base) + start; break;
  case Kind::Operands: r.base = static_cast<const OpOperand *>(base) + start; break;
  // Results are laid out backwards in memory, so result i lies i places before the base. slice(2,
  // 1) moves the base down by two, where the other kinds move it up.
  case Kind::Results: r.base = static_cast<const detail::OpResultImpl *>(base) - start; break;
  }
  r.count = n;
  return r;
}

// Gives the signed reading of the constant, so an i1 constant that is true comes back as -1. A
// constant that is not an integer gives nullopt.
std::optional<int64_t> getConstantIntValue(Value value) {
  if (!value) return std::nullopt;
  auto constant = vorn::dyn_cast<ConstantOp>(value.getDefiningOp());
  if (!constant) return std::nullopt;
  if (auto integer = vorn::dyn_cast_or_null<IntegerAttr>(constant.getValue())) return integer.getInt();
  return std::nullopt;
}

//===-- Blocks ------------------------------------------------------------===//

Block::~Block() { clear(); }

void *Block::operator new(size_t size) { return ::operator new(size); }

void Block::operator delete(Block *block, std::destroying_delete_t) {
  if constexpr (kExpensiveChecks) {
    if (block->erased) report_fatal_error("Block: a block is deleted twice");
    // The context has to be found before clear(), since a block without a parent may be able to
    // reach it only through its first operation. A block with no context at all is destroyed right
    // away below.
    if (OMTAContext *context = block->findContext()) {
      // What it holds goes now; the block itself, with its arguments, stays
      // until the context goes, marked.
      block->clear();
      block->erased = true;
      block->parent = nullptr;
      context->quarantineBlock(block);
      return;
    }
  }
  // A destroying delete receives the object still alive, so the destructor has to be called here
  // before the memory is released.
  block->~Block();
  // The memory came from ::operator new through Block::operator new; once
  // that is inlined, GCC 12 takes the pair for a mismatch.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
  ::operator delete(block);
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
}

void Block::reportErased(const char *accessor) const {
  report_fatal_error(std::string("Block::") + accessor + ": the block was erased");
}

OMTAContext *Block::findContext() const {
  // Tries the region, then the first operation, then the type of the first argument. A detached
  // block with neither operations nor arguments gives null.
  if (OMTAContext *context = parent ? parent->getContext() : nullptr) return context;
  if (first) return first->getContext();
  if (!arguments.empty()) return arguments.front()->type.getContext();
  return nullptr;
}

Operation *Block::getParentOp() const { return parent ? parent->getParentOp() : nullptr; }

BlockArgument Block::addArgument(Type type, Location loc) {
  checkLive("addArgument");
  // The argument count before the push is the index of the new argument. Arguments are allocated
  // one by one, so the pointers held by BlockArgument stay valid when the vector grows.
  arguments.push_back(std::make_unique<detail::BlockArgumentImpl>(type, getNumArguments(), this, loc));
  return BlockArgument(arguments.back().get());
}

std::vector<BlockArgument> Block::getArguments() const {
  std::vector<BlockArgument> result;
  result.reserve(arguments.size());
  for (const auto &arg : arguments) result.emplace_back(arg.get());
  return result;
}

BlockArgument Block::getArgument(unsigned i) const {
  checkLive("getArgument");
  if (i >= arguments.size())
    report_fatal_error("Block::getArgument: index " + std::to_string(i) + " is out of range for a block with " +
                       std::to_string(arguments.size()) + " arguments");
  return BlockArgument(arguments[i].get());
}

// Whether `op` is the operation holding `block`, or holds it further out.
static bool encloses(const Operation *op, const Block *block) {
  for (const Operation *parent = block->getParentOp(); parent; parent = parent->getParentOp())
    if (parent == op) return true;
  return false;
}

void Block::insertBefore(Operation *pos, Operation *op) {
  if (!op) report_fatal_error("Block::insertBefore: the operation is null");
  if constexpr (kExpensiveChecks) {
    checkLive("insertBefore");
    if (op->erased || (pos && pos->erased))
      report_fatal_error("Block::insertBefore: the operation '" + (op->erased ? op : pos)->name.getStringRef().str() +
                         "' was erased");
  }
  if (op->block) report_fatal_error("Block::insertBefore: the operation is already in a block");
  // The anchor must be in this very block, since the linking below changes `first` and `numOps` of
  // this block alone.
  if (pos && pos->block != this) report_fatal_error("Block::insertBefore: the anchor operation is not in this block");
  // An operation inside its own region would make every walk of the IR loop;
  // one without regions cannot hold the block, which keeps the common case free.
  if (op->hasRegions && encloses(op, this))
    report_fatal_error("Block::insertBefore: the operation '" + op->getName().getStringRef().str() +
                       "' would be inserted into a block nested inside itself");
  op->block = this;
  // A null anchor means append at the end, which also covers the empty block: `last` is null
  // there, so the operation becomes both first and last.
  if (!pos) {
    op->prev = last;
    op->next = nullptr;
    if (last) last->next = op;
    else first = op;
    last = op;
  } else {
    op->next = pos;
    // The old predecessor is read here, before pos->prev is overwritten at the end of this branch.
    op->prev = pos->prev;
    if (pos->prev) pos->prev->next = op;
    else first = op;
    pos->prev = op;
  }
  ++numOps;
}

// Unlinks without destroying, so the caller then holds the operation. Clearing its block is what
// lets insertBefore accept it again.
void Block::remove(Operation *op) {
  if (op->block != this) report_fatal_error("Block::remove: the operation is not in this block");
  if (op->prev) op->prev->next = op->next;
  else first = op->next;
  if (op->next) op->next->prev = op->prev;
  else last = op->prev;
  op->prev = op->next = nullptr;
  op->block = nullptr;
  --numOps;
}

void Block::dropAllReferences() {
  for (Operation *op = first; op; op = op->next) op->dropAllReferences();
}

void Block::clear() {
  // Operations may refer to each other in either direction, so all references go before the first
  // operation is destroyed; otherwise one could be destroyed while it still has uses.
  dropAllReferences();
  // Destroy from the back: later operations use earlier ones' results, and
  // with references dropped the order is free, but this keeps use lists short.
  while (Operation *op = last) {
    remove(op);
    op->destroy();
  }
}

//===-- Regions -----------------------------------------------------------===//

Region::~Region() { clear(); }

void Region::reportBadIndex(const char *accessor, size_t index) const {
  std::string message = std::string("Region::") + accessor;
  if (blocks.empty()) report_fatal_error(message + ": the region has no blocks");
  report_fatal_error(message + ": index " + std::to_string(index) + " is out of range for a region with " +
                     std::to_string(blocks.size()) + " blocks");
}

OMTAContext *Region::getContext() const { return container ? container->getContext() : nullptr; }

Block &Region::emplaceBlock() {
  blocks.push_back(std::make_unique<Block>());
  blocks.back()->parent = this;
  return *blocks.back();
}

void Region::push_back(std::unique_ptr<Block> block) {
  if (!block) report_fatal_error("Region::push_back: the block is null");
  // Walks outwards from the region's operation: adding a block that holds any of these ancestors
  // would make the region contain itself.
  for (Operation *op = container; op; op = op->getParentOp())
    if (op->getBlock() == block.get())
      report_fatal_error("Region::push_back: the block holds the region's own operation");
  block->parent = this;
  blocks.push_back(std::move(block));
}

void Region::takeBody(Region &other) {
  // The blocks already here are destroyed first. The others are moved by pointer, so their
  // addresses, and the operations and arguments in them, stay the same; each only gets a new
  // parent.
  clear();
  for (auto &block : other.blocks) {
    block->parent = this;
    blocks.push_back(std::move(block));
  }
  // The moved entries are null pointers by now and must go, or walks over the other region would
  // dereference them.
  other.blocks.clear();
}

void Region::dropAllReferences() {
  for (auto &block : blocks) block->dropAllReferences();
}

void Region::clear() {
  // Done for the whole region before any block is destroyed, because operations in one block may
  // use values defined in another.
  dropAllReferences();
  blocks.clear();
}

} // namespace omta

namespace omta {
Region &Operation::getRegion(unsigned i) const {
  unsigned numRegions = getNumRegions();
  if (i >= numRegions) reportBadIndex("getRegion", i, numRegions, "regions");
  return getRegionStorage()[i];
}
vorn::MutableArrayRef<Region> Operation::getRegions() const { return {getRegionStorage(), getNumRegions()}; }
} // namespace omta
