// SPDX-License-Identifier: Apache-2.0
// Builders: makers of common types and attributes, and OpBuilder, which
// creates operations at an insertion point.
#pragma once

#include <tuple>
#include <type_traits>
#include <utility>

#include "omta/IR/Block.h"
#include "omta/IR/BuiltinAttributes.h"
#include "omta/IR/BuiltinTypes.h"
#include "omta/IR/IRMapping.h"
#include "omta/IR/OpDefinition.h"

namespace omta {

namespace detail {

// An argument written `{}` to OpBuilder::create<OpTy>, where it cannot take
// its type from the builds: it becomes a value-initialised argument of the
// type the chosen build takes at its place. (Where two builds take different
// types at that place, as the attribute and the plain-value builders may,
// the call is ambiguous; OpTy::create then takes the `{}` itself.)
struct BraceArg {
  template <typename T> operator T() const { return T{}; }
};

template <typename OpTy, typename Builder, typename Tuple, typename Indices> struct CreateWithFirst;
template <typename OpTy, typename Builder, typename Tuple, size_t... I>
struct CreateWithFirst<OpTy, Builder, Tuple, std::index_sequence<I...>> {
  static constexpr bool kAccepted = requires(Builder & builder, Tuple &args) {
    OpTy::create(builder, std::get<I>(std::move(args))...);
  };
  static OpTy create(Builder &builder, Tuple &args) { return OpTy::create(builder, std::get<I>(std::move(args))...); }
};

// OpTy::create with the first K of `args` (the location first, when there
// is one), for the least K from `K` on that some create accepts: a trailing
// `{}` cannot be told from an argument left out, so `{}`s at the end are
// passed only as far as a build needs them.
template <typename OpTy, size_t K, typename Builder, typename Tuple>
OpTy createWithLeast(Builder &builder, Tuple &args) {
  using Attempt = CreateWithFirst<OpTy, Builder, Tuple, std::make_index_sequence<K>>;
  if constexpr (Attempt::kAccepted) {
    return Attempt::create(builder, args);
  } else {
    static_assert(K < std::tuple_size_v<Tuple>, "no build of the operation takes these arguments");
    return createWithLeast<OpTy, K + 1>(builder, args);
  }
}

// The count of the arguments up to the last one not written `{}`.
template <typename... As> constexpr size_t countUpToLastGiven() {
  constexpr bool given[] = {!std::is_same_v<std::remove_cvref_t<As>, BraceArg>...};
  size_t count = 0;
  for (size_t i = 0; i < sizeof...(As); ++i)
    if (given[i]) count = i + 1;
  return count;
}

} // namespace detail

// Holds nothing but a pointer to the context, which must outlive the builder. The makers are const
// because they only ask that context for types and attributes, so asking twice for the same
// attribute gives equal handles.
class Builder {
public:
  explicit Builder(OMTAContext *context) : context(context) {}
  OMTAContext *getContext() const { return context; }

  Location getUnknownLoc() const { return UnknownLoc::get(context); }
  IntegerType getIntegerType(unsigned width, IntegerType::SignednessSemantics s = IntegerType::Signless) const {
    return IntegerType::get(context, width, s);
  }
  IntegerType getI1Type() const { return getIntegerType(1); }
  IntegerType getI8Type() const { return getIntegerType(8); }
  IntegerType getI16Type() const { return getIntegerType(16); }
  IntegerType getI32Type() const { return getIntegerType(32); }
  IntegerType getI64Type() const { return getIntegerType(64); }
  IndexType getIndexType() const { return IndexType::get(context); }
  Float16Type getF16Type() const { return Float16Type::get(context); }
  BFloat16Type getBF16Type() const { return BFloat16Type::get(context); }
  Float32Type getF32Type() const { return Float32Type::get(context); }
  FloatTF32Type getTF32Type() const { return FloatTF32Type::get(context); }
  Float64Type getF64Type() const { return Float64Type::get(context); }
  FunctionType getFunctionType(TypeRange inputs, TypeRange results) const;

  // The type decides how many bits are kept: 300 with an i8 type is stored as 44, the low eight
  // bits of 300.
  IntegerAttr getIntegerAttr(Type type, int64_t value) const { return IntegerAttr::get(type, value); }
  IntegerAttr getI32IntegerAttr(int32_t value) const { return IntegerAttr::get(getI32Type(), value); }
  IntegerAttr getI64IntegerAttr(int64_t value) const { return IntegerAttr::get(getI64Type(), value); }
  BoolAttr getBoolAttr(bool value) const { return BoolAttr::get(context, value); }
  StringAttr getStringAttr(vorn::StringRef value) const { return StringAttr::get(context, value); }
  ArrayAttr getArrayAttr(vorn::ArrayRef<Attribute> values) const { return ArrayAttr::get(context, values); }
  DictionaryAttr getDictionaryAttr(vorn::ArrayRef<NamedAttribute> values) const {
    return DictionaryAttr::get(context, values);
  }
  UnitAttr getUnitAttr() const { return UnitAttr::get(context); }
  TypeAttr getTypeAttr(Type type) const { return TypeAttr::get(type); }
  NamedAttribute getNamedAttr(vorn::StringRef name, Attribute value) const {
    // The name is turned into a uniqued StringAttr first, so later comparisons of names from this
    // context are pointer comparisons.
    return NamedAttribute(getStringAttr(name), value);
  }

protected:
  OMTAContext *context;
};

class OpBuilder : public Builder {
public:
  // Told of every operation the builder inserts (a rewrite driver listens).
  class Listener {
  public:
    virtual ~Listener() = default;
    virtual void notifyOperationInserted(Operation *op) { (void)op; }
  };

