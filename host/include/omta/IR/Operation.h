// SPDX-License-Identifier: Apache-2.0
// Operation: the one generic IR node. Its results, properties record,
// operands and regions are allocated with it in one block.
#pragma once

#include <memory>
#include <optional>

#include "omta/IR/ExpensiveChecks.h"
#include "omta/IR/OperationSupport.h"
#include "omta/IR/Visitors.h"

namespace omta {

class Block;
class IRMapping;
class Region;

struct OpPrintingFlags {
  bool printGenericOpForm = false;
  bool printDebugInfo = false;
  // Custom forms trust the verifier's guarantees; unless the caller has
  // verified the IR, each operation is checked first and printed generically
  // when it fails.
  bool assumeVerifiedIR = false;
  OpPrintingFlags &printGenericForm(bool enable = true) {
    printGenericOpForm = enable;
    return *this;
  }
  OpPrintingFlags &enableDebugInfo(bool enable = true) {
    printDebugInfo = enable;
    return *this;
  }
  OpPrintingFlags &assumeVerified(bool enable = true) {
    assumeVerifiedIR = enable;
    return *this;
  }
};

class Operation {
public:
  // Creates an operation from a state. When the state carries a properties
  // attribute, it is converted with the operation's conversion; on failure the
  // diagnostic is reported at the state's location and null is returned.
  static Operation *create(const OperationState &state);
  static Operation *create(Location location, OperationName name, TypeRange resultTypes, ValueRange operands,
                           NamedAttrList &&attributes, OpaqueProperties properties, unsigned numRegions);

  // Unlinks the operation from its block (if any) and destroys it. Its results
  // must have no remaining uses, and it must not be guarded (a fatal error).
  // With expensive checks (ExpensiveChecks.h) its memory is kept, marked as
  // erased, until the context goes: every later use of it (the accessors
  // below, its values, erasing it again) is a fatal error naming it.
  void erase();
  void destroy();
  // While guarded, erasing or destroying the operation is a fatal error
  // naming it and the guard: the pass manager guards the operations its
  // passes run on; the rewrite driver guards what is under its root, which
  // patterns erase through the rewriter (which lifts that guard first).
  enum class EraseGuard : uint8_t { None, PassTarget, RewriteDriver };
  void setEraseGuard(EraseGuard guard) { eraseGuard = static_cast<uint32_t>(guard); }
  EraseGuard getEraseGuard() const { return static_cast<EraseGuard>(eraseGuard); }
  // Drops every use this operation and the operations nested in it make of values.
  void dropAllReferences();

  OperationName getName() const {
    checkLive("getName");
    return name;
  }
  bool isRegistered() const { return name.isRegistered(); }
  std::optional<RegisteredOperationName> getRegisteredInfo() const {
    if (!name.isRegistered()) return std::nullopt;
    return RegisteredOperationName(name.getImpl());
  }
  Dialect *getDialect() const { return name.getDialect(); }
  OMTAContext *getContext() const { return name.getContext(); }
  Location getLoc() const {
    checkLive("getLoc");
    return location;
  }
  void setLoc(Location loc) { location = loc; }

  Block *getBlock() const {
    checkLive("getBlock");
    return block;
  }
  Region *getParentRegion() const;
  Operation *getParentOp() const;
  template <typename OpTy> OpTy getParentOfType() const {
    for (Operation *op = getParentOp(); op; op = op->getParentOp())
      if (auto typed = vorn::dyn_cast<OpTy>(op)) return typed;
    return OpTy();
  }
  Operation *getNextNode() const {
    checkLive("getNextNode");
    return next;
  }
  Operation *getPrevNode() const { return prev; }
  // Moves this operation (in a block or not) before `other`, which must be in
  // a block and must not be this operation; a fatal error otherwise.
  void moveBefore(Operation *other);

  // Indexed access (operands, results, regions) requires an index below the
  // count; another index is a fatal error naming the accessor and the
  // operation. Loops that know the bound use the ranges, which do not check.

