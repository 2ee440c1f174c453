// SPDX-License-Identifier: Apache-2.0
// The bytecode writer. One pass over the IR writes the operation records into
// a buffer and interns every string, dialect, operation name, type and
// attribute it meets; the tables are then emitted ahead of that buffer, so the
// reader finds each table complete before the first record that uses it.

#include <algorithm>
#include <bit>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "Encoding.h"
#include "omta/Bytecode/Bytecode.h"
#include "omta/Bytecode/BytecodeOpInterface.h"
#include "omta/IR/Location.h"
#include "omta/Parser/Parser.h"

namespace omta {

uint64_t getBytecodeFormatVersion() { return bytecode::kVersion; }

DialectBytecodeWriter::~DialectBytecodeWriter() = default;

bool isBytecode(vorn::StringRef buffer) { return buffer.starts_with(bytecode::kMagic); }

namespace {
using namespace bytecode;

// Strings by content. Views must outlive the writer: they point into the
// context's arena (names, string attributes) or into `owned`.
class StringTable {
public:
  uint64_t get(vorn::StringRef text) {
    auto [it, inserted] = indices.try_emplace(std::string_view(text), strings.size());
    if (inserted) strings.push_back(text);
    return it->second;
  }
  // For text the writer made itself (the printed form of an attribute or type).
  uint64_t getOwned(std::string text) {
    if (auto it = indices.find(std::string_view(text)); it != indices.end()) return it->second;
    owned.push_back(std::move(text)); // a deque: earlier strings never move
    return get(owned.back());
  }
  void emit(std::string &out) const {
    appendVarInt(out, strings.size());
    for (vorn::StringRef s : strings) appendVarInt(out, s.size());
    for (vorn::StringRef s : strings) out.append(s.data(), s.size());
  }

private:
  vorn::DenseMap<std::string_view, uint64_t> indices;
  std::vector<vorn::StringRef> strings;
  std::deque<std::string> owned;
};

// A table of uniqued handles (types or attributes). An entry refers only to
// entries before it, so adding a handle first adds what it is built from;
// the walk is iterative because IR built through the API may nest deeply.
// Each entry keeps its depth as the reader counts it: one more than the
// deepest entry it refers to, in either table.
template <typename Handle> class EntryTable {
public:
  template <typename Encoder> uint64_t getOrAdd(Handle root, Encoder &encoder) {
    if (auto it = indices.find(root.getAsOpaquePointer()); it != indices.end()) return it->second;
    stack.push_back({root, false});
    while (!stack.empty()) {
      auto [handle, expanded] = stack.back();
      if (indices.contains(handle.getAsOpaquePointer())) {
        stack.pop_back();
        continue;
      }
      if (std::optional<uint64_t> same = encoder.findEquivalent(handle)) {
        indices.emplace(handle.getAsOpaquePointer(), *same);
        stack.pop_back();
        continue;
      }
      if (!expanded) {
        stack.back().second = true;
        encoder.forEachChild(handle, [&](Handle child) {
          if (!indices.contains(child.getAsOpaquePointer())) stack.push_back({child, false});
        });
        continue;
      }
      stack.pop_back();
      depths.push_back(encoder.encode(handle, entries));
      indices.emplace(handle.getAsOpaquePointer(), count++);
    }
    return indices.find(root.getAsOpaquePointer())->second;
  }
  // An entry no handle stands for; `encode` writes it and returns its depth.
  template <typename EncodeFn> uint64_t addUnkeyed(EncodeFn &&encode) {
    depths.push_back(encode(entries));
    return count++;
  }
  uint64_t size() const { return count; }
  // Only for handles already added (the children of the entry being encoded).
  uint64_t indexOf(Handle handle) const { return indices.find(handle.getAsOpaquePointer())->second; }
  unsigned depthAt(uint64_t index) const { return depths[index]; }

  void emit(std::string &out) const {
    appendVarInt(out, count);
    out += entries;
  }

private:
  vorn::DenseMap<const void *, uint64_t> indices;
  std::vector<std::pair<Handle, bool>> stack;
  std::string entries;
  std::vector<unsigned> depths;
  uint64_t count = 0;
};

class Writer;

// What an operation's own writeProperties sees: references into the tables,
// written into the operation's properties buffer.
class PropertiesWriter final : public DialectBytecodeWriter {
public:
  PropertiesWriter(Writer &writer, Operation *op, std::string &out) : writer(writer), op(op), out(out) {}
  void writeAttribute(Attribute attr) override;
  void writeOptionalAttribute(Attribute attr) override;
  void writeType(Type type) override;
  void writeVarInt(uint64_t value) override { appendVarInt(out, value); }

private:
  Writer &writer;
  Operation *op;
  std::string &out;
};

class Writer {
public:
  LogicalResult write(Operation *root, vorn::raw_ostream &os);

