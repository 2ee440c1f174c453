// SPDX-License-Identifier: Apache-2.0
// SSA values (operation results and block arguments), their uses, and the
// ranges of values and types that operations and builders pass around.
#pragma once

#include <cstdint>
#include <iterator>

#include "omta/IR/ExpensiveChecks.h"
#include "omta/IR/Location.h"
#include "vorn/ArrayRef.h"
#include "vorn/SmallVector.h"

namespace omta {

// Ties each value to its users through an intrusive doubly linked list: the value's record holds
// the head, and each operand slot is itself a node. Linking and unlinking go through
// OpOperand::set and drop, so use queries on a Value reflect the operands as they stand now. Value
// and its subclasses are pointer-sized handles, so copies refer to one shared record. The ranges
// store no elements either: they point into existing arrays and build a Value or Type on access,
// so the underlying storage must outlive them.
class Block;
class OpOperand;
class Operation;
class Region;

namespace detail {
struct ValueImpl;
// With expensive checks, using a value of an erased operation is a fatal
// error naming the operation (Operation.h).
void checkValueLive(const ValueImpl *impl, const char *accessor);
struct ValueImpl {
  enum class Kind : uint8_t { Result, BlockArgument };
  ValueImpl(Type type, Kind kind, unsigned index) : type(type), index(index), kind(kind) {}
  Type type;
  OpOperand *firstUse = nullptr;
  // Bit fields, so that the number below fits without growing every value:
  // no operation or block holds 2^31 values.
  unsigned index : 31;
  Kind kind : 1;
  // Scratch for whoever is numbering the IR that defines the value (the
  // printer, the bytecode writer); meaningless outside such a walk.
  uint32_t localNumber = 0;
};
static_assert(sizeof(ValueImpl) == 24, "a value's header stays three words");
// A result lives in its operation's block, `index + 1` places before the
// operation, which is how it finds its owner.
struct OpResultImpl : ValueImpl {
  OpResultImpl(Type type, unsigned index) : ValueImpl(type, Kind::Result, index) {}
  Operation *getOwner() const { return reinterpret_cast<Operation *>(const_cast<OpResultImpl *>(this) + index + 1); }
};
static_assert(sizeof(OpResultImpl) == sizeof(ValueImpl));
struct BlockArgumentImpl : ValueImpl {
  BlockArgumentImpl(Type type, unsigned index, Block *owner, Location loc)
      : ValueImpl(type, Kind::BlockArgument, index), owner(owner), loc(loc) {}
  Block *owner;
  Location loc;
};
} // namespace detail

class Value {
public:
  Value() = default;
  Value(detail::ValueImpl *impl) : impl(impl) {}
  explicit operator bool() const { return impl != nullptr; }
  friend bool operator==(Value a, Value b) { return a.impl == b.impl; }
  friend bool operator!=(Value a, Value b) { return a.impl != b.impl; }
  template <typename H> friend H AbslHashValue(H h, Value v) { return H::combine(std::move(h), v.impl); }

  Type getType() const {
    check("Value::getType");
    return impl->type;
  }
  void setType(Type type) {
    check("Value::setType");
    impl->type = type;
  }
  OMTAContext *getContext() const { return getType().getContext(); }
  // The operation that defines this value; null for a block argument.
  Operation *getDefiningOp() const;
  Block *getParentBlock() const;
  Region *getParentRegion() const;
  Location getLoc() const;

  bool use_empty() const {
    check("Value::use_empty");
    return impl->firstUse == nullptr;
  }
  bool hasOneUse() const;
  OpOperand *getFirstUse() const {
    check("Value::getFirstUse");
    return impl->firstUse;
  }
  unsigned getNumUses() const;
  void replaceAllUsesWith(Value newValue) const;