  explicit OpBuilder(OMTAContext *context, Listener *listener = nullptr) : Builder(context), listener(listener) {}
  void setListener(Listener *newListener) { listener = newListener; }
  Listener *getListener() const { return listener; }
  // Inserts at the end of `block`, which must be in an operation's region:
  // that is where the builder's context comes from.
  static OpBuilder atBlockEnd(Block *block) {
    OMTAContext *context = block->getParent() ? block->getParent()->getContext() : nullptr;
    if (!context) report_fatal_error("OpBuilder::atBlockEnd: the block is in no operation, so it has no context");
    OpBuilder b(context);
    b.setInsertionPointToEnd(block);
    return b;
  }

  void setInsertionPointToEnd(Block *block) {
    insertBlock = block;
    insertBefore = nullptr;
  }
  void setInsertionPointToStart(Block *block) {
    insertBlock = block;
    insertBefore = block->front();
  }
  // The insertion point is a block and an operation of it, held by address:
  // both must outlive their use. Before erasing the insertion block or the
  // anchor, move the insertion point or clear it; the builder cannot tell an
  // erased one apart and would write into freed memory. An anchor that is
  // in no block is a fatal error.
  void setInsertionPoint(Operation *op) {
    insertBlock = blockOfAnchor(op, "setInsertionPoint");
    insertBefore = op;
  }
  void setInsertionPointAfter(Operation *op) {
    insertBlock = blockOfAnchor(op, "setInsertionPointAfter");
    insertBefore = op->getNextNode();
  }
  void clearInsertionPoint() {
    insertBlock = nullptr;
    insertBefore = nullptr;
  }
  Block *getInsertionBlock() const { return insertBlock; }

  // The insertion point as a value: a block and the operation of it that
  // new operations go before (null for the block's end). The same lifetime
  // rule holds for a saved one.
  class InsertPoint {
  public:
    InsertPoint() = default;
    InsertPoint(Block *block, Operation *before) : block(block), before(before) {}
    bool isSet() const { return block != nullptr; }
    Block *getBlock() const { return block; }
    Operation *getPoint() const { return before; }

  private:
    Block *block = nullptr;
    Operation *before = nullptr;
  };
  InsertPoint saveInsertionPoint() const { return InsertPoint(insertBlock, insertBefore); }
  void restoreInsertionPoint(InsertPoint point) {
    insertBlock = point.getBlock();
    insertBefore = point.getPoint();
  }

  // Inserts a deep copy of `op` (see Operation::clone) at the insertion
  // point and returns it.
  Operation *clone(Operation &op, IRMapping &mapper) { return insert(op.clone(mapper)); }
  Operation *clone(Operation &op) { return insert(op.clone()); }

  // Creates the operation and inserts it at the insertion point (if any).
  // Returns null when creation failed (the reason has been reported).
  Operation *create(const OperationState &state);
  Operation *insert(Operation *op);

  // OpTy::create(*this, location, args...), with up to 16 arguments, any of
  // them written `{}`.
  template <typename OpTy, typename A0 = detail::BraceArg, typename A1 = detail::BraceArg,
            typename A2 = detail::BraceArg, typename A3 = detail::BraceArg, typename A4 = detail::BraceArg,
            typename A5 = detail::BraceArg, typename A6 = detail::BraceArg, typename A7 = detail::BraceArg,
            typename A8 = detail::BraceArg, typename A9 = detail::BraceArg, typename A10 = detail::BraceArg,
            typename A11 = detail::BraceArg, typename A12 = detail::BraceArg, typename A13 = detail::BraceArg,
            typename A14 = detail::BraceArg, typename A15 = detail::BraceArg>
  OpTy create(Location location, A0 &&a0 = {}, A1 &&a1 = {}, A2 &&a2 = {}, A3 &&a3 = {}, A4 &&a4 = {}, A5 &&a5 = {},
              A6 &&a6 = {}, A7 &&a7 = {}, A8 &&a8 = {}, A9 &&a9 = {}, A10 &&a10 = {}, A11 &&a11 = {}, A12 &&a12 = {},
              A13 &&a13 = {}, A14 &&a14 = {}, A15 &&a15 = {}) {
    auto args = std::forward_as_tuple(
        location, std::forward<A0>(a0), std::forward<A1>(a1), std::forward<A2>(a2), std::forward<A3>(a3),
        std::forward<A4>(a4), std::forward<A5>(a5), std::forward<A6>(a6), std::forward<A7>(a7), std::forward<A8>(a8),
        std::forward<A9>(a9), std::forward<A10>(a10), std::forward<A11>(a11), std::forward<A12>(a12),
        std::forward<A13>(a13), std::forward<A14>(a14), std::forward<A15>(a15));
    return detail::createWithLeast<
        OpTy, 1 + detail::countUpToLastGiven<A0, A1, A2, A3, A4, A5, A6, A7, A8, A9, A10, A11, A12, A13, A14, A15>()>(
        *this, args);
  }

private:
  static Block *blockOfAnchor(Operation *op, const char *caller) {
    if (!op || !op->getBlock())
      report_fatal_error(vorn::Twine("OpBuilder::") + caller + ": the anchor operation is in no block");
    return op->getBlock();
  }

