// SPDX-License-Identifier: Apache-2.0
// The shared operation algorithms, written once against an operation's fact
// table: property conversions, inherent attributes, hash, bytecode,
// invariants, adaptor verification, operand groups and effects.
#include "tazu/OpBase.h"

#include <algorithm>

namespace omta::tazu {

namespace detail {
namespace {

// The diagnostic of a caller's callback; a caller without one gets failures
// without text.
InFlightDiagnostic report(EmitErrorFn emitError) { return emitError ? emitError() : InFlightDiagnostic(); }

// A field's accessor takes a mutable record, so the functions that hold a const one go through
// this wrapper. They must not assign to the result.
Attribute &slot(const FieldInfo &field, const void *record) {
  // The record is only read through this reference where it is const.
  return field.slot(const_cast<void *>(record));
}

// A linear scan by exact name. The pointer leads into the table; null says that the operation has
// no such field, which is not the same as a field that is unset.
const FieldInfo *findField(vorn::ArrayRef<FieldInfo> fields, vorn::StringRef name) {
  for (const FieldInfo &field : fields)
    if (field.name == name) return &field;
  return nullptr;
}

// Shared by both conversions below, so that the lenient and the strict one word a value of the
// wrong kind alike.
LogicalResult invalidAttribute(EmitErrorFn emitError, const FieldInfo &field, Attribute attr) {
  return report(emitError) << "Invalid attribute `" << field.name << "` in property conversion: " << attr;
}

} // namespace

// The lenient conversion: a key missing from the dictionary leaves its field as it was, and a key
// that names no field is ignored. Fields are stored one at a time, so when a later entry has the
// wrong kind the earlier ones have already been written and the record is left partly updated.
LogicalResult setPropertiesFromAttr(const OpTable &table, void *record, Attribute attr, EmitErrorFn emitError) {
  auto dict = vorn::dyn_cast<DictionaryAttr>(attr);
  if (!dict) return report(emitError) << "expected DictionaryAttr to set properties";
  for (const FieldInfo &field : table.fields) {
    Attribute entry = dict.get(field.name);
    if (!entry) continue;
    if (!field.isKind(entry)) return invalidAttribute(emitError, field, entry);
    field.slot(record) = entry;
  }
  return success();
}

// The strict conversion, for dictionaries that come from parsing: a required key must be there and
// an unknown key is an error. It walks the declared list, so of several bad entries the first in
// that order is reported.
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
  // Unknown keys are looked for last. A misspelt required key is therefore reported as the missing
  // key, not as the unknown one.
  for (const NamedAttribute &entry : dict)
    if (!findField(table.fields, entry.getNameStr()))
      return report(emitError) << "unknown key '" << entry.getNameStr() << "' when parsing properties dictionary";
  return success();
}

// With no field set the result is a null attribute, not an empty dictionary, so callers have to be
// ready for null.
Attribute getPropertiesAsAttr(const OpTable &table, OMTAContext *context, const void *record) {
  vorn::SmallVector<NamedAttribute, 8> entries;
  for (const FieldInfo &field : table.fields)
    if (Attribute value = slot(field, record)) entries.emplace_back(StringAttr::get(context, field.name), value);
  if (entries.empty()) return Attribute();
  // Field order is name order, so the entries are already sorted.
  return DictionaryAttr::getWithSorted(context, entries);
}

// Unset fields are skipped, so the callback never receives a null attribute.
void forEachProperty(const OpTable &table, const void *record, OperationModel::PropertyFn fn) {
  for (const FieldInfo &field : table.fields)
    if (Attribute value = slot(field, record)) fn(field.name, value);
}

// Unset fields take part as null attributes, and each value is folded into the running hash in
// table order. The same attribute held by a different field therefore generally gives a different
// hash.
uint64_t hashProperties(const OpTable &table, const void *record) {
  uint64_t hash = vorn::hash_combine(table.fields.size());
  for (const FieldInfo &field : table.fields) hash = vorn::hash_combine(hash, slot(field, record));
  return hash;
}

// There are two kinds of absence: nullopt means the operation has no field of this name, a null
// attribute inside the optional means the field exists but is unset.
std::optional<Attribute> getInherentAttr(const OpTable &table, const void *record, vorn::StringRef name) {
  if (const FieldInfo *field = findField(table.fields, name)) return slot(*field, record);
  return std::nullopt;
}

// A name that matches no field is ignored without a report; getInherentAttr tells a caller whether
// the name is known.
void setInherentAttr(const OpTable &table, void *record, vorn::StringRef name, Attribute value) {
  // A value of another kind clears the field rather than breaking its type.
  if (const FieldInfo *field = findField(table.fields, name))
    field->slot(record) = field->isKind(value) ? value : Attribute();
}

// No context is passed in, so the one for the name is taken from the value. That is possible
// because unset fields are skipped first.
void populateInherentAttrs(const OpTable &table, const void *record, NamedAttrList &attrs) {
  for (const FieldInfo &field : table.fields)
    if (Attribute value = slot(field, record)) attrs.append(StringAttr::get(value.getContext(), field.name), value);
}

// Checks just the attributes present in the list. A missing required one passes here;
// verifyInvariants and verifyAdaptor report it.
LogicalResult verifyInherentAttrs(const OpTable &table, const NamedAttrList &attrs, EmitErrorFn emitError) {
  for (const FieldInfo &field : table.fields)
    if (Attribute value = attrs.get(field.name))
      if (failed(field.constraint->verify(value, field.name, emitError))) return failure();
  return success();
}

// Touches only fields that have a default and are still unset, so a value given explicitly is
// kept.
void populateDefaultProperties(const OpTable &table, OMTAContext *context, void *record) {
  for (const FieldInfo &field : table.fields) {
    if (!field.makeDefault || field.slot(record)) continue;
    Attribute value = field.makeDefault(context);
    // A default of the wrong kind is dropped and the field stays unset, which keeps the rule that
    // a stored value is of its field's kind.
    if (field.isKind(value)) field.slot(record) = value;
  }
}

// Neither names nor a field count are read here: values are matched to fields by position alone.
// Reading and writing must therefore walk the same list in the same order, and reordering the
// table changes the encoding.
LogicalResult readProperties(const OpTable &table, DialectBytecodeReader &reader, void *record) {
  for (const FieldInfo &field : table.fields)
    if (failed(field.read(reader, field.slot(record)))) return failure();
  return success();
}

void writeProperties(const OpTable &table, DialectBytecodeWriter &writer, const void *record) {
  for (const FieldInfo &field : table.fields) {
    // The field's read function has to consume the same form that is chosen here, or the fields
    // after it would be read from the wrong position.
    if (field.required) writer.writeAttribute(slot(field, record));
    else writer.writeOptionalAttribute(slot(field, record));
  }
}

// Returns the start and length of a group. With two plain groups and an optional third, 3 operands
// give {2, 1} for group 2, and 2 operands give {2, 0}. A single operand gives group 1 the empty
// {1, 0}.
std::pair<unsigned, unsigned> getOperandGroup(const OpTable &table, unsigned group, unsigned numOperands) {
  // Groups before the optional one hold one operand each, at their own index;
  // the optional group (the last) holds the rest. Counts that do not fit the
  // groups (unverified IR) give clipped, possibly empty groups.
  if (group >= table.operands.size()) return {numOperands, 0};
  // Clipping the start keeps the unsigned subtraction below from wrapping when there are fewer
  // operands than groups.
  unsigned start = std::min(group, numOperands);
  if (table.operands[group].optional) return {start, numOperands - start};
  return {start, numOperands > group ? 1u : 0u};
}

// Checks required attributes first, then attribute constraints, operands and results, and stops at
// the first failure.
LogicalResult verifyInvariants(const OpTable &table, Operation *op, const void *record) {
  for (const FieldInfo &field : table.fields)
    if (field.required && !slot(field, record)) return op->emitOpError("requires attribute '") << field.name << "'";

  auto emitOpError = [op] { return op->emitOpError(); };
  for (const FieldInfo &field : table.declared) {
    Attribute value = slot(field, record);
    // The null test must come first, as an unset optional field has no context to ask for. Such a
    // field is still handed to its constraint below, which has to accept null.
    if (value && value.getContext() != op->getContext())
      return op->emitOpError() << "property '" << field.name << "' belongs to another context";
    if (failed(field.constraint->verify(value, field.name, emitOpError))) return failure();
  }

  for (unsigned group = 0; group < table.operands.size(); ++group) {
    auto [start, length] = getOperandGroup(table, group, op->getNumOperands());
    const OperandGroupInfo &info = table.operands[group];
    // Surplus operands all fall into the optional last group, so they are noticed here: with two
    // plain groups before it, 4 operands give start 2 and length 2.
    if (info.optional && length > 1)
      return op->emitOpError("operand group starting at #")
             << start << " requires 0 or 1 element, but found " << length;
    for (unsigned i = start; i < start + length; ++i) {
      Value value = op->getOperand(i);
      // The type can only be asked of a value that exists, so null is reported before the
      // constraint runs.
      if (!value) return op->emitOpError() << "operand #" << i << " is null";
      if (failed(info.constraint->verify(op, value.getType(), "operand", i))) return failure();
    }
  }

  // The smaller count bounds the loop, so neither the table nor the operation is indexed past its
  // end when the two disagree.
  unsigned numResults = std::min<unsigned>(static_cast<unsigned>(table.results.size()), op->getNumResults());
  for (unsigned i = 0; i < numResults; ++i)
    if (failed(table.results[i]->verify(op, op->getResult(i).getType(), "result", i))) return failure();
  return success();
}

// Checks a property record for which no operation need exist yet. It therefore reports at a
// location and writes the operation's name into the message itself, and it looks at neither
// operands nor results.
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
    // The table may name an operand that this operation does not have, such as an optional one
    // that was left out; it then has no effect to report.
    if (effect.operand >= op->getNumOperands()) continue;
    // The two effect classes are different types, so both arms are cast to their base to give the
    // conditional one type.
    MemoryEffects::Effect *kind = effect.write ? static_cast<MemoryEffects::Effect *>(MemoryEffects::Write::get())
                                               : static_cast<MemoryEffects::Effect *>(MemoryEffects::Read::get());
    effects.emplace_back(kind, op->getOperand(effect.operand), /*stage=*/0, /*effectOnFullRegion=*/false,
                         SideEffects::DefaultResource::get());
  }
}

// This function returns nothing, so it cannot pass a failure on: a value of the wrong kind is
// reported at the state's location and then ends the program. It uses the lenient conversion, so
// attributes that name no field are ignored.
void convertBuilderAttributes(const OpTable &table, void *record, const OperationState &state,
                              vorn::ArrayRef<NamedAttribute> attributes) {
  DictionaryAttr dict = DictionaryAttr::get(state.getContext(), attributes);
  if (failed(setPropertiesFromAttr(table, record, dict, [&] { return emitError(state.location); })))
    report_fatal_error("Property conversion failed.");
}

} // namespace detail
} // namespace omta::tazu