  detail::ValueImpl *getImpl() const { return impl; }
  template <typename T> bool isa() const { return vorn::isa<T>(*this); }
  template <typename T> T dyn_cast() const { return vorn::dyn_cast<T>(*this); }

protected:
  void check(const char *accessor) const {
    if constexpr (kExpensiveChecks) detail::checkValueLive(impl, accessor);
  }
  detail::ValueImpl *impl = nullptr;
};

class OpResult : public Value {
public:
  OpResult() = default;
  OpResult(detail::ValueImpl *impl) : Value(impl) {}
  static bool classof(Value v) { return v.getImpl()->kind == detail::ValueImpl::Kind::Result; }
  Operation *getOwner() const { return static_cast<detail::OpResultImpl *>(impl)->getOwner(); }
  unsigned getResultNumber() const { return impl->index; }
};

class BlockArgument : public Value {
public:
  BlockArgument() = default;
  BlockArgument(detail::ValueImpl *impl) : Value(impl) {}
  static bool classof(Value v) { return v.getImpl()->kind == detail::ValueImpl::Kind::BlockArgument; }
  Block *getOwner() const { return static_cast<detail::BlockArgumentImpl *>(impl)->owner; }
  unsigned getArgNumber() const { return impl->index; }
  Location getLoc() const { return static_cast<detail::BlockArgumentImpl *>(impl)->loc; }
  void setLoc(Location loc) { static_cast<detail::BlockArgumentImpl *>(impl)->loc = loc; }
};

// One use of a value by an operation: a node of the value's use list.
class OpOperand {
public:
  OpOperand(Operation *owner) : owner(owner) {}
  OpOperand(Operation *owner, Value value) : owner(owner) { set(value); }
  // Neighbouring nodes and the value hold addresses inside this object, so it cannot be copied or
  // moved to another place.
  OpOperand(const OpOperand &) = delete;
  OpOperand &operator=(const OpOperand &) = delete;
  // Unlinking writes through back, possibly into the value's record, so a value still in use must
  // outlive its operands.
  ~OpOperand() { drop(); }

  Value get() const { return Value(value); }
  void set(Value newValue) {
    if constexpr (kExpensiveChecks) detail::checkValueLive(newValue.getImpl(), "OpOperand::set");
    drop();
    value = newValue.getImpl();
    if (!value) return;
    next = value->firstUse;
    if (next) next->back = &next;
    back = &value->firstUse;
    value->firstUse = this;
  }
  void drop() {
    if (!value) return;
    *back = next;
    if (next) next->back = back;
    value = nullptr;
    next = nullptr;
    back = nullptr;
  }
  Operation *getOwner() const { return owner; }
  unsigned getOperandNumber() const;
  OpOperand *getNextUse() const { return next; }

private:
  detail::ValueImpl *value = nullptr;
  OpOperand *next = nullptr;
  // Address of the pointer that points at this node: the value's firstUse for the head, otherwise
  // the previous node's next.
  OpOperand **back = nullptr;
  Operation *owner;
};

namespace detail {
// The iterator of a range whose elements are made on access (a Value from an
// operand, a Type from a value): it holds the range and an index.
template <typename RangeT, typename T> class IndexedIterator {
public:
  using iterator_category = std::random_access_iterator_tag;
  using value_type = T;
  using difference_type = std::ptrdiff_t;
  using pointer = void;
  using reference = T;
  IndexedIterator() = default;
  // Keeps the address of the range object itself, which must stay alive during iteration.
  IndexedIterator(const RangeT *range, size_t i) : range(range), i(i) {}
  T operator*() const { return (*range)[i]; }
  IndexedIterator &operator++() {
    ++i;
    return *this;
  }
  IndexedIterator operator++(int) {
    IndexedIterator before = *this;
    ++i;
    return before;
  }
  // Only positions are compared, so both iterators must come from the same range.
  friend bool operator==(const IndexedIterator &a, const IndexedIterator &b) { return a.i == b.i; }
  friend difference_type operator-(const IndexedIterator &a, const IndexedIterator &b) {
    // Converting before subtracting keeps the result signed: positions 1 and 3 give -2.
    return static_cast<difference_type>(a.i) - static_cast<difference_type>(b.i);
  }

private:
  const RangeT *range = nullptr;
  size_t i = 0;
};
} // namespace detail

// A read-only range of values: from an array of values, from an operation's
// operands or from its results.
class ValueRange {
public:
  ValueRange() = default;
  // Refers to the caller's Value in place; a range built from a temporary is valid only until that
  // full expression ends.
  ValueRange(const Value &one) : base(&one), count(1), kind(Kind::Values) {}
  ValueRange(vorn::ArrayRef<Value> values) : base(values.data()), count(values.size()), kind(Kind::Values) {}
  template <size_t N> ValueRange(const vorn::SmallVector<Value, N> &v) : ValueRange(vorn::ArrayRef<Value>(v)) {}
  ValueRange(std::initializer_list<Value> list) : ValueRange(vorn::ArrayRef<Value>(list)) {}
  ValueRange(const OpOperand *operands, size_t n) : base(operands), count(n), kind(Kind::Operands) {}
  // Results are laid out backwards: `results` is result 0, result i is i
  // places before it.
  ValueRange(const detail::OpResultImpl *results, size_t n) : base(results), count(n), kind(Kind::Results) {}