  // Operands.
  unsigned getNumOperands() const {
    checkLive("getNumOperands");
    return numOperands;
  }
  Value getOperand(unsigned i) const {
    checkLive("getOperand");
    if (i >= numOperands) reportBadIndex("getOperand", i, numOperands, "operands");
    return getOperandStorage()[i].get();
  }
  void setOperand(unsigned i, Value value) {
    checkLive("setOperand");
    if (i >= numOperands) reportBadIndex("setOperand", i, numOperands, "operands");
    getOperandStorage()[i].set(value);
  }
  OperandRange getOperands() const {
    checkLive("getOperands");
    return OperandRange(getOperandStorage(), numOperands);
  }
  vorn::MutableArrayRef<OpOperand> getOpOperands() { return {getOperandStorage(), numOperands}; }
  TypeRange getOperandTypes() const { return TypeRange(getOperands()); }
  // Replaces the operands [start, start + length) by `values`.
  void setOperands(unsigned start, unsigned length, ValueRange values);
  void setOperands(ValueRange values) { setOperands(0, numOperands, values); }
  void insertOperands(unsigned index, ValueRange values) { setOperands(index, 0, values); }
  void eraseOperands(unsigned start, unsigned length = 1) { setOperands(start, length, {}); }

  // Results.
  unsigned getNumResults() const {
    checkLive("getNumResults");
    return numResults;
  }
  OpResult getResult(unsigned i) const {
    checkLive("getResult");
    if (i >= numResults) reportBadIndex("getResult", i, numResults, "results");
    return OpResult(getResultStorage() - i);
  }
  ResultRange getResults() const {
    checkLive("getResults");
    return ResultRange(getResultStorage(), numResults);
  }
  TypeRange getResultTypes() const { return TypeRange(getResults()); }
  bool use_empty() const;
  void replaceAllUsesWith(ValueRange values);

  // Regions and successors (the framework has no successors).
  unsigned getNumRegions() const { return hasRegions ? *getRegionCountStorage() : 0; }
  Region &getRegion(unsigned i) const;
  vorn::MutableArrayRef<Region> getRegions() const;
  unsigned getNumSuccessors() const { return 0; }

  // Attributes. The discardable ones live in a dictionary; inherent ones in the
  // properties record of registered operations.
  DictionaryAttr getDiscardableAttrDictionary() const {
    checkLive("getDiscardableAttrDictionary");
    return attrs;
  }
  DictionaryAttr getAttrDictionary() const { return attrs; }
  void setDiscardableAttrs(DictionaryAttr dict) { attrs = dict; }
  Attribute getDiscardableAttr(vorn::StringRef attrName) const { return attrs.get(attrName); }
  void setDiscardableAttr(vorn::StringRef attrName, Attribute value);
  Attribute removeDiscardableAttr(vorn::StringRef attrName);
  std::optional<Attribute> getInherentAttr(vorn::StringRef attrName) const;
  void setInherentAttr(StringAttr attrName, Attribute value);
  // An inherent attribute if the name is one, else the discardable one.
  Attribute getAttr(vorn::StringRef attrName) const;
  void setAttr(vorn::StringRef attrName, Attribute value);
  template <typename AttrT> AttrT getAttrOfType(vorn::StringRef attrName) const {
    return vorn::dyn_cast_or_null<AttrT>(getAttr(attrName));
  }

  // Properties.
  OpaqueProperties getPropertiesStorage() const { return OpaqueProperties(propertiesStorage()); }
  int getPropertiesStorageSize() const { return static_cast<int>(getPropertiesSize()); }
  Attribute getPropertiesAsAttribute() const;
  LogicalResult setPropertiesFromAttribute(Attribute attr, EmitErrorFn emitError);
  void copyProperties(OpaqueProperties source);
  uint64_t hashProperties() const;