  // Attribute references are index + 1, with 0 for "none".
  void writeAttrRef(std::string &out, Attribute attr) { appendVarInt(out, attr ? attrIndex(attr) + 1 : 0); }
  void writeTypeRef(std::string &out, Type type) { appendVarInt(out, typeIndex(type)); }
  uint64_t attrIndex(Attribute attr) { return fitsReader(attr) ? attrs.getOrAdd(attr, *this) : 0; }
  uint64_t typeIndex(Type type) { return fitsReader(type) ? types.getOrAdd(type, *this) : 0; }

  // A fault in the IR being written (not in any input): reported once, at the
  // operation, and the whole write fails.
  void fail(Operation *op, const vorn::Twine &message) {
    if (!failed) op->emitError() << "cannot write bytecode: " << message;
    failed = true;
  }

  // The EntryTable encoders, for types and for attributes: they write the
  // entry and return its depth.
  template <typename Fn> void forEachChild(Type type, Fn &&fn);
  template <typename Fn> void forEachChild(Attribute attr, Fn &&fn);
  unsigned encode(Type type, std::string &out);
  unsigned encode(Attribute attr, std::string &out);
  // An entry already standing for the same value under another handle.
  std::optional<uint64_t> findEquivalent(Type) const { return std::nullopt; }
  std::optional<uint64_t> findEquivalent(Attribute attr) const;
  // A location, as a reference to its attribute entry.
  void writeLocRef(std::string &out, Location loc);
  template <typename Handle> std::string checkedText(Handle value);

private:
  // The reader refuses entries nested deeper than kMaxBytecodeNestingDepth.
  // A value's own depth is at most one less than the reader's count (an i1
  // reads as an integer of a type), so one far deeper fails here without a
  // walk; near the limit the exact count of the tables decides.
  template <typename Handle> bool fitsReader(Handle value) {
    if (value.getNestingDepth() <= kMaxBytecodeNestingDepth) return true;
    failTooDeep();
    return false;
  }
  unsigned checkedDepth(unsigned depth) {
    if (depth > kMaxBytecodeNestingDepth) failTooDeep();
    return depth;
  }
  void failTooDeep() {
    fail(holder, "attributes and types are nested more than " + std::to_string(kMaxBytecodeNestingDepth) + " deep");
  }

  void numberValues(Operation *op, unsigned depth);
  void writeOp(std::string &out, Operation *op);
  void writeRegion(std::string &out, Region &region);
  void addDialect(vorn::StringRef name) {
    if (!name.empty() && dialectIndices.try_emplace(std::string_view(name), dialects.size()).second)
      dialects.push_back(strings.get(name));
  }
  uint64_t opNameIndex(OperationName name);