  Block *insertBlock = nullptr;
  Operation *insertBefore = nullptr;
  Listener *listener = nullptr;
};

// Restores the builder's insertion point when it goes out of scope, so that a
// helper can move it freely.
class InsertionGuard {
public:
  explicit InsertionGuard(OpBuilder &builder) : builder(builder), saved(builder.saveInsertionPoint()) {}
  ~InsertionGuard() { builder.restoreInsertionPoint(saved); }
  InsertionGuard(const InsertionGuard &) = delete;
  InsertionGuard &operator=(const InsertionGuard &) = delete;

private:
  OpBuilder &builder;
  OpBuilder::InsertPoint saved;
};

// An OpBuilder that supplies one location to every operation it creates.
class ImplicitLocOpBuilder : public OpBuilder {
public:
  // Starts without an insertion point; one must be set before created operations land in a block.
  ImplicitLocOpBuilder(Location loc, OMTAContext *context) : OpBuilder(context), loc(loc) {}
  // Copies the other builder together with its current insertion point. From then on the two move
  // independently.
  ImplicitLocOpBuilder(Location loc, const OpBuilder &builder) : OpBuilder(builder), loc(loc) {}
  Location getLoc() const { return loc; }
  void setLoc(Location newLoc) { loc = newLoc; }

  // OpTy::create(*this, args...), as OpBuilder::create<OpTy> takes them.
  template <typename OpTy, typename A0 = detail::BraceArg, typename A1 = detail::BraceArg,
            typename A2 = detail::BraceArg, typename A3 = detail::BraceArg, typename A4 = detail::BraceArg,
            typename A5 = detail::BraceArg, typename A6 = detail::BraceArg, typename A7 = detail::BraceArg,
            typename A8 = detail::BraceArg, typename A9 = detail::BraceArg, typename A10 = detail::BraceArg,
            typename A11 = detail::BraceArg, typename A12 = detail::BraceArg, typename A13 = detail::BraceArg,
            typename A14 = detail::BraceArg, typename A15 = detail::BraceArg>
  OpTy create(A0 &&a0 = {}, A1 &&a1 = {}, A2 &&a2 = {}, A3 &&a3 = {}, A4 &&a4 = {}, A5 &&a5 = {}, A6 &&a6 = {},
              A7 &&a7 = {}, A8 &&a8 = {}, A9 &&a9 = {}, A10 &&a10 = {}, A11 &&a11 = {}, A12 &&a12 = {}, A13 &&a13 = {},
              A14 &&a14 = {}, A15 &&a15 = {}) {
    auto args = std::forward_as_tuple(
        std::forward<A0>(a0), std::forward<A1>(a1), std::forward<A2>(a2), std::forward<A3>(a3), std::forward<A4>(a4),
        std::forward<A5>(a5), std::forward<A6>(a6), std::forward<A7>(a7), std::forward<A8>(a8), std::forward<A9>(a9),
        std::forward<A10>(a10), std::forward<A11>(a11), std::forward<A12>(a12), std::forward<A13>(a13),
        std::forward<A14>(a14), std::forward<A15>(a15));
    return detail::createWithLeast<
        OpTy, detail::countUpToLastGiven<A0, A1, A2, A3, A4, A5, A6, A7, A8, A9, A10, A11, A12, A13, A14, A15>()>(*this,
                                                                                                                  args);
  }

private:
  Location loc;
};

template <typename ConcreteType, template <typename T> class... Traits> template <typename Self, typename... Args>
requires requires(OpBuilder &builder, OperationState &state, Args &&...args) {
  Self::build(builder, state, std::forward<Args>(args)...);
}
ConcreteType Op<ConcreteType, Traits...>::create(OpBuilder &builder, Location location, Args &&...args) {
  OperationState state(location, ConcreteType::getOperationName());
  ConcreteType::build(builder, state, std::forward<Args>(args)...);
  return vorn::dyn_cast<ConcreteType>(builder.create(state));
}

template <typename ConcreteType, template <typename T> class... Traits> template <typename Self, typename... Args>
requires requires(OpBuilder &builder, OperationState &state, Args &&...args) {
  Self::build(builder, state, std::forward<Args>(args)...);
}
ConcreteType Op<ConcreteType, Traits...>::create(ImplicitLocOpBuilder &builder, Args &&...args) {
  return create(static_cast<OpBuilder &>(builder), builder.getLoc(), std::forward<Args>(args)...);
}

} // namespace omta
