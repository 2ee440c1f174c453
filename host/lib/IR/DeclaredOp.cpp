// SPDX-License-Identifier: Apache-2.0
// The shared operation algorithms, written once against an operation's fact
// table: property conversions, inherent attributes, hash, bytecode,
// invariants, adaptor verification, operand groups and effects.
#include "omta/IR/DeclaredOp.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace omta {

namespace detail {
namespace {

// The diagnostic of a caller's callback; a caller without one gets failures
// without text.
InFlightDiagnostic report(EmitErrorFn emitError) { return emitError ? emitError() : InFlightDiagnostic(); }

// Both const and mutable callers go through this one accessor, so a caller that was given a const
// record must not assign through the returned reference.
Attribute &slot(const FieldInfo &field, const void *record) {
  // The record is only read through this reference where it is const.
  return field.slot(const_cast<void *>(record));
}

// Scans for an exact name match and returns null for a name the table does not have; callers use
// that null to tell an unknown name from a field that is merely unset.
const FieldInfo *findField(vorn::ArrayRef<FieldInfo> fields, vorn::StringRef name) {
  for (const FieldInfo &field : fields)
    if (field.name == name) return &field;
  return nullptr;
}

LogicalResult invalidAttribute(EmitErrorFn emitError, const FieldInfo &field, Attribute attr) {
  return report(emitError) << "Invalid attribute `" << field.name << "` in property conversion: " << attr;
}

} // namespace

// Merges a dictionary into the record: a field without an entry keeps its present value, and keys
// that name no field are ignored. Fields are stored one by one, so after a failure the ones before
// the offending entry have already changed.
LogicalResult setPropertiesFromAttr(const OpTable &table, void *record, Attribute attr, EmitErrorFn emitError) {
  auto dict = vorn::dyn_cast<DictionaryAttr>(attr);
  if (!dict) return report(emitError) << "expected DictionaryAttr to set properties";
  for (const FieldInfo &field : table.fields) {
    Attribute entry = dict.get(field.name);
    if (!entry) continue;
    // The kind must be checked before the store, because the slot is a plain Attribute reference
    // and would accept a value of another kind.
    if (!field.isKind(entry)) return invalidAttribute(emitError, field, entry);
    field.slot(record) = entry;
  }
  return success();
}

// Stricter than setPropertiesFromAttr: it walks only the declared fields, insists on the required
// ones and rejects unknown keys.
LogicalResult setPropertiesFromParsedAttr(const OpTable &table, void *record, Attribute attr, EmitErrorFn emitError) {
  auto dict = vorn::dyn_cast<DictionaryAttr>(attr);
  if (!dict) return report(emitError) << "expected DictionaryAttr to set properties";
  for (const FieldInfo &field : table.declared) {
    Attribute entry = dict.get(field.name);
    if (!entry) {
      if (field.required)
        return report(emitError) << "expected key entry for " << field.name << " in DictionaryAttr to set Properties.";
      continue;
    }
    if (!field.isKind(entry)) return invalidAttribute(emitError, field, entry);
    field.slot(record) = entry;
  }
  // Keys are looked up among all fields, not just the declared ones, so a key outside `declared`
  // can pass here without having been stored above. This runs last, so an unknown key fails with
  // the record already filled.
  for (const NamedAttribute &entry : dict)
    if (!findField(table.fields, entry.getNameStr()))
      return report(emitError) << "unknown key '" << entry.getNameStr() << "' when parsing properties dictionary";
  return success();
}

Attribute getPropertiesAsAttr(const OpTable &table, OMTAContext *context, const void *record) {
  vorn::SmallVector<NamedAttribute, 8> entries;
  for (const FieldInfo &field : table.fields)
    if (Attribute value = slot(field, record)) entries.emplace_back(StringAttr::get(context, field.name), value);
  // A record with nothing set gives a null attribute, not an empty dictionary, so callers have to
  // allow for null.
  if (entries.empty()) return Attribute();
  // Field order is name order, so the entries are already sorted.
  return DictionaryAttr::getWithSorted(context, entries);
}

void forEachProperty(const OpTable &table, const void *record, OperationModel::PropertyFn fn) {
  for (const FieldInfo &field : table.fields)
    if (Attribute value = slot(field, record)) fn(field.name, value);
}

// Starts from the field count and folds in every slot in table order, unset ones included. The
// position therefore counts: (a, null) and (null, a) feed different sequences into the hash.
uint64_t hashProperties(const OpTable &table, const void *record) {
  uint64_t hash = vorn::hash_combine(table.fields.size());
  for (const FieldInfo &field : table.fields) hash = vorn::hash_combine(hash, slot(field, record));
  return hash;
}

// The result has three cases: nullopt when the table has no such field, a null attribute when the
// field exists but is unset, and otherwise the stored value.
std::optional<Attribute> getInherentAttr(const OpTable &table, const void *record, vorn::StringRef name) {
  if (const FieldInfo *field = findField(table.fields, name)) return slot(*field, record);
  return std::nullopt;
}

// A name that is not in the table is ignored without notice. A null value leaves the field unset
// whatever isKind says about null, since both branches then store a null attribute.
void setInherentAttr(const OpTable &table, void *record, vorn::StringRef name, Attribute value) {
  // A value of another kind clears the field rather than breaking its type.
  if (const FieldInfo *field = findField(table.fields, name))
    field->slot(record) = field->isKind(value) ? value : Attribute();
}

void populateInherentAttrs(const OpTable &table, const void *record, NamedAttrList &attrs) {
  for (const FieldInfo &field : table.fields)
    if (Attribute value = slot(field, record)) attrs.append(StringAttr::get(value.getContext(), field.name), value);
}

// Checks values that are still in an attribute list rather than in a record. Absent entries pass,
// even for required fields; verifyInvariants and verifyAdaptor test for presence.
LogicalResult verifyInherentAttrs(const OpTable &table, const NamedAttrList &attrs, EmitErrorFn emitError) {
  for (const FieldInfo &field : table.fields)
    if (Attribute value = attrs.get(field.name))
      if (failed(field.constraint->verify(value, field.name, emitError))) return failure();
  return success();
}

void populateDefaultProperties(const OpTable &table, OMTAContext *context, void *record) {
  for (const FieldInfo &field : table.fields) {
    // A value that is already set wins over the default, so this can run after explicit properties
    // were stored, and running it again does not overwrite them.
    if (!field.makeDefault || field.slot(record)) continue;
    Attribute value = field.makeDefault(context);
    // A default of the wrong kind is dropped and the field stays unset, which keeps the rule that
    // a slot holds only its field's kind.
    if (field.isKind(value)) field.slot(record) = value;
  }
}

// Must consume fields in the order writeProperties emits them, since no field names are handed to
// the writer. A failure midway leaves the earlier fields filled in.
LogicalResult readProperties(const OpTable &table, DialectBytecodeReader &reader, void *record) {
  for (const FieldInfo &field : table.fields)
    if (failed(field.read(reader, field.slot(record)))) return failure();
  return success();
}

void writeProperties(const OpTable &table, DialectBytecodeWriter &writer, const void *record) {
  for (const FieldInfo &field : table.fields) {
    // The required flag selects the encoding, so each field's read function has to agree with it;
    // changing the flag changes what is written.
    if (field.required) writer.writeAttribute(slot(field, record));
    else writer.writeOptionalAttribute(slot(field, record));
  }
}

namespace {

// The sizes stored in a segments field, when it holds one per group.
std::optional<std::vector<int64_t>> segmentSizes(const OpTable &table, int field, const void *record, size_t groups) {
  // A negative index means that the table has no segments field for these groups.
  if (field < 0) return std::nullopt;
  auto sizes = vorn::dyn_cast_or_null<IntegerListAttr>(slot(table.fields[field], record));
  // A list of the wrong length counts as no list: groupBounds then works the sizes out from the
  // count, while verifySegments reports it.
  if (!sizes || sizes.size() != groups) return std::nullopt;
  return sizes.getValues();
}

// The start and length of group `group` of `groups` out of `count` values.
// Without stored sizes, every group holds one value but the one of variable
// size (at most one), which holds what the others leave. Counts that do not
// fit the groups (unverified IR) give clipped, possibly empty groups.
template <typename Info> std::pair<unsigned, unsigned> groupBounds(vorn::ArrayRef<Info> groups, unsigned group,
                                                                   unsigned count,
                                                                   const std::optional<std::vector<int64_t>> &sizes) {
  if (group >= groups.size()) return {count, 0};
  // Stored sizes place a group after the sum of those before it, with negative sizes taken as
  // zero. Sizes {1, 2, 1} with 4 values put group 2 at {3, 1}; with only 2 values the start is
  // clipped to 2 and the length to 0.
  if (sizes) {
    uint64_t start = 0;
    for (unsigned i = 0; i < group; ++i) start += static_cast<uint64_t>(std::max<int64_t>((*sizes)[i], 0));
    start = std::min<uint64_t>(start, count);
    uint64_t length = std::min<uint64_t>(static_cast<uint64_t>(std::max<int64_t>((*sizes)[group], 0)), count - start);
    return {static_cast<unsigned>(start), static_cast<unsigned>(length)};
  }
  // If no group has variable size, this stays at the number of groups, so every group takes the
  // fixed-position branch below.
  unsigned variable = static_cast<unsigned>(groups.size());
  for (unsigned i = 0; i < groups.size(); ++i)
    if (groups[i].size != GroupSize::One) {
      variable = i;
      break;
    }
  if (group < variable) return {std::min(group, count), count > group ? 1u : 0u};
  // Take groups One, variable, One and 5 values: `after` is 1, the middle group starts at 1 with 4
  // values remaining and keeps 3 of them, giving {1, 3}, and the last group gets {4, 1}.
  unsigned after = static_cast<unsigned>(groups.size()) - 1 - variable;
  if (group == variable) {
    unsigned start = std::min(group, count);
    unsigned rest = count - start;
    return {start, rest > after ? rest - after : 0u};
  }
  // A group after the variable one counts from the end.
  unsigned fromEnd = static_cast<unsigned>(groups.size()) - group;
  // The fixed groups in front have first claim on the values. With the same three groups and 1
  // value, 1 < 1 + 1 holds, so the last group is empty instead of sharing value 0 with the first.
  if (count < fromEnd + variable) return {count, 0};
  return {count - fromEnd, 1};
}

} // namespace

// Takes the count and the record separately, so no Operation is needed to ask for the bounds.
std::pair<unsigned, unsigned> getOperandGroup(const OpTable &table, unsigned group, unsigned numOperands,
                                              const void *record) {
  return groupBounds(table.operands, group, numOperands,
                     segmentSizes(table, table.operandSegments, record, table.operands.size()));
}

std::pair<unsigned, unsigned> getResultGroup(const OpTable &table, unsigned group, Operation *op) {
  const void *record = op->getPropertiesStorage().get();
  return groupBounds(table.results, group, op->getNumResults(),
                     segmentSizes(table, table.resultSegments, record, table.results.size()));
}

// Unlike segmentSizes, this does not accept a negative index: the table must have the segments
// field.
void storeSegments(const OpTable &table, int field, void *record, OMTAContext *context, vorn::ArrayRef<int64_t> sizes) {
  table.fields[field].slot(record) = IntegerListAttr::get(context, sizes);
}

namespace {
// Stored group sizes hold one size per group, none negative, adding up to the
// operation's count.
LogicalResult verifySegments(const OpTable &table, int field, Operation *op, const void *record, unsigned count,
                             vorn::StringRef role) {
  if (field < 0) return success();
  // The role is not only message text; it also selects the group table, so callers must pass
  // exactly "operand" for operands.
  size_t groups = role == "operand" ? table.operands.size() : table.results.size();
  auto sizes = segmentSizes(table, field, record, groups);
  int64_t total = 0;
  bool valid = sizes.has_value();
  if (sizes)
    for (int64_t size : *sizes) {
      // The sign is checked apart from the total because a negative size can hide in a matching
      // sum: {3, -1} adds up to 2.
      valid &= size >= 0;
      total += size;
    }
  if (!valid || total != int64_t(count))
    return op->emitOpError() << "'" << table.fields[field].name << "' must hold the sizes of the " << groups << " "
                             << role << " groups, adding up to " << count;
  return success();
}
} // namespace

// The order matters: required attributes and constraints come first, then the segment sizes, and
// only then the groups, whose bounds are computed from those sizes.
LogicalResult verifyInvariants(const OpTable &table, Operation *op, const void *record) {
  for (const FieldInfo &field : table.fields)
    if (field.required && !slot(field, record)) return op->emitOpError("requires attribute '") << field.name << "'";

  auto emitOpError = [op] { return op->emitOpError(); };
  for (const FieldInfo &field : table.declared) {
    Attribute value = slot(field, record);
    if (value && value.getContext() != op->getContext())
      return op->emitOpError() << "property '" << field.name << "' belongs to another context";
    // An unset optional field reaches its constraint as a null attribute, so constraints have to
    // cope with null.
    if (failed(field.constraint->verify(value, field.name, emitOpError))) return failure();
  }

  if (failed(verifySegments(table, table.operandSegments, op, record, op->getNumOperands(), "operand")) ||
      failed(verifySegments(table, table.resultSegments, op, record, op->getNumResults(), "result")))
    return failure();

  for (unsigned group = 0; group < table.operands.size(); ++group) {
    auto [start, length] = getOperandGroup(table, group, op->getNumOperands(), record);
    const OperandGroupInfo &info = table.operands[group];
    // Without stored sizes an Optional group takes whatever the others leave. Groups One, Optional
    // with 3 operands give the second group start 1 and length 2, which is rejected here.
    if (info.size == GroupSize::Optional && length > 1)
      return op->emitOpError("operand group starting at #")
             << start << " requires 0 or 1 element, but found " << length;
    for (unsigned i = start; i < start + length; ++i) {
      Value value = op->getOperand(i);
      // Has to come before the type constraint, which calls getType on the value.
      if (!value) return op->emitOpError() << "operand #" << i << " is null";
      if (failed(info.constraint->verify(op, value.getType(), "operand", i))) return failure();
    }
  }

  for (unsigned group = 0; group < table.results.size(); ++group) {
    auto [start, length] = getResultGroup(table, group, op);
    const ResultGroupInfo &info = table.results[group];
    for (unsigned i = start; i < start + length; ++i) {
      Type type = op->getResult(i).getType();
      if (failed(info.constraint->verify(op, type, "result", i))) return failure();
      if (info.sameTypeAs < 0) continue;
      auto [operand, count] = getOperandGroup(table, info.sameTypeAs, op->getNumOperands(), record);
      // The types are compared only when the named group holds exactly one operand; an empty or
      // longer group gives no single type to match. The operand was found non-null in the loop
      // above.
      if (count == 1 && op->getOperand(operand).getType() != type)
        return op->emitOpError("result #")
               << i << " must have the type of operand `" << table.operands[info.sameTypeAs].name << "` ("
               << op->getOperand(operand).getType() << "), but got " << type;
    }
  }

  // Taking the smaller count keeps both the table index and the region index in range.
  unsigned numRegions = std::min<unsigned>(static_cast<unsigned>(table.regions.size()), op->getNumRegions());
  for (unsigned i = 0; i < numRegions; ++i) {
    const RegionInfo &info = table.regions[i];
    Region &region = op->getRegion(i);
    size_t blocks = region.getNumBlocks();
    if (blocks > 1 || (blocks == 0 && !info.optional))
      return op->emitOpError("region #") << i << " ('" << info.name << "') must have "
                                         << (info.optional ? "at most one block" : "one block") << ", but has "
                                         << blocks;
    if (blocks == 0 || info.ends != Terminator::Required) continue;
    Block &block = region.front();
    // The empty test must come first, because an empty block has no last operation to ask.
    if (block.empty() || !block.back()->getName().hasTrait<OpTrait::IsTerminator>())
      return op->emitOpError("region #") << i << " ('" << info.name << "') must end in a terminator";
  }
  return success();
}

// Checks the attributes alone, before there is an Operation: the location and name come from the
// caller, and the op prefix is put together here.
LogicalResult verifyAdaptor(const OpTable &table, vorn::StringRef opName, Location loc, const void *record) {
  for (const FieldInfo &field : table.fields)
    if (field.required && !slot(field, record))
      return emitError(loc, "'" + vorn::Twine(opName) + "' op requires attribute '" + field.name + "'");
  auto emitWithPrefix = [&] { return emitError(loc) << "'" << opName << "' op "; };
  for (const FieldInfo &field : table.declared)
    if (failed(field.constraint->verify(slot(field, record), field.name, emitWithPrefix))) return failure();
  return success();
}

void getEffects(const OpTable &table, Operation *op, vorn::SmallVector<EffectInstance, 4> &effects) {
  for (const EffectInfo &effect : table.effects) {
    // The effect names a position in the flat operand list, not a group, so an operation with
    // fewer operands simply lacks that effect.
    if (effect.operand >= op->getNumOperands()) continue;
    MemoryEffects::Effect *kind = effect.write ? static_cast<MemoryEffects::Effect *>(MemoryEffects::Write::get())
                                               : static_cast<MemoryEffects::Effect *>(MemoryEffects::Read::get());
    effects.emplace_back(kind, op->getOperand(effect.operand), /*stage=*/0, /*effectOnFullRegion=*/false,
                         SideEffects::DefaultResource::get());
  }
}

// The builder path returns nothing to its caller, so attributes of the wrong kind end the program
// here rather than leave a half-filled record in use.
void convertBuilderAttributes(const OpTable &table, void *record, const OperationState &state,
                              vorn::ArrayRef<NamedAttribute> attributes) {
  DictionaryAttr dict = DictionaryAttr::get(state.getContext(), attributes);
  if (failed(setPropertiesFromAttr(table, record, dict, [&] { return emitError(state.location); })))
    report_fatal_error("Property conversion failed.");
}

} // namespace detail
} // namespace omta
