// SPDX-License-Identifier: Apache-2.0
// Builders: makers of common types and attributes, and OpBuilder, which
// creates operations at an insertion point.
#pragma once

#include "omta/IR/Block.h"
#include "omta/IR/BuiltinAttributes.h"
#include "omta/IR/BuiltinTypes.h"
#include "omta/IR/OpDefinition.h"

namespace omta {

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

  // Creates the operation and inserts it at the insertion point (if any).
  // Returns null when creation failed (the reason has been reported).
  Operation *create(const OperationState &state);
  Operation *insert(Operation *op);

  template <typename OpTy, typename... Args> OpTy create(Location location, Args &&...args) {
    return OpTy::create(*this, location, std::forward<Args>(args)...);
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

// An OpBuilder that supplies one location to every operation it creates.
class ImplicitLocOpBuilder : public OpBuilder {
public:
  ImplicitLocOpBuilder(Location loc, OMTAContext *context) : OpBuilder(context), loc(loc) {}
  ImplicitLocOpBuilder(Location loc, const OpBuilder &builder) : OpBuilder(builder), loc(loc) {}
  Location getLoc() const { return loc; }
  void setLoc(Location newLoc) { loc = newLoc; }

  template <typename OpTy, typename... Args> OpTy create(Args &&...args) {
    return OpTy::create(*this, std::forward<Args>(args)...);
  }

private:
  Location loc;
};

template <typename ConcreteType, template <typename T> class... Traits> template <typename... Args>
ConcreteType Op<ConcreteType, Traits...>::create(OpBuilder &builder, Location location, Args &&...args) {
  OperationState state(location, ConcreteType::getOperationName());
  ConcreteType::build(builder, state, std::forward<Args>(args)...);
  return vorn::dyn_cast<ConcreteType>(builder.create(state));
}

template <typename ConcreteType, template <typename T> class... Traits> template <typename... Args>
ConcreteType Op<ConcreteType, Traits...>::create(ImplicitLocOpBuilder &builder, Args &&...args) {
  return create(static_cast<OpBuilder &>(builder), builder.getLoc(), std::forward<Args>(args)...);
}

} // namespace omta
