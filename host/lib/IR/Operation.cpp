// SPDX-License-Identifier: Apache-2.0
#include "omta/IR/Operation.h"
#include "omta/IR/IRMapping.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include "omta/IR/Block.h"
#include "omta/IR/Dialect.h"

namespace omta {

//===-- OperationName and OperationState ----------------------------------===//

static constexpr size_t alignTo8(size_t n) { return (n + 7) & ~size_t(7); }

// Both forms of a name end in one shared record per context: the text is resolved to an impl,
// which is created on first use whether or not an operation of that name is registered. Only a
// non-null model in the record tells the two cases apart.
OperationName::OperationName(vorn::StringRef name, OMTAContext *context)
    : impl(context->getOrCreateOperationName(name)) {}

// Cuts at the first dot, so "a.b.c" yields "a". A name with no dot has no namespace and yields an
// empty string rather than the whole name.
vorn::StringRef OperationName::getDialectNamespace() const {
  vorn::StringRef name = getStringRef();
  size_t dot = name.find('.');
  return dot == vorn::StringRef::npos ? vorn::StringRef() : name.take_front(dot);
}

std::optional<RegisteredOperationName> RegisteredOperationName::lookup(vorn::StringRef name, OMTAContext *context) {
  detail::OperationNameImpl *impl = context->lookupOperationName(name);
  // A record can exist without a model, because merely naming an unregistered operation creates
  // one. Both cases count as not registered.
  if (!impl || !impl->model) return std::nullopt;
  return RegisteredOperationName(impl);
}

// Fills in the record that a name may already have from earlier mentions. Registration has to come
// before the first operation of that name is created, since existing blocks were sized and
// initialised with the old properties size, and destroy() computes the size to free from the
// current one.
void RegisteredOperationName::insert(vorn::StringRef name, Dialect &dialect, TypeID typeID,
                                     std::unique_ptr<OperationModel> model, InterfaceMap interfaces,
                                     vorn::ArrayRef<vorn::StringRef> attrNames, OperationDocs docs) {
  OMTAContext *context = dialect.getContext();
  detail::OperationNameImpl *impl = context->getOrCreateOperationName(name);
  if (impl->model) report_fatal_error("operation '" + name.str() + "' is already registered");
  // An operation's block is laid out by its name's properties size.
  if (impl->inUse.load(std::memory_order_relaxed))
    report_fatal_error("operation '" + name.str() + "' is registered after operations of that name were created");
  // The size is rounded up to 8 because whatever follows the properties in an operation's block
  // needs that alignment: a model reporting 12 bytes gets (12 + 7) & ~7 = 16. A negative size
  // counts as 0. This reads the model, so it must stay ahead of the move into the record below.
  impl->propertiesSize =
      static_cast<uint32_t>(alignTo8(static_cast<size_t>(std::max(model->getOpPropertyByteSize(), 0))));
  impl->dialect = &dialect;
  impl->typeID = typeID;
  impl->model = std::move(model);
  impl->interfaces = std::move(interfaces);
  impl->attributeNames.clear();
  for (vorn::StringRef attrName : attrNames) impl->attributeNames.push_back(StringAttr::get(context, attrName));
  impl->summary = docs.summary;
  impl->description = docs.description;
  impl->declaration = docs.declaration;
}

// The context comes from the location, so the text form needs a location that belongs to the
// context the operation is meant for.
OperationState::OperationState(Location location, vorn::StringRef name)
    : location(location), name(name, location.getContext()) {}
OperationState::OperationState(Location location, OperationName name) : location(location), name(name) {}
OperationState::~OperationState() = default;

// The state owns the region and the caller gets a borrowed pointer. The pointer survives later
// additions, since the vector holds owning pointers and not the regions themselves. Creating the
// operation takes the body out of this region, so blocks should be added before that.
Region *OperationState::addRegion() {
  regions.push_back(std::make_unique<Region>());
  return regions.back().get();
}
void OperationState::addRegion(std::unique_ptr<Region> &&region) { regions.push_back(std::move(region)); }

//===-- Creation and destruction --------------------------------------------===//

// The layout's facts. An operand or result is what most operations are made
// of besides the header, so their sizes are watched.
static_assert(sizeof(detail::OpResultImpl) == 24);
// Part of the price of one operand in the inline block; getAllocationSize() multiplies this size
// by the operand count.
static_assert(sizeof(OpOperand) == 32);
static_assert(sizeof(Operation) == 7 * sizeof(void *) + sizeof(Location));
// The parts of the block follow each other without padding. That works only while each part is
// aligned to 8 and the properties size is rounded to 8 as well; a part with a stricter alignment
// would need padding in getAllocationSize() and in the storage accessors.
static_assert(alignof(Operation) == 8 && alignof(detail::OpResultImpl) == 8 && alignof(Region) == 8 &&
              alignof(OpOperand) == 8);

// Leaves the operand pointer null because the inline operands come after the regions, and their
// address depends on a region count that create() writes only after this constructor has run.
Operation::Operation(Location location, OperationName name, unsigned numResults, unsigned numOperands, bool hasRegions)
    : name(name), location(location), operands(nullptr), numOperands(numOperands), numResults(numResults),
      hasRegions(hasRegions), eraseGuard(0), erased(false) {}

Operation::~Operation() = default;

// The block holds, in this order, the results, the header, the properties, a region count with the
// regions, and the operands. The count is present only if there are regions. One result, 8 bytes
// of properties, no region and two operands take 24 + 8 + 64 = 96 bytes besides the header.
// destroy() recomputes the size from here, so the arguments must be the ones used at creation.
size_t Operation::getAllocationSize(unsigned numResults, unsigned propertiesSize, unsigned numRegions,
                                    unsigned numOperands) {
  return numResults * sizeof(detail::OpResultImpl) + sizeof(Operation) + propertiesSize +
         (numRegions ? sizeof(uint64_t) + numRegions * sizeof(Region) : 0) + numOperands * sizeof(OpOperand);
}

// The operands start right after the last region, so the region count must already be stored when
// this is called.
OpOperand *Operation::getInlineOperandStorage() const {
  return reinterpret_cast<OpOperand *>(getRegionStorage() + getNumRegions());
}

// Operands whose count changed are a block of the context's allocator: this
// header, then the operands. It keeps the count of the inline ones, which
// the operation's own block is sized by.
namespace {
// The capacity is needed to give the block back with the size it was allocated with, and to decide
// when it has to grow. The inline count is needed because numOperands no longer says how many
// slots the operation's own block has.
struct HeapOperandsHeader {
  uint32_t capacity;
  uint32_t numInline;
};
} // namespace
// The operands begin directly behind the header, so its size must keep them aligned.
static_assert(sizeof(HeapOperandsHeader) % alignof(OpOperand) == 0);

// Valid only for a pointer to heap operands. For inline operands the bytes in front belong to
// another part of the operation's block.
static HeapOperandsHeader *getHeapHeader(OpOperand *operands) {
  return reinterpret_cast<HeapOperandsHeader *>(operands) - 1;
}

// While the operands are inline their count still equals the count at creation, as setOperands()
// moves them out on any change of count. After that the header has the original number.
unsigned Operation::getNumInlineOperands() const {
  return hasOperandsOnHeap() ? getHeapHeader(operands)->numInline : numOperands;
}

// Releases the memory only: the operands in it must have been destroyed already. Afterwards the
// pointer refers to the inline slots, which hold no live operands at that point, so the caller
// must fill them, redirect the pointer or be tearing the operation down.
void Operation::freeHeapOperands() {
  if (!hasOperandsOnHeap()) return;
  HeapOperandsHeader *header = getHeapHeader(operands);
  // Must mirror the size computed at the allocation in setOperands(), which is based on the
  // capacity and not on the current operand count.
  getContext()->getIRAllocator().deallocate(header, sizeof(HeapOperandsHeader) + header->capacity * sizeof(OpOperand));
  operands = getInlineOperandStorage();
}

Operation *Operation::create(const OperationState &state) {
  // A record of another operation's layout would be copied blindly; refuse.
  if (state.getRawProperties()) {
    // The record is an untyped pointer, so the TypeID beside it is the only evidence of its
    // layout. A name without a model has no layout to compare with, and a raw record is refused
    // for it too.
    const OperationModel *model = state.name.getModel();
    if (!model || model->getPropertiesTypeID() != state.getPropertiesTypeID())
      report_fatal_error("OperationState for '" + state.name.getStringRef().str() +
                         "' carries a properties record of another operation");
  }
  Operation *op = create(state.location, state.name, TypeRange(state.types), ValueRange(state.operands),
                         NamedAttrList(state.attributes.getAttrs()), state.getRawProperties(),
                         static_cast<unsigned>(state.regions.size()));
  if (!op) return nullptr;
  // The bodies are taken out of the state's regions even though the state is const, so a state
  // with regions serves for one operation only. A null entry leaves the matching region of the
  // operation empty.
  for (unsigned i = 0; i < state.regions.size(); ++i)
    if (state.regions[i]) op->getRegion(i).takeBody(*state.regions[i]);
  if (state.propertiesAttr) {
    // The attribute form is applied last and so on top of the raw record. If the model rejects it,
    // the half-built operation is destroyed together with the bodies it took over, and the caller
    // gets null. destroy() suffices here because the operation is not yet in a block.
    if (failed(op->setPropertiesFromAttribute(state.propertiesAttr, [&] { return omta::emitError(state.location); }))) {
      op->destroy();
      return nullptr;
    }
  }
  return op;
}

// Builds the operation in one allocation and constructs each part in place. The header goes first,
// since the storage accessors find the other parts from it. The result is in no block and belongs
// to the caller until it is inserted or destroyed.
Operation *Operation::create(Location location, OperationName name, TypeRange resultTypes, ValueRange operandValues,
                             NamedAttrList &&attributes, OpaqueProperties properties, unsigned numRegions) {
  const OperationModel *model = name.getModel();
  detail::OperationNameImpl *nameImpl = name.getImpl();
  const unsigned nProps = nameImpl->propertiesSize;
  // Written once, and read by registration only: no store on the common path.
  if (!nameImpl->inUse.load(std::memory_order_relaxed)) nameImpl->inUse.store(true, std::memory_order_relaxed);
  size_t numResults = resultTypes.size(), numOperands = operandValues.size();
  // The header's counts are narrow; nothing real comes near their limits.
  if (numResults >= (size_t(1) << 28) || numOperands > UINT32_MAX || numRegions >= (size_t(1) << 31))
    report_fatal_error("operation '" + name.getStringRef().str() +
                       "' has more results, operands or properties than an operation can hold");
  OMTAContext *context = name.getContext();
  auto nResults = static_cast<unsigned>(numResults), nOperands = static_cast<unsigned>(numOperands);
  char *memory = static_cast<char *>(
      context->getIRAllocator().allocate(getAllocationSize(nResults, nProps, numRegions, nOperands)));

  // The header does not sit at the start of the block but behind the results. destroy() subtracts
  // the same distance to recover the address that was allocated.
  Operation *op = new (memory + nResults * sizeof(detail::OpResultImpl))
      Operation(location, name, nResults, nOperands, numRegions != 0);
  // The model constructs its own record, given the passed one. Without a model the properties are
  // a single Attribute that starts out null, and the passed record is not looked at; clone()
  // therefore copies the properties in a separate step.
  if (model) {
    model->initProperties(name, op->getPropertiesStorage(), properties);
  } else {
    new (op->propertiesStorage()) Attribute();
  }
  detail::OpResultImpl *results = op->getResultStorage();
  // Results are laid out backwards from the header: result 0 is nearest to it and result i lies i
  // slots lower. An index thus leads to an address without knowing the result count.
  for (unsigned i = 0; i < nResults; ++i) new (results - i) detail::OpResultImpl(resultTypes[i], i);
  // Has to precede the lookup of the inline operands below, which skips as many regions as this
  // count says. With no regions there is no slot for it, and writing one would hit the operands.
  if (numRegions) *op->getRegionCountStorage() = numRegions;
  Region *regions = op->getRegionStorage();
  for (unsigned i = 0; i < numRegions; ++i) new (&regions[i]) Region(op);
  op->operands = op->getInlineOperandStorage();
  for (unsigned i = 0; i < nOperands; ++i) new (&op->operands[i]) OpOperand(op, operandValues[i]);

  // Attributes named like an inherent attribute belong in the properties record.
  if (model && nProps > 0) {
    // Splits the list by asking the model about each name. Since the record is already
    // initialised, an inherent attribute given in the list overrides the value that came with the
    // record. What remains goes into the discardable dictionary.
    NamedAttrList discardable;
    for (const NamedAttribute &attr : attributes) {
      if (model->getInherentAttr(op, attr.getNameStr()).has_value())
        model->setInherentAttr(op, attr.getName(), attr.getValue());
      else discardable.append(attr);
    }
    op->attrs = discardable.getDictionary(context);
  } else {
    op->attrs = attributes.getDictionary(context);
  }
  return op;
}

// Gives up the uses held by this operation and, through its regions, by everything nested in it.
// The operations stay where they are, and uses of this operation's own results by others are not
// touched.
void Operation::dropAllReferences() {
  for (OpOperand &operand : getOpOperands()) operand.drop();
  for (Region &region : getRegions()) region.dropAllReferences();
}

void Operation::reportErased(const char *accessor) const {
  report_fatal_error(std::string("Operation::") + accessor + ": the operation '" + name.getStringRef().str() +
                     "' was erased");
}

// Tears down an operation that is no longer linked into a block; erase() does the unlinking. The
// order matters: nested uses go first, then the regions and operands, and only then are the
// results checked for remaining uses, so uses from inside the operation itself do not count as
// errors.
void Operation::destroy() {
  if constexpr (kExpensiveChecks)
    if (erased)
      report_fatal_error("Operation::erase: the operation '" + name.getStringRef().str() + "' is erased twice");
  switch (getEraseGuard()) {
  case EraseGuard::None: break;
  case EraseGuard::PassTarget:
    report_fatal_error("Operation::erase: the operation '" + name.getStringRef().str() +
                       "' is erased while a pass runs on it (a pass changes what its operation holds, not the "
                       "operation itself)");
  case EraseGuard::RewriteDriver:
    report_fatal_error("Operation::erase: the operation '" + name.getStringRef().str() +
                       "' is erased behind the rewrite driver's back (a pattern erases through the PatternRewriter)");
  }
  // Nested operations may use each other's values: drop every use first.
  for (Region &region : getRegions()) region.dropAllReferences();
  for (Region &region : getRegions()) region.~Region();
  for (OpOperand &operand : getOpOperands()) operand.~OpOperand();
  // Read before the heap operands are released, because their header is where the inline count is
  // kept. Asked afterwards, the operation would report its current operand count and the size
  // passed to the allocator would be wrong.
  unsigned numInlineOperands = getNumInlineOperands();
  freeHeapOperands();
  if (!use_empty())
    report_fatal_error("operation '" + name.getStringRef().str() + "' destroyed while its results are still used");
  // The model that initialised the record also destroys it.
  if (const OperationModel *model = name.getModel()) model->deleteProperties(getPropertiesStorage());
  if constexpr (kExpensiveChecks) {
    // Kept in the context's allocator, which frees it with the rest, so that
    // a stale pointer finds the mark instead of the next operation.
    erased = true;
    return;
  }
  // The context, the start of the block and its size are all derived from the header, so they are
  // taken before the destructor ends its life.
  OMTAContext *context = getContext();
  char *memory = reinterpret_cast<char *>(this) - numResults * sizeof(detail::OpResultImpl);
  size_t size = getAllocationSize(numResults, getPropertiesSize(), getNumRegions(), numInlineOperands);
  this->~Operation();
  context->getIRAllocator().deallocate(memory, size);
}

// An operation that is in no block is accepted and simply destroyed. The pointer must not be used
// afterwards.
void Operation::erase() {
  if (block) block->remove(this);
  destroy();
}

// Works across blocks, and also for an operation that is in no block yet, which is then just
// inserted.
void Operation::moveBefore(Operation *other) {
  // Checked before unlinking, so that a refused move leaves the IR as it was.
  if (other == this) report_fatal_error("Operation::moveBefore: an operation cannot be moved before itself");
  if (!other->getBlock()) report_fatal_error("Operation::moveBefore: the anchor operation is in no block");
  if (block) block->remove(this);
  other->getBlock()->insertBefore(other, this);
}

// Null for an operation outside any block. The upward walks in this code rely on that to end at
// the outermost operation.
Region *Operation::getParentRegion() const { return block ? block->getParent() : nullptr; }
Operation *Operation::getParentOp() const { return block ? block->getParentOp() : nullptr; }

//===-- Operands and results ------------------------------------------------===//

void Operation::reportBadIndex(const char *accessor, unsigned index, unsigned count, const char *what) const {
  report_fatal_error(std::string("Operation::") + accessor + ": index " + std::to_string(index) +
                     " is out of range for '" + name.getStringRef().str() + "', which has " + std::to_string(count) +
                     " " + what);
}

// Replaces `length` operands from `start` with `values`, which may be more or fewer. With operands
// (a, b, c), start 1, length 1 and values (x, y) the result is (a, x, y, c). Length 0 inserts and
// an empty `values` erases.
void Operation::setOperands(unsigned start, unsigned length, ValueRange values) {
  // Compared by subtraction, since start + length could wrap around in unsigned arithmetic and
  // pass as a small number.
  if (start > numOperands || length > numOperands - start)
    report_fatal_error("Operation::setOperands: range out of bounds");
  // The final list is gathered before anything is destroyed, as the kept operands, and possibly
  // `values` too, are read from the slots about to be torn down.
  vorn::SmallVector<Value, 8> newValues;
  for (unsigned i = 0; i < start; ++i) newValues.push_back(operands[i].get());
  for (Value v : values) newValues.push_back(v);
  for (unsigned i = start + length; i < numOperands; ++i) newValues.push_back(operands[i].get());
  // Every operand object is destroyed and built again, including those whose value stays, so a
  // pointer to an OpOperand does not survive this call.
  for (OpOperand &operand : getOpOperands()) operand.~OpOperand();
  if (newValues.size() > UINT32_MAX) report_fatal_error("Operation::setOperands: too many operands");
  unsigned newCount = static_cast<unsigned>(newValues.size());
  // The inline operands stay in place while their count does (the operation's
  // block is sized by it); a changed count moves them to a block of their
  // own, which doubles when it is full so that a run of appends is linear.
  bool onHeap = hasOperandsOnHeap();
  // On the heap a smaller count reuses the block. Inline, even a smaller count moves the operands
  // out, because numOperands would otherwise stop matching the slots the operation was allocated
  // with.
  if (onHeap ? newCount > getHeapHeader(operands)->capacity : newCount != numOperands) {
    unsigned numInline = getNumInlineOperands();
    // Going from 2 inline operands to 3 gives max(3, 0, 4) = 4 slots; a fifth operand then gives
    // max(5, 8, 4) = 8. The clamp below cannot cut under the new count, which was checked against
    // the same limit.
    size_t capacity = std::max<size_t>({newCount, onHeap ? 2 * size_t(getHeapHeader(operands)->capacity) : 0, 4});
    capacity = std::min<size_t>(capacity, UINT32_MAX);
    // The old header has been read for the last time at this point: both the inline count and the
    // old capacity were taken from it above.
    freeHeapOperands();
    void *memory = getContext()->getIRAllocator().allocate(sizeof(HeapOperandsHeader) + capacity * sizeof(OpOperand));
    auto *header = new (memory) HeapOperandsHeader{static_cast<uint32_t>(capacity), numInline};
    operands = reinterpret_cast<OpOperand *>(header + 1);
  }
  numOperands = newCount;
  for (unsigned i = 0; i < newCount; ++i) new (&operands[i]) OpOperand(this, newValues[i]);
}

// The range is updated to cover exactly the new values. Other ranges over the same operation keep
// their old start and length and may now cover different operands.
void MutableOperandRange::assign(ValueRange values) {
  owner->setOperands(start, length, values);
  length = static_cast<unsigned>(values.size());
}

// Inserts directly behind the range, which need not be the end of the operand list, and then grows
// the range over the new values.
void MutableOperandRange::append(ValueRange values) {
  owner->insertOperands(start + length, values);
  length += static_cast<unsigned>(values.size());
}

bool Operation::use_empty() const {
  for (Value result : getResults())
    if (!result.use_empty()) return false;
  return true;
}

// Pairs results and values by position, so the counts must agree. The operation itself stays in
// place, now without uses unless a replacement value is one of its own results.
void Operation::replaceAllUsesWith(ValueRange values) {
  if (values.size() != numResults) report_fatal_error("replaceAllUsesWith: wrong number of values");
  ResultRange results = getResults();
  for (unsigned i = 0; i < numResults; ++i) results[i].replaceAllUsesWith(values[i]);
}

//===-- Attributes and properties -------------------------------------------===//

void Operation::setDiscardableAttr(vorn::StringRef attrName, Attribute value) {
  // The dictionary is not edited in place: its entries go into a list, the list is changed, and a
  // dictionary built from it takes the old one's place. Each call repeats this, so setting many
  // attributes one at a time costs a rebuild for each.
  NamedAttrList list(attrs);
  list.set(getContext(), attrName, value);
  attrs = list.getDictionary(getContext());
}

// Returns the removed value, or null if there was none, in which case the dictionary is left as it
// is. Inherent attributes are not reached from here.
Attribute Operation::removeDiscardableAttr(vorn::StringRef attrName) {
  NamedAttrList list(attrs);
  Attribute removed = list.erase(attrName);
  if (removed) attrs = list.getDictionary(getContext());
  return removed;
}

// An empty optional means the name is not an inherent attribute of this operation, while an
// optional holding a null Attribute means it is one without a value. Callers test the optional,
// not the attribute.
std::optional<Attribute> Operation::getInherentAttr(vorn::StringRef attrName) const {
  const OperationModel *model = name.getModel();
  if (!model) return std::nullopt;
  return model->getInherentAttr(const_cast<Operation *>(this), attrName);
}

void Operation::setInherentAttr(StringAttr attrName, Attribute value) {
  // Without a model there are no inherent attributes, and the call does nothing.
  if (const OperationModel *model = name.getModel()) model->setInherentAttr(this, attrName, value);
}

Attribute Operation::getAttr(vorn::StringRef attrName) const {
  // An inherent name ends the search even if its value is null, so a discardable attribute of the
  // same name is not returned in its place.
  if (auto inherent = getInherentAttr(attrName)) return *inherent;
  return attrs.get(attrName);
}

void Operation::setAttr(vorn::StringRef attrName, Attribute value) {
  // Chooses the place the way getAttr() does, so that a value written here is found again there.
  if (getInherentAttr(attrName)) setInherentAttr(StringAttr::get(getContext(), attrName), value);
  else setDiscardableAttr(attrName, value);
}

Attribute Operation::getPropertiesAsAttribute() const {
  if (const OperationModel *model = name.getModel()) return model->getPropertiesAsAttr(const_cast<Operation *>(this));
  // For an unregistered operation the storage is itself the Attribute that create() put there, so
  // no conversion is needed.
  return *reinterpret_cast<const Attribute *>(propertiesStorage());
}

// On an unregistered operation any attribute is accepted as it is and the call succeeds. With a
// model, the model decides and reports problems through the callback.
LogicalResult Operation::setPropertiesFromAttribute(Attribute attr, EmitErrorFn emitErrorFn) {
  if (const OperationModel *model = name.getModel())
    return model->setPropertiesFromAttr(name, getPropertiesStorage(), attr, emitErrorFn);
  *reinterpret_cast<Attribute *>(propertiesStorage()) = attr;
  return success();
}

// The source is untyped and must come from an operation with the same properties layout; for an
// unregistered one it must point to an Attribute.
void Operation::copyProperties(OpaqueProperties source) {
  if (const OperationModel *model = name.getModel()) model->copyProperties(getPropertiesStorage(), source);
  else *reinterpret_cast<Attribute *>(propertiesStorage()) = *source.as<Attribute>();
}

uint64_t Operation::hashProperties() const {
  if (const OperationModel *model = name.getModel()) return model->hashProperties(getPropertiesStorage());
  return vorn::hash_combine(*reinterpret_cast<const Attribute *>(propertiesStorage()));
}

//===-- Diagnostics and traversal -------------------------------------------===//

InFlightDiagnostic Operation::emitError(const vorn::Twine &message) { return omta::emitError(location, message); }
InFlightDiagnostic Operation::emitOpError(const vorn::Twine &message) {
  return omta::emitError(location) << "'" << name.getStringRef() << "' op " << message;
}
InFlightDiagnostic Operation::emitWarning(const vorn::Twine &message) { return omta::emitWarning(location, message); }
InFlightDiagnostic Operation::emitRemark(const vorn::Twine &message) { return omta::emitRemark(location, message); }

LogicalResult Operation::fold(vorn::ArrayRef<Attribute> operands, std::vector<OpFoldResult> &results) {
  const OperationModel *model = name.getModel();
  // Failure is the ordinary answer for an operation that cannot be folded, not an error, and no
  // diagnostic is emitted.
  if (!model) return failure();
  return model->foldHook(this, operands, results);
}

// Three overloads call each other, from operation to regions to blocks to nested operations. Only
// an interrupt travels up through them. A skip in pre-order leaves out what the operation holds
// and becomes an advance, so the walk goes on with the next sibling.
WalkResult detail::walkOperations(Operation *op, vorn::function_ref<WalkResult(Operation *)> fn, WalkOrder order) {
  if (order == WalkOrder::PreOrder) {
    WalkResult result = fn(op);
    // A skipped operation may have been erased by the callback.
    if (result.wasSkipped()) return WalkResult::advance();
    if (result.wasInterrupted()) return result;
  }
  for (Region &region : op->getRegions())
    if (walkOperations(region, fn, order).wasInterrupted()) return WalkResult::interrupt();
  // Last use of the operation in post-order, so the callback may erase it. A skip has no effect
  // here, since the nested operations have been visited already.
  if (order == WalkOrder::PostOrder && fn(op).wasInterrupted()) return WalkResult::interrupt();
  return WalkResult::advance();
}

WalkResult detail::walkOperations(Region &region, vorn::function_ref<WalkResult(Operation *)> fn, WalkOrder order) {
  for (const auto &block : region)
    if (walkOperations(*block, fn, order).wasInterrupted()) return WalkResult::interrupt();
  return WalkResult::advance();
}

WalkResult detail::walkOperations(Block &block, vorn::function_ref<WalkResult(Operation *)> fn, WalkOrder order) {
  for (Operation *op = block.front(); op;) {
    // Read before the visit, because the callback may erase or move the current operation. The
    // callback must leave this next operation in place, as the walk continues from it.
    Operation *next = op->getNextNode();
    if (walkOperations(op, fn, order).wasInterrupted()) return WalkResult::interrupt();
    op = next;
  }
  return WalkResult::advance();
}

namespace {

// The copy of `op` and what it holds, with operands mapped as far as the
// mapping is known so far (a use before the definition, in a region
// without order, is mapped afterwards).
Operation *cloneWithoutFixup(Operation *op, IRMapping &mapper) {
  vorn::SmallVector<Value, 8> operands;
  // A value the mapping does not know stays as it is. That is right for values from outside the
  // cloned operation and provisional for those defined later inside it.
  for (Value operand : op->getOperands()) operands.push_back(mapper.lookupOrDefault(operand));
  vorn::SmallVector<Type, 4> resultTypes;
  for (Value result : op->getResults()) resultTypes.push_back(result.getType());
  Operation *copy = Operation::create(op->getLoc(), op->getName(), resultTypes, operands,
                                      NamedAttrList(op->getDiscardableAttrDictionary()), op->getPropertiesStorage(),
                                      op->getNumRegions());
  // Needed for unregistered operations, whose properties create() leaves as a null Attribute
  // whatever record it is given.
  copy->copyProperties(op->getPropertiesStorage());
  // Recorded before the regions are cloned, so that nested operations using these results pick up
  // the copies.
  for (unsigned i = 0; i < op->getNumResults(); ++i) mapper.map(op->getResult(i), copy->getResult(i));
  for (unsigned r = 0; r < op->getNumRegions(); ++r) {
    Region &from = op->getRegion(r);
    Region &to = copy->getRegion(r);
    // Every block and argument first, so that operations can refer to any.
    for (const auto &block : from) {
      Block &added = to.emplaceBlock();
      mapper.map(block.get(), &added);
      for (unsigned a = 0; a < block->getNumArguments(); ++a) {
        BlockArgument argument = block->getArgument(a);
        mapper.map(argument, added.addArgument(argument.getType(), argument.getLoc()));
      }
    }
    for (const auto &block : from) {
      // Found for each block, as the loop above mapped them all before the first operation was
      // cloned.
      Block *added = mapper.lookupOrNull(block.get());
      for (Operation &nested : *block) added->push_back(cloneWithoutFixup(&nested, mapper));
    }
  }
  return copy;
}

} // namespace

Operation *Operation::clone(IRMapping &mapper) {
  Operation *copy = cloneWithoutFixup(this, mapper);
  // Second pass for uses that came before their definition. If X uses a result of Y and Y stands
  // later in the block, the copy of X still refers to the original Y until here, where the mapping
  // has the copy of Y. Operands already mapped normally have no entry of their own and stay
  // unchanged.
  copy->walk([&](Operation *op) {
    for (OpOperand &operand : op->getOpOperands())
      if (Value mapped = mapper.lookupOrNull(operand.get())) operand.set(mapped);
  });
  return copy;
}

// Starts with an empty mapping, so operands defined outside the operation are shared with the
// original.
Operation *Operation::clone() {
  IRMapping mapper;
  return clone(mapper);
}

// Scans forward from this operation, so the cost grows with the distance, and a negative answer
// costs the whole rest of the block. An operation is not before itself.
bool Operation::isBeforeInBlock(Operation *other) const {
  if (!block || other->block != block)
    report_fatal_error("Operation::isBeforeInBlock: the operations '" + getName().getStringRef().str() + "' and '" +
                       other->getName().getStringRef().str() + "' are not in one block");
  for (const Operation *op = next; op; op = op->next)
    if (op == other) return true;
  return false;
}

// An operation counts as its own ancestor, because the loop starts with `other` itself.
bool Operation::isAncestor(Operation *other) const {
  for (; other; other = other->getParentOp())
    if (other == this) return true;
  return false;
}

// Looks at the operands of nested operations only: the operation's own operands may come from
// outside. A nested use of the operation's own results makes the answer false, since those results
// are defined in the region around it.
bool Operation::usesOnlyValuesDefinedWithin() {
  auto definedWithin = [this](Value value) {
    if (!value) return false;
    // Climbs from the region that defines the value through the enclosing operations. Meeting this
    // operation proves the value is inside; running out of parents proves it is not.
    for (Region *region = value.getParentRegion(); region;) {
      Operation *parent = region->getParentOp();
      if (parent == this) return true;
      region = parent ? parent->getParentRegion() : nullptr;
    }
    return false;
  };
  // Iterative, so that deeply nested IR cannot exhaust the stack.
  std::vector<Operation *> worklist;
  for (Region &region : getRegions())
    for (const auto &block : region)
      for (Operation &nested : *block) worklist.push_back(&nested);
  while (!worklist.empty()) {
    Operation *op = worklist.back();
    worklist.pop_back();
    for (Value operand : op->getOperands())
      if (!definedWithin(operand)) return false;
    for (Region &region : op->getRegions())
      for (const auto &block : region)
        for (Operation &nested : *block) worklist.push_back(&nested);
  }
  return true;
}

// Reports the first offending value only: `note` does nothing once the description is filled. An
// empty string means none was found.
std::string Operation::describeUnwritableValue() {
  std::string description;
  auto note = [&](const char *kind, vorn::StringRef name, Attribute value) {
    if (description.empty() && value && !value.isWritable())
      description = std::string(kind) + " '" + name.str() + "' of '" + getName().getStringRef().str() + "' holds " +
                    value.getUnwritableReason();
  };
  std::optional<RegisteredOperationName> info = getRegisteredInfo();
  auto noteProperty = [&](vorn::StringRef name, Attribute value) { note("property", name, value); };
  // Visiting properties one by one allows a message that names the property. If the operation is
  // unregistered or its model cannot list them, the attribute form is searched instead, by entry
  // when it is a dictionary and otherwise as a whole.
  if (!(info && info->getModel()->forEachProperty(this, noteProperty))) {
    Attribute properties = getPropertiesAsAttribute();
    if (auto dict = vorn::dyn_cast_or_null<DictionaryAttr>(properties))
      for (const NamedAttribute &entry : dict) note("property", entry.getName().getValue(), entry.getValue());
    else if (properties && !properties.isWritable())
      description =
          "the properties of '" + getName().getStringRef().str() + "' hold " + properties.getUnwritableReason();
  }
  if (DictionaryAttr attributes = getDiscardableAttrDictionary())
    for (const NamedAttribute &entry : attributes) note("attribute", entry.getName().getValue(), entry.getValue());
  return description;
}

} // namespace omta