  size_t size() const { return count; }
  bool empty() const { return count == 0; }
  Value operator[](size_t i) const {
    switch (kind) {
    case Kind::Values: return static_cast<const Value *>(base)[i];
    case Kind::Operands: return static_cast<const OpOperand *>(base)[i].get();
    case Kind::Results:
      return Value(const_cast<detail::OpResultImpl *>(static_cast<const detail::OpResultImpl *>(base) - i));
    }
    return Value();
  }
  ValueRange slice(size_t start, size_t n) const;
  ValueRange drop_front(size_t n = 1) const { return slice(n, count - n); }
  Value front() const { return (*this)[0]; }

  using iterator = detail::IndexedIterator<ValueRange, Value>;
  iterator begin() const { return iterator(this, 0); }
  iterator end() const { return iterator(this, count); }

private:
  enum class Kind : uint8_t { Values, Operands, Results };
  const void *base = nullptr;
  size_t count = 0;
  Kind kind = Kind::Values;
};

using OperandRange = ValueRange;
using ResultRange = ValueRange;

// A read-only range of types: from an array of types or from the types of a
// range of values.
class TypeRange {
public:
  TypeRange() = default;
  TypeRange(const Type &one) : types(&one, 1) {}
  TypeRange(vorn::ArrayRef<Type> types) : types(types) {}
  template <size_t N> TypeRange(const vorn::SmallVector<Type, N> &v) : types(vorn::ArrayRef<Type>(v)) {}
  TypeRange(std::initializer_list<Type> list) : types(vorn::ArrayRef<Type>(list)) {}
  // Copies the range but not the types, which are read from the values on access and so follow a
  // later setType.
  TypeRange(ValueRange values) : values(values), fromValues(true) {}

  size_t size() const { return fromValues ? values.size() : types.size(); }
  bool empty() const { return size() == 0; }
  // A null value (an operand not yet set, IR the verifier refuses) has a null
  // type here, so that printing and diagnosing such IR stays safe.
  Type operator[](size_t i) const {
    if (!fromValues) return types[i];
    Value value = values[i];
    return value ? value.getType() : Type();
  }
  Type front() const { return (*this)[0]; }

  using iterator = detail::IndexedIterator<TypeRange, Type>;
  iterator begin() const { return iterator(this, 0); }
  iterator end() const { return iterator(this, size()); }
  // Compares element by element, so a range over an array can equal one over values. Sizes are
  // checked first, which keeps the indexing in bounds.
  friend bool operator==(const TypeRange &a, const TypeRange &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i] != b[i]) return false;
    return true;
  }

private:
  vorn::ArrayRef<Type> types;
  ValueRange values;
  bool fromValues = false;
};

// The value of an integer constant defining `value`, when it has one.
std::optional<int64_t> getConstantIntValue(Value value);

} // namespace omta