  StringTable strings;
  vorn::DenseMap<std::string_view, uint64_t> dialectIndices;
  std::vector<uint64_t> dialects; // string indices
  vorn::DenseMap<const void *, uint64_t> opNameIndices;
  std::vector<uint64_t> opNames; // string indices
  EntryTable<Type> types;
  EntryTable<Attribute> attrs;
  // The entries of file locations by what they say: the locations of parsed
  // text are not attributes, and each shares the entry of the FileLineColLoc
  // of its place, written exactly as that attribute would be.
  vorn::DenseMap<FilePosition, uint64_t> fileLocIndices;
  LocationCursor locationCursor; // operations are written in text order
  unsigned encodeFileLoc(const FilePosition &position, std::string &out);
  vorn::DenseMap<const void *, uint64_t> valueIds;
  std::string propertiesScratch;
  // The operation whose types and attributes are being added, for errors.
  Operation *holder = nullptr;
  bool failed = false;
};

void PropertiesWriter::writeAttribute(Attribute attr) {
  if (!attr)
    writer.fail(op, "the properties of '" + op->getName().getStringRef().str() +
                        "' write a null attribute as a required one");
  writer.writeAttrRef(out, attr);
}
void PropertiesWriter::writeOptionalAttribute(Attribute attr) { writer.writeAttrRef(out, attr); }
void PropertiesWriter::writeType(Type type) {
  if (!type) {
    writer.fail(op, "the properties of '" + op->getName().getStringRef().str() + "' write a null type");
    appendVarInt(out, 0);
    return;
  }
  writer.writeTypeRef(out, type);
}

//===-- Types and attributes ------------------------------------------------===//

// The text of a dialect type or attribute, which the reader parses: within
// the parser's limit, or the write fails.
template <typename Handle> std::string Writer::checkedText(Handle value) {
  if (value.getNestingDepth() <= kMaxParserNestingDepth) return value.str();
  fail(holder, "the text of a dialect " + std::string(std::is_same_v<Handle, Type> ? "type" : "attribute") +
                   " nests more than " + std::to_string(kMaxParserNestingDepth) + " levels");
  return std::string();
}

template <typename Fn> void Writer::forEachChild(Type type, Fn &&fn) {
  if (auto vector = vorn::dyn_cast<VectorType>(type)) {
    fn(vector.getElementType());
  } else if (auto function = vorn::dyn_cast<FunctionType>(type)) {
    for (Type t : function.getInputs()) fn(t);
    for (Type t : function.getResults()) fn(t);
  }
}

unsigned Writer::encode(Type type, std::string &out) {
  auto kind = [&](TypeKind k) { out.push_back(static_cast<char>(k)); };
  unsigned deepestRef = 0;
  auto ref = [&](Type t) {
    uint64_t index = types.indexOf(t);
    deepestRef = std::max(deepestRef, types.depthAt(index));
    appendVarInt(out, index);
  };
  if (auto integer = vorn::dyn_cast<IntegerType>(type)) {
    kind(TypeKind::Integer);
    appendVarInt(out, integer.getWidth());
    out.push_back(static_cast<char>(integer.getSignedness()));
    return 1;
  }
  if (const KeywordType *keywordType = lookupKeywordType(type)) {
    kind(keywordTypeKind(*keywordType));
    return 1;
  }
  if (auto vector = vorn::dyn_cast<VectorType>(type)) {
    kind(TypeKind::Vector);
    appendVarInt(out, vector.getRank());
    for (int64_t dim : vector.getShape()) appendVarInt(out, static_cast<uint64_t>(dim));
    vorn::ArrayRef<bool> scalable = vector.getScalableDims();
    out.push_back(static_cast<char>(scalable.empty() ? Scalable::None : Scalable::PerDim));
    for (bool flag : scalable) out.push_back(flag ? 1 : 0);
    ref(vector.getElementType());
    return checkedDepth(deepestRef + 1);
  }
  if (auto function = vorn::dyn_cast<FunctionType>(type)) {
    kind(TypeKind::Function);
    for (vorn::ArrayRef<Type> list : {function.getInputs(), function.getResults()}) {
      appendVarInt(out, list.size());
      for (Type t : list) ref(t);
    }
    return checkedDepth(deepestRef + 1);
  }
  // Any other type is kept in the form the parser reads back.
  kind(TypeKind::Textual);
  addDialect(type.getDialect().getNamespace());
  appendVarInt(out, strings.getOwned(checkedText(type)));
  return 1;
}

template <typename Fn> void Writer::forEachChild(Attribute attr, Fn &&fn) {
  if (auto array = vorn::dyn_cast<ArrayAttr>(attr)) {
    for (Attribute element : array)
      if (element) fn(element);
  } else if (auto dict = vorn::dyn_cast<DictionaryAttr>(attr)) {
    for (const NamedAttribute &entry : dict)
      if (entry.getValue()) fn(entry.getValue());
  }
}

unsigned Writer::encode(Attribute attr, std::string &out) {
  auto kind = [&](AttrKind k) { out.push_back(static_cast<char>(k)); };
  unsigned deepestRef = 0;
  auto optionalRef = [&](Attribute a) {
    if (!a) return appendVarInt(out, 0);
    uint64_t index = attrs.indexOf(a);
    deepestRef = std::max(deepestRef, attrs.depthAt(index));
    appendVarInt(out, index + 1);
  };
  auto typeRef = [&](Type t) {
    uint64_t index = typeIndex(t);
    if (!failed) deepestRef = std::max(deepestRef, types.depthAt(index));
    appendVarInt(out, index);
  };
  if (auto integer = vorn::dyn_cast<IntegerAttr>(attr)) {
    kind(AttrKind::Integer);
    typeRef(integer.getType());
    appendVarInt(out, zigZagEncode(integer.getSInt()));
  } else if (auto fp = vorn::dyn_cast<FloatAttr>(attr)) {
    kind(AttrKind::Float);
    typeRef(fp.getType());
    appendFixed64(out, std::bit_cast<uint64_t>(fp.getValueAsDouble()));
  } else if (auto str = vorn::dyn_cast<StringAttr>(attr)) {
    kind(AttrKind::String);
    appendVarInt(out, strings.get(str.getValue()));
  } else if (auto array = vorn::dyn_cast<ArrayAttr>(attr)) {
    kind(AttrKind::Array);
    appendVarInt(out, array.size());
    for (Attribute element : array) optionalRef(element);
  } else if (auto dict = vorn::dyn_cast<DictionaryAttr>(attr)) {
    kind(AttrKind::Dictionary);
    appendVarInt(out, dict.size());
    for (const NamedAttribute &entry : dict) {
      appendVarInt(out, strings.get(entry.getNameStr()));
      optionalRef(entry.getValue());
    }
  } else if (auto typeAttr = vorn::dyn_cast<TypeAttr>(attr)) {
    kind(AttrKind::Type);
    typeRef(typeAttr.getValue());
  } else if (vorn::isa<UnitAttr>(attr)) {
    kind(AttrKind::Unit);
  } else if (vorn::isa<UnknownLoc>(attr)) {
    kind(AttrKind::UnknownLoc);
  } else if (auto loc = vorn::dyn_cast<FileLineColLoc>(attr)) {
    FilePosition position{loc.getFilename(), loc.getLine(), loc.getColumn()};
    fileLocIndices.emplace(position, attrs.size());
    return encodeFileLoc(position, out);
  } else {
    kind(AttrKind::Textual);
    addDialect(attr.getDialect().getNamespace());
    appendVarInt(out, strings.getOwned(checkedText(attr)));
  }
  return checkedDepth(deepestRef + 1);
}

unsigned Writer::encodeFileLoc(const FilePosition &position, std::string &out) {
  out.push_back(static_cast<char>(AttrKind::FileLineColLoc));
  appendVarInt(out, strings.get(position.filename.getValue()));
  appendVarInt(out, position.line);
  appendVarInt(out, position.column);
  return checkedDepth(1);
}

std::optional<uint64_t> Writer::findEquivalent(Attribute attr) const {
  auto loc = vorn::dyn_cast<FileLineColLoc>(attr);
  if (!loc) return std::nullopt;
  auto it = fileLocIndices.find(FilePosition{loc.getFilename(), loc.getLine(), loc.getColumn()});
  if (it == fileLocIndices.end()) return std::nullopt;
  return it->second;
}

void Writer::writeLocRef(std::string &out, Location loc) {
  std::optional<FilePosition> position = loc.getFilePosition(locationCursor);
  if (!position) return writeAttrRef(out, LocationAttr(loc));
  auto [it, inserted] = fileLocIndices.try_emplace(*position, 0);
  if (inserted) it->second = attrs.addUnkeyed([&](std::string &entries) { return encodeFileLoc(*position, entries); });
  appendVarInt(out, it->second + 1);
}

//===-- Operations ------------------------------------------------------------===//

uint64_t Writer::opNameIndex(OperationName name) {
  auto [it, inserted] = opNameIndices.try_emplace(name.getImpl(), opNames.size());
  if (inserted) {
    addDialect(name.getDialectNamespace());
    opNames.push_back(strings.get(name.getStringRef()));
  }
  return it->second;
}

// Values are numbered in the order the reader creates them (an operation's
// results, then its regions' block arguments and operations, depth first), so
// that a use may name a value defined later in the stream.
void Writer::numberValues(Operation *op, unsigned depth) {
  for (unsigned i = 0; i < op->getNumResults(); ++i) valueIds.emplace(op->getResult(i).getImpl(), valueIds.size());
  if (op->getNumRegions() == 0) return;
  if (depth >= kMaxBytecodeNestingDepth) {
    fail(op, "regions are nested more than " + std::to_string(kMaxBytecodeNestingDepth) + " deep");
    return;
  }
  for (Region &region : op->getRegions())
    for (const auto &block : region) {
      for (unsigned i = 0; i < block->getNumArguments(); ++i)
        valueIds.emplace(block->getArgument(i).getImpl(), valueIds.size());
      for (Operation &nested : *block) {
        numberValues(&nested, depth + 1);
        if (failed) return;
      }
    }
}

void Writer::writeOp(std::string &out, Operation *op) {
  holder = op;
  uint8_t mask = 0;
  DictionaryAttr discardable = op->getDiscardableAttrDictionary();
  if (discardable && !discardable.empty()) mask |= OpMask::Attributes;

  OperationName name = op->getName();
  Attribute propertiesAttr;
  propertiesScratch.clear();
  if (name.hasInterface<BytecodeOpInterface>()) {
    PropertiesWriter propertiesWriter(*this, op, propertiesScratch);
    BytecodeOpInterface(op).writeProperties(propertiesWriter);
    if (!propertiesScratch.empty()) mask |= OpMask::Properties;
  } else if ((propertiesAttr = op->getPropertiesAsAttribute())) {
    mask |= OpMask::Properties;
  }
  if (op->getNumResults()) mask |= OpMask::Results;
  if (op->getNumOperands()) mask |= OpMask::Operands;
  if (op->getNumRegions()) mask |= OpMask::Regions;

  appendVarInt(out, opNameIndex(name));
  out.push_back(static_cast<char>(mask));
  writeLocRef(out, op->getLoc());
  if (mask & OpMask::Attributes) writeAttrRef(out, discardable);
  if (mask & OpMask::Properties) {
    if (propertiesAttr) {
      writeAttrRef(out, propertiesAttr);
    } else {
      appendVarInt(out, propertiesScratch.size());
      out += propertiesScratch;
    }
  }
  if (mask & OpMask::Results) {
    appendVarInt(out, op->getNumResults());
    for (unsigned i = 0; i < op->getNumResults(); ++i) writeTypeRef(out, op->getResult(i).getType());
  }
  if (mask & OpMask::Operands) {
    appendVarInt(out, op->getNumOperands());
    for (unsigned i = 0; i < op->getNumOperands(); ++i) {
      Value value = op->getOperand(i);
      auto it = value ? valueIds.find(value.getImpl()) : valueIds.end();
      if (it == valueIds.end()) {
        fail(op, "operand #" + std::to_string(i) + " of '" + name.getStringRef().str() + "' is " +
                     (value ? "defined outside the operation being written" : "null"));
        return;
      }
      appendVarInt(out, it->second);
    }
  }
  if (mask & OpMask::Regions) {
    appendVarInt(out, op->getNumRegions());
    for (Region &region : op->getRegions()) {
      writeRegion(out, region);
      if (failed) return;
    }
  }
}

void Writer::writeRegion(std::string &out, Region &region) {
  appendVarInt(out, region.getNumBlocks());
  for (const auto &block : region) {
    holder = region.getParentOp();
    appendVarInt(out, block->getNumArguments());
    for (unsigned i = 0; i < block->getNumArguments(); ++i) {
      BlockArgument arg = block->getArgument(i);
      writeTypeRef(out, arg.getType());
      writeLocRef(out, arg.getLoc());
    }
    appendVarInt(out, block->getNumOperations());
    for (Operation &op : *block) {
      writeOp(out, &op);
      if (failed) return;
    }
  }
}

LogicalResult Writer::write(Operation *root, vorn::raw_ostream &os) {
  // The reader puts anything but a module in a module of its own, one level
  // more for the nesting limit.
  numberValues(root, vorn::isa<ModuleOp>(root) ? 0 : 1);
  if (failed) return failure();

  std::string ir;
  appendVarInt(ir, valueIds.size());
  appendVarInt(ir, 1); // top-level operations
  writeOp(ir, root);
  if (failed) return failure();

  std::string out(kMagic.data(), kMagic.size());
  appendVarInt(out, kVersion);
  std::string payload;
  auto section = [&](Section id, auto &&fill) {
    payload.clear();
    fill(payload);
    out.push_back(static_cast<char>(id));
    appendVarInt(out, payload.size());
    out += payload;
  };
  auto indexList = [](const std::vector<uint64_t> &list) {
    return [&list](std::string &p) {
      appendVarInt(p, list.size());
      for (uint64_t index : list) appendVarInt(p, index);
    };
  };
  // The IR pass interned everything, so every table is complete now.
  section(Section::Strings, [&](std::string &p) { strings.emit(p); });
  section(Section::Dialects, indexList(dialects));
  section(Section::OpNames, indexList(opNames));
  section(Section::Types, [&](std::string &p) { types.emit(p); });
  section(Section::Attributes, [&](std::string &p) { attrs.emit(p); });
  section(Section::IR, [&](std::string &p) { p.swap(ir); });
  os.write(out.data(), out.size());
  return success();
}

} // namespace

LogicalResult writeBytecode(Operation *op, vorn::raw_ostream &os) {
  if (!op) return failure();
  Writer writer;
  return writer.write(op, os);
}

} // namespace omta