  // Diagnostics at the operation's location. emitOpError prefixes
  // "'<name>' op ".
  InFlightDiagnostic emitError(const vorn::Twine &message = {});
  InFlightDiagnostic emitOpError(const vorn::Twine &message = {});
  InFlightDiagnostic emitWarning(const vorn::Twine &message = {});
  InFlightDiagnostic emitRemark(const vorn::Twine &message = {});

  // Folds the operation with its model's fold hook; `operands` holds the
  // constant value of each operand (null when not constant). Fails when the
  // operation does not fold (always for an unregistered one).
  LogicalResult fold(vorn::ArrayRef<Attribute> operands, std::vector<OpFoldResult> &results);

  // Visits this operation and everything nested in it, inner operations
  // first unless Order says otherwise. `fn` takes an Operation * or a view of
  // one operation class (then only operations of that class are visited),
  // and returns nothing or a WalkResult to stop the walk or skip what an
  // operation holds; the walk then returns whether it was interrupted. The
  // operation being visited may be erased in a post-order walk (see
  // Visitors.h).
  template <WalkOrder Order = WalkOrder::PostOrder, typename Fn> auto walk(Fn &&fn) {
    Operation *self = this;
    return detail::walk<Order>(self, std::forward<Fn>(fn));
  }

  // A deep copy in no block: the operation with its regions, operands
  // mapped through `mapper` (those it does not map are kept), and every
  // result, block and block argument of the original mapped to its copy in
  // `mapper`, which the caller may seed beforehand and read afterwards.
  Operation *clone(IRMapping &mapper);
  Operation *clone();

  // Whether this operation comes before `other`, an operation of the same
  // block: a fatal error otherwise.
  bool isBeforeInBlock(Operation *other) const;
  // Whether `other` is this operation or nested in it.
  bool isAncestor(Operation *other) const;

  // Whether every operand of everything nested in this operation is a value
  // defined inside it (a null operand counts as outside).
  // Such an operation can be worked on by a thread of its own.
  bool usesOnlyValuesDefinedWithin();

  // Writes the operation as text that reads back to the same IR: a large
  // attribute or type that would be written more than once is defined once,
  // as an alias ahead of the operation. IR nested deeper than the parser
  // reads (kMaxParserNestingDepth) is not printed: an error is reported at
  // the operation that holds it, and nothing is written.
  void print(vorn::raw_ostream &os, const OpPrintingFlags &flags = {});
  // The same, telling whether the operation was printed.
  LogicalResult printChecked(vorn::raw_ostream &os, const OpPrintingFlags &flags = {});
  // The first of the operation's own properties and attributes that holds a
  // value no reader accepts (Attribute::isWritable), and why, as in
  // "property 'cache_control' of 'tazu.blockload' holds
  // #tazu.load_cache_control<>: its value 99 is no case of its enumeration";
  // empty when there is none. The printer and the bytecode writer refuse an
  // operation holding such a value, writing nothing, with this in the error.
  std::string describeUnwritableValue();
  void dump();

private:
  Operation(Location location, OperationName name, unsigned numResults, unsigned numOperands, bool hasRegions);
  ~Operation();
  friend class Block;

  // Out of line, so that a checked accessor is one compare and a cold call.
  [[noreturn]] void reportBadIndex(const char *accessor, unsigned index, unsigned count, const char *what) const;
  // With expensive checks, a use of an erased operation is a fatal error.
  void checkLive(const char *accessor) const {
    if constexpr (kExpensiveChecks)
      if (erased) reportErased(accessor);
  }
  [[noreturn]] void reportErased(const char *accessor) const;
  friend void detail::checkValueLive(const detail::ValueImpl *impl, const char *accessor);

  // One block from the context's allocator holds, in order: the results, last
  // one first (so that a result finds its operation from its own number), the
  // operation, its properties record (its size is the operation name's), the
  // number of regions and the regions (when it has any), and the operands it
  // was created with. Operands added or removed later move to a block of
  // their own.
  char *propertiesStorage() const { return reinterpret_cast<char *>(const_cast<Operation *>(this + 1)); }
  unsigned getPropertiesSize() const { return name.getImpl()->propertiesSize; }
  uint64_t *getRegionCountStorage() const {
    return reinterpret_cast<uint64_t *>(propertiesStorage() + getPropertiesSize());
  }
  // Result 0; result i is i places before it.
  detail::OpResultImpl *getResultStorage() const {
    return reinterpret_cast<detail::OpResultImpl *>(const_cast<Operation *>(this)) - 1;
  }
  OpOperand *getOperandStorage() const { return operands; }
  Region *getRegionStorage() const {
    return reinterpret_cast<Region *>(getRegionCountStorage() + (hasRegions ? 1 : 0));
  }
  OpOperand *getInlineOperandStorage() const;
  bool hasOperandsOnHeap() const { return operands != getInlineOperandStorage(); }
  static size_t getAllocationSize(unsigned numResults, unsigned propertiesSize, unsigned numRegions,
                                  unsigned numOperands);
  unsigned getNumInlineOperands() const;
  void freeHeapOperands();

  Block *block = nullptr;
  Operation *prev = nullptr;
  Operation *next = nullptr;
  OperationName name;
  Location location;
  DictionaryAttr attrs;
  // The operands at the end of the block while their count is the one the
  // operation was created with, else a block of their own.
  OpOperand *operands;
  uint32_t numOperands;
  // Bit fields: no operation holds 2^28 results, and the region count,
  // which most operations do without, is kept after the properties.
  uint32_t numResults : 28;
  uint32_t hasRegions : 1;
  uint32_t eraseGuard : 2;
  uint32_t erased : 1;
};

vorn::raw_ostream &operator<<(vorn::raw_ostream &os, Operation &op);

// The operands [start, start + length) of an operation, as a range that can
// change them: how an operation hands out an operand group (an optional one,
// typically) for editing.
class MutableOperandRange {
public:
  MutableOperandRange(Operation *owner, unsigned start, unsigned length) : owner(owner), start(start), length(length) {}
  unsigned size() const { return length; }
  bool empty() const { return length == 0; }
  Value operator[](unsigned i) const { return owner->getOperand(start + i); }
  OperandRange getOperands() const { return owner->getOperands().slice(start, length); }
  operator OperandRange() const { return getOperands(); }
  // Replaces the range's operands by `values`; the range then spans them.
  void assign(ValueRange values);
  void append(ValueRange values);
  void clear() { assign({}); }

private:
  Operation *owner;
  unsigned start;
  unsigned length;
};

// Owns an operation (typically a module) and destroys it.
template <typename OpTy = Operation *> class OwningOpRef {
public:
  OwningOpRef() = default;
  OwningOpRef(OpTy op) : op(op) {}
  OwningOpRef(OwningOpRef &&other) : op(other.release()) {}
  OwningOpRef &operator=(OwningOpRef &&other) {
    reset(other.release());
    return *this;
  }
  ~OwningOpRef() { reset(); }
  OpTy get() const { return op; }
  OpTy release() {
    OpTy tmp = op;
    op = OpTy();
    return tmp;
  }
  void reset(OpTy newOp = OpTy()) {
    if (op) destroyOp();
    op = newOp;
  }
  explicit operator bool() const { return static_cast<bool>(op); }
  // The handle is a view: a const reference to the owner still reaches a
  // mutable operation.
  auto operator->() const {
    if constexpr (std::is_pointer_v<OpTy>) return op;
    else return const_cast<OpTy *>(&op);
  }
  OpTy operator*() const { return op; }

private:
  void destroyOp() {
    if constexpr (std::is_pointer_v<OpTy>) op->erase();
    else op.getOperation()->erase();
  }
  OpTy op = OpTy();
};

} // namespace omta
