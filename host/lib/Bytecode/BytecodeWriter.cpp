// SPDX-License-Identifier: Apache-2.0
// The bytecode writer. One pass over the IR writes the operation records into
// a buffer and interns every string, dialect, operation name, type and
// attribute it meets; the tables are then emitted ahead of that buffer, so the
// reader finds each table complete before the first record that uses it.

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <compare>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "Encoding.h"
#include "absl/cleanup/cleanup.h"
#include "omta/Bytecode/Bytecode.h"
#include "omta/Bytecode/BytecodeOpInterface.h"
#include "omta/IR/Location.h"
#include "omta/Parser/Parser.h"
#include "vorn/Hashing.h"

namespace omta {

uint64_t getBytecodeFormatVersion() { return bytecode::kVersion; }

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
  void emit(ByteBuffer &out) const {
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

  void emit(ByteBuffer &out) const {
    appendVarInt(out, count);
    out += entries;
  }

private:
  vorn::DenseMap<const void *, uint64_t> indices;
  std::vector<std::pair<Handle, bool>> stack;
  ByteBuffer entries;
  std::vector<unsigned> depths;
  uint64_t count = 0;
};

class Writer;
class Scope;

// The attribute entries of file locations by place. Places mostly come in
// order (the operations of parsed text, or of text read back), so each file
// keeps the places that only grew in a sorted list, which takes a new one
// with a comparison, and the others in a map.
class FileLocationIndex {
public:
  std::optional<uint64_t> find(const FilePosition &position) {
    const File &file = fileOf(position.filename);
    uint64_t key = keyOf(position);
    if (!file.sorted.empty() && key <= file.sorted.back().first) {
      auto it = std::lower_bound(file.sorted.begin(), file.sorted.end(), std::pair<uint64_t, uint64_t>(key, 0));
      if (it != file.sorted.end() && it->first == key) return it->second;
    }
    // Places in text order, the usual case, never go to `others`.
    if (others.empty()) return std::nullopt;
    if (auto it = others.find(position); it != others.end()) return it->second;
    return std::nullopt;
  }
  // For a place not found.
  void add(const FilePosition &position, uint64_t index) {
    File &file = fileOf(position.filename);
    uint64_t key = keyOf(position);
    if (file.sorted.empty() || key > file.sorted.back().first) file.sorted.push_back({key, index});
    else others.emplace(position, index);
  }

private:
  struct File {
    std::vector<std::pair<uint64_t, uint64_t>> sorted; // (line and column, entry)
  };
  static uint64_t keyOf(const FilePosition &position) { return uint64_t(position.line) << 32 | position.column; }
  File &fileOf(StringAttr name) {
    if (name != lastName) {
      lastName = name;
      last = &files[name.getAsOpaquePointer()];
    }
    return *last;
  }
  vorn::DenseMap<const void *, File> files;
  vorn::DenseMap<FilePosition, uint64_t> others;
  StringAttr lastName;
  File *last = nullptr;
};

// Where an operation record stands in the file, so that of several faults the
// first in file order is reported: the operation's number in the walk of the
// top-level scope, then 0 for that operation itself or one more than the
// number of an operation in the frame of its regions.
struct Position {
  uint64_t outer = 0;
  uint64_t inFrame = 0;
  friend auto operator<=>(const Position &, const Position &) = default;
};

// A fault in the IR being written (not in any input): the write fails and
// reports the first one in file order, at its operation.
struct Failure {
  Position at;
  Operation *op = nullptr;
  std::string message;
};
void keepFirst(std::optional<Failure> &first, Failure failure) {
  if (!first || failure.at < first->at) first = std::move(failure);
}

// The operation names, types, attributes and file names one scope refers to,
// numbered in the order of first use. The scope's records hold these numbers
// and its header maps them to the file's tables once every scope is written,
// so that scopes are written independently of each other. A direct-mapped
// cache of the latest lookups answers most of them without hashing.
template <typename Handle> class LocalTable {
public:
  uint64_t indexOf(Handle handle, uint64_t userNumber, Operation *user) {
    const void *key = keyOf(handle);
    size_t slot = (reinterpret_cast<uintptr_t>(key) >> 4) % kCacheSize;
    if (cacheKeys[slot] == key) return cacheIndices[slot];
    auto [it, inserted] = indices.try_emplace(key, entries.size());
    if (inserted) {
      entries.push_back(handle);
      users.push_back({userNumber, user});
    }
    cacheKeys[slot] = key;
    cacheIndices[slot] = it->second;
    return it->second;
  }
  std::vector<Handle> entries;
  // The first operation to use each handle, and its number in the scope.
  std::vector<std::pair<uint64_t, Operation *>> users;

private:
  static const void *keyOf(OperationName name) { return name.getImpl(); }
  template <typename H> static const void *keyOf(H handle) { return handle.getAsOpaquePointer(); }
  static constexpr size_t kCacheSize = 64;
  std::array<const void *, kCacheSize> cacheKeys{};
  std::array<uint64_t, kCacheSize> cacheIndices{};
  vorn::DenseMap<const void *, uint64_t> indices;
};

// The locations of one scope's operations and block arguments, in the order
// of its records (which hold none themselves): a file location by its place,
// whatever kind of location holds it (an attribute, a position in parsed
// text, one read from bytecode), so that all of them write the same entry;
// any other location by its attribute.
class LocationList {
public:
  void add(Location loc, LocationCursor &cursor, uint64_t userNumber, Operation *user) {
    if (std::optional<FilePosition> position = loc.getFilePosition(cursor)) {
      entries.push_back({*position, LocationAttr()});
      return;
    }
    users.push_back({entries.size(), {userNumber, user}});
    entries.push_back({FilePosition{}, LocationAttr(loc)});
  }
  struct Entry {
    FilePosition position; // a file location's, or no file name
    LocationAttr attr;     // any other location
  };
  std::vector<Entry> entries;
  // For the entries that are attributes: the first operation to use each.
  std::vector<std::pair<size_t, std::pair<uint64_t, Operation *>>> users;
};

// What an operation's own writeProperties sees: references into its scope's
// tables, written into the operation's properties buffer.
class PropertiesWriter final : public DialectBytecodeWriter {
public:
  PropertiesWriter(Scope &scope, Operation *op, ByteBuffer &out) : scope(scope), op(op), out(out) {}
  void writeAttribute(Attribute attr) override;
  void writeOptionalAttribute(Attribute attr) override;
  void writeType(Type type) override;
  void writeVarInt(uint64_t value) override { appendVarInt(out, value); }

private:
  Scope &scope;
  Operation *op;
  ByteBuffer &out;
};

// One scope of operation records with values numbered from 0: the top level
// of the IR section, or the regions of one framed operation (a function that
// uses no value defined outside it), which threads of their own number and
// write. The top-level scope leaves room for each frame in its records.
class Scope {
public:
  // `frameOwner` is the operation whose regions make the frame, or null for
  // the top level.
  // `inSlots`: the values' scratch numbers are this writer's to use (the
  // context granted its claim on them); else a frame keeps a map too.
  explicit Scope(Operation *frameOwner = nullptr, bool inSlots = false)
      : frameOwner(frameOwner), inSlots(frameOwner && inSlots) {}

  // Numbers the values of the scope: for the top level, of `root` and all it
  // holds but the regions of the operations in `framed` (in walk order); for
  // a frame, of its owner's regions. The owner is `depth` regions deep.
  void numberTop(Operation *root, unsigned depth, vorn::ArrayRef<Operation *> framed);
  void numberFrame(unsigned depth);
  // Writes the records, after numbering.
  void writeTop(Operation *root);
  void writeFrame();

  // Attribute references are index + 1, with 0 for "none". A value no
  // reader would accept fails the write, at the operation that holds it.
  void writeAttrRef(ByteBuffer &out, Attribute attr) {
    if (attr && !attr.isWritable()) failUnwritable(attr);
    appendVarInt(out, attr ? attrs.indexOf(attr, numOps, current) + 1 : 0);
  }
  void writeTypeRef(ByteBuffer &out, Type type) { appendVarInt(out, types.indexOf(type, numOps, current)); }
  void fail(Operation *op, std::string message) {
    keepFirst(failure, {positionOf(numOps), op, std::move(message)});
    failed = true;
  }
  void failUnwritable(Attribute attr) {
    std::string description = current->describeUnwritableValue();
    fail(current, description.empty() ? "an attribute holds " + attr.getUnwritableReason() : description);
  }

  // Where the operation numbered `number` in this scope stands in the file.
  Position positionOf(uint64_t number) const {
    return frameOwner ? Position{ownerNumber, number + 1} : Position{number, 0};
  }

  Operation *const frameOwner;
  const bool inSlots;
  // The owner's number in the top-level scope; a frame whose owner the
  // numbering did not reach (it stopped at a fault) comes last.
  uint64_t ownerNumber = UINT64_MAX;
  LocalTable<OperationName> opNames;
  LocalTable<Type> types;
  LocalTable<Attribute> attrs;
  LocationList locations;
  ByteBuffer body;
  // The top level's: the number of each framed operation, and where its
  // frame goes in `body`.
  std::vector<uint64_t> framedNumbers;
  std::vector<size_t> frameOffsets;
  std::vector<size_t> frameLocations; // how many locations come before each frame
  std::optional<Failure> depthFailure, failure;
  bool usesOutside = false; // a frame's operation uses a value defined outside it

private:
  void number(Operation *op, unsigned depth);
  void numberRegions(Operation *op, unsigned depth);
  // A frame's values are its owner's alone (it uses no other), so their
  // numbers go in the values themselves; the top level may meet operands
  // from outside what it writes, which only a map of its own values tells.
  void defineValue(Value value) {
    if (inSlots) {
      slot(value).store(static_cast<uint32_t>(numValues), std::memory_order_relaxed);
      frameValues.push_back(value.getImpl());
    } else {
      valueIds.emplace(value.getImpl(), numValues);
    }
    ++numValues;
  }
  // The number of an operand, or none when this scope does not define it. A
  // number in a value from elsewhere is another scope's (every scope has
  // numbered its values before any writes), so a frame checks it against its
  // own list.
  std::optional<uint64_t> numberOf(Value value) const {
    if (!value) return std::nullopt;
    if (inSlots) {
      uint32_t number = slot(value).load(std::memory_order_relaxed);
      if (number < frameValues.size() && frameValues[number] == value.getImpl()) return number;
      return std::nullopt;
    }
    auto it = valueIds.find(value.getImpl());
    return it == valueIds.end() ? std::nullopt : std::optional<uint64_t>(it->second);
  }
  // Relaxed atomic access: a printer of other IR on another thread may read
  // a slot to find it is not its own.
  static std::atomic_ref<uint32_t> slot(Value value) { return std::atomic_ref<uint32_t>(value.getImpl()->localNumber); }
  void writeOp(Operation *op);
  void writeRegion(Region &region);
  void writeLocation(Location loc);
  bool isNextFramed(Operation *op) {
    if (nextFramed == framed.size() || framed[nextFramed] != op) return false;
    ++nextFramed;
    return true;
  }

  vorn::ArrayRef<Operation *> framed;
  size_t nextFramed = 0;
  vorn::DenseMap<const void *, uint64_t> valueIds; // the top level's
  std::vector<const detail::ValueImpl *> frameValues;
  uint64_t numValues = 0;
  ByteBuffer propertiesScratch;
  LocationCursor locationCursor; // records are written in text order
  Operation *current = nullptr;  // the operation being written, for faults
  uint64_t numOps = 0;           // operations numbered or written so far
  bool failed = false;
};

// The file's tables, filled from the scopes' own once they are written.
class Writer {
public:
  LogicalResult write(Operation *root, vorn::raw_ostream &os);

  // The EntryTable encoders, for types and for attributes: they write the
  // entry and return its depth.
  template <typename Fn> void forEachChild(Type type, Fn &&fn);
  template <typename Fn> void forEachChild(Attribute attr, Fn &&fn);
  unsigned encode(Type type, ByteBuffer &out);
  unsigned encode(Attribute attr, ByteBuffer &out);
  // An entry already standing for the same value under another handle.
  std::optional<uint64_t> findEquivalent(Type) { return std::nullopt; }
  std::optional<uint64_t> findEquivalent(Attribute attr);
  template <typename Handle> std::string checkedText(Handle value);

private:
  static constexpr uint64_t kNone = UINT64_MAX;
  uint64_t attrIndex(Attribute attr) { return fitsReader(attr) ? attrs.getOrAdd(attr, *this) : kNone; }
  uint64_t typeIndex(Type type) { return fitsReader(type) ? types.getOrAdd(type, *this) : kNone; }
  // A fault found while adding a scope's handle to the tables: at the first
  // operation that uses it.
  void fail(const vorn::Twine &message) { keepFirst(tableFailure, {holderAt, holder, message.str()}); }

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
    fail("attributes and types are nested more than " + std::to_string(kMaxBytecodeNestingDepth) + " deep");
  }

  // Adds the scope's handles to the tables and returns its header: the index
  // in the file's table of each of them.
  // The header but for the top level's locations, which mergeLocations adds
  // in file order, in pieces between the frames.
  ByteBuffer merge(const Scope &scope);
  void mergeLocations(ByteBuffer &out, const Scope &scope, size_t from, size_t to);
  template <typename Table, typename IndexFn>
  void mergeTable(ByteBuffer &header, const Scope &scope, const Table &local, IndexFn &&index);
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
  // The entries of file locations by what they say: one entry for each place,
  // shared by the locations of every kind that name it.
  FileLocationIndex fileLocIndices;
  unsigned encodeFileLoc(const FilePosition &position, ByteBuffer &out);
  uint64_t locationIndex(const LocationList::Entry &entry);
  // The string index of the last file name, which most locations share.
  StringAttr lastFile;
  uint64_t lastFileIndex = 0;
  // The operation whose handle is being added, for faults.
  Operation *holder = nullptr;
  Position holderAt;
  std::optional<Failure> tableFailure;
};

void PropertiesWriter::writeAttribute(Attribute attr) {
  if (!attr)
    scope.fail(op, "the properties of '" + op->getName().getStringRef().str() +
                       "' write a null attribute as a required one");
  scope.writeAttrRef(out, attr);
}
void PropertiesWriter::writeOptionalAttribute(Attribute attr) { scope.writeAttrRef(out, attr); }
void PropertiesWriter::writeType(Type type) {
  if (!type) {
    scope.fail(op, "the properties of '" + op->getName().getStringRef().str() + "' write a null type");
    appendVarInt(out, 0);
    return;
  }
  scope.writeTypeRef(out, type);
}

//===-- Types and attributes ------------------------------------------------===//

// The text of a dialect type or attribute, which the reader parses: within
// the parser's limit, or the write fails.
template <typename Handle> std::string Writer::checkedText(Handle value) {
  if (value.getNestingDepth() <= kMaxParserNestingDepth) return value.str();
  fail("the text of a dialect " + std::string(std::is_same_v<Handle, Type> ? "type" : "attribute") +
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

unsigned Writer::encode(Type type, ByteBuffer &out) {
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

unsigned Writer::encode(Attribute attr, ByteBuffer &out) {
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
    if (index != kNone) deepestRef = std::max(deepestRef, types.depthAt(index));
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
    fileLocIndices.add(position, attrs.size());
    return encodeFileLoc(position, out);
  } else {
    kind(AttrKind::Textual);
    addDialect(attr.getDialect().getNamespace());
    appendVarInt(out, strings.getOwned(checkedText(attr)));
  }
  return checkedDepth(deepestRef + 1);
}

unsigned Writer::encodeFileLoc(const FilePosition &position, ByteBuffer &out) {
  out.push_back(static_cast<char>(AttrKind::FileLineColLoc));
  if (position.filename != lastFile) {
    lastFile = position.filename;
    lastFileIndex = strings.get(position.filename.getValue());
  }
  appendVarInt(out, lastFileIndex);
  appendVarInt(out, position.line);
  appendVarInt(out, position.column);
  return checkedDepth(1);
}

std::optional<uint64_t> Writer::findEquivalent(Attribute attr) {
  auto loc = vorn::dyn_cast<FileLineColLoc>(attr);
  if (!loc) return std::nullopt;
  return fileLocIndices.find(FilePosition{loc.getFilename(), loc.getLine(), loc.getColumn()});
}

uint64_t Writer::locationIndex(const LocationList::Entry &entry) {
  if (!entry.position.filename) return attrIndex(entry.attr);
  if (std::optional<uint64_t> index = fileLocIndices.find(entry.position)) return *index;
  uint64_t index = attrs.addUnkeyed([&](ByteBuffer &entries) { return encodeFileLoc(entry.position, entries); });
  fileLocIndices.add(entry.position, index);
  return index;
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
void Scope::number(Operation *op, unsigned depth) {
  ++numOps;
  for (unsigned i = 0; i < op->getNumResults(); ++i) defineValue(op->getResult(i));
  if (op->getNumRegions() == 0) return;
  if (depth >= kMaxBytecodeNestingDepth) {
    keepFirst(depthFailure, {positionOf(numOps - 1), op,
                             "regions are nested more than " + std::to_string(kMaxBytecodeNestingDepth) + " deep"});
    failed = true;
    return;
  }
  if (!frameOwner && isNextFramed(op)) {
    framedNumbers.push_back(numOps - 1);
    return;
  }
  numberRegions(op, depth);
}

void Scope::numberRegions(Operation *op, unsigned depth) {
  for (Region &region : op->getRegions())
    for (const auto &block : region) {
      for (unsigned i = 0; i < block->getNumArguments(); ++i) defineValue(block->getArgument(i));
      for (Operation &nested : *block) {
        number(&nested, depth + 1);
        if (failed) return;
      }
    }
}

void Scope::numberTop(Operation *root, unsigned depth, vorn::ArrayRef<Operation *> framedOps) {
  framed = framedOps;
  nextFramed = 0;
  number(root, depth);
}

void Scope::numberFrame(unsigned depth) { numberRegions(frameOwner, depth); }

void Scope::writeLocation(Location loc) { locations.add(loc, locationCursor, numOps, current); }

void Scope::writeOp(Operation *op) {
  current = op;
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
  const bool framedHere = !frameOwner && isNextFramed(op);
  if (op->getNumRegions()) mask |= OpMask::Regions;
  if (framedHere) mask |= OpMask::Framed;

  appendVarInt(body, opNames.indexOf(name, numOps, op));
  body.push_back(static_cast<char>(mask));
  writeLocation(op->getLoc());
  if (mask & OpMask::Attributes) writeAttrRef(body, discardable);
  if (mask & OpMask::Properties) {
    if (propertiesAttr) {
      writeAttrRef(body, propertiesAttr);
    } else {
      appendVarInt(body, propertiesScratch.size());
      body += propertiesScratch;
    }
  }
  if (mask & OpMask::Results) {
    appendVarInt(body, op->getNumResults());
    for (unsigned i = 0; i < op->getNumResults(); ++i) writeTypeRef(body, op->getResult(i).getType());
  }
  if (mask & OpMask::Operands) {
    appendVarInt(body, op->getNumOperands());
    for (unsigned i = 0; i < op->getNumOperands(); ++i) {
      Value value = op->getOperand(i);
      std::optional<uint64_t> number = numberOf(value);
      if (!number && frameOwner) {
        // Not the frame's own: the operation is written in the top level.
        usesOutside = failed = true;
        return;
      }
      if (!number) {
        fail(op, "operand #" + std::to_string(i) + " of '" + name.getStringRef().str() + "' is " +
                     (value ? "defined outside the operation being written" : "null"));
        return;
      }
      appendVarInt(body, *number);
    }
  }
  ++numOps;
  if (mask & OpMask::Regions) {
    appendVarInt(body, op->getNumRegions());
    if (framedHere) {
      frameOffsets.push_back(body.size());
      frameLocations.push_back(locations.entries.size());
      return;
    }
    for (Region &region : op->getRegions()) {
      writeRegion(region);
      if (failed) return;
    }
  }
}

void Scope::writeRegion(Region &region) {
  appendVarInt(body, region.getNumBlocks());
  for (const auto &block : region) {
    current = region.getParentOp();
    appendVarInt(body, block->getNumArguments());
    for (unsigned i = 0; i < block->getNumArguments(); ++i) {
      BlockArgument arg = block->getArgument(i);
      writeTypeRef(body, arg.getType());
      writeLocation(arg.getLoc());
    }
    appendVarInt(body, block->getNumOperations());
    for (Operation &op : *block) {
      writeOp(&op);
      if (failed) return;
    }
  }
}

void Scope::writeTop(Operation *root) {
  nextFramed = 0;
  numOps = 0;
  appendVarInt(body, numValues);
  appendVarInt(body, 1); // top-level operations
  writeOp(root);
}

void Scope::writeFrame() {
  numOps = 0;
  appendVarInt(body, numValues);
  for (Region &region : frameOwner->getRegions()) {
    writeRegion(region);
    if (failed) return;
  }
}

//===-- The file --------------------------------------------------------------===//

template <typename Table, typename IndexFn>
void Writer::mergeTable(ByteBuffer &header, const Scope &scope, const Table &local, IndexFn &&index) {
  appendVarInt(header, local.entries.size());
  for (size_t i = 0; i < local.entries.size(); ++i) {
    holderAt = scope.positionOf(local.users[i].first);
    holder = local.users[i].second;
    appendVarInt(header, index(local.entries[i]));
  }
}

ByteBuffer Writer::merge(const Scope &scope) {
  ByteBuffer header;
  mergeTable(header, scope, scope.opNames, [&](OperationName name) { return opNameIndex(name); });
  mergeTable(header, scope, scope.types, [&](Type type) { return typeIndex(type); });
  mergeTable(header, scope, scope.attrs, [&](Attribute attr) { return attrIndex(attr); });
  if (scope.frameOwner) {
    appendVarInt(header, scope.locations.entries.size());
    mergeLocations(header, scope, 0, scope.locations.entries.size());
  }
  return header;
}

void Writer::mergeLocations(ByteBuffer &out, const Scope &scope, size_t from, size_t to) {
  const auto &users = scope.locations.users;
  auto user = std::lower_bound(users.begin(), users.end(), from,
                               [](const auto &entry, size_t index) { return entry.first < index; });
  for (size_t i = from; i < to; ++i) {
    if (user != users.end() && user->first == i) {
      holderAt = scope.positionOf(user->second.first);
      holder = user->second.second;
      ++user;
    }
    appendVarInt(out, locationIndex(scope.locations.entries[i]));
  }
}

LogicalResult Writer::write(Operation *root, vorn::raw_ostream &os) {
  // The reader puts anything but a module in a module of its own, one level
  // more for the nesting limit.
  const unsigned depth = vorn::isa<ModuleOp>(root) ? 0 : 1;
  // The operations of the root's regions that hold regions each make a
  // frame, numbered and written on the context's threads, unless they use a
  // value defined outside them: those are written in the top-level scope,
  // and the scopes made again without their frames (a frame finds such a use
  // as it writes, which costs less than looking for one beforehand).
  std::vector<Operation *> candidates;
  for (Region &region : root->getRegions())
    for (const auto &block : region)
      for (Operation &op : *block)
        if (op.getNumRegions()) candidates.push_back(&op);
  std::vector<bool> usesOutside(candidates.size(), depth + 1 >= kMaxBytecodeNestingDepth);
  vorn::ThreadPool &pool = root->getContext()->getThreadPool();
  // The frames number their values in the values' scratch slots, shared with
  // the printer: only under the context's claim, which another thread's walk
  // of this IR would hold (then the frames keep maps of their own).
  OMTAContext *context = root->getContext();
  const bool inSlots = context->claimValueSlots(root);
  absl::Cleanup releaseSlots = [&] {
    if (inSlots) context->releaseValueSlots(root);
  };
  auto report = [](const std::optional<Failure> &first) {
    first->op->emitError() << "cannot write bytecode: " << first->message;
    return failure();
  };
  std::vector<std::unique_ptr<Scope>> frames;
  std::optional<Scope> top;
  for (bool again = true; again;) {
    frames.clear();
    frames.resize(candidates.size());
    pool.parallelFor(candidates.size(), [&](size_t i) {
      if (usesOutside[i]) return;
      frames[i] = std::make_unique<Scope>(candidates[i], inSlots);
      frames[i]->numberFrame(depth + 1);
    });
    std::vector<Operation *> framedOps;
    for (const auto &frame : frames)
      if (frame) framedOps.push_back(frame->frameOwner);
    std::erase(frames, nullptr);

    top.emplace();
    top->numberTop(root, depth, framedOps);
    for (size_t i = 0; i < top->framedNumbers.size(); ++i) frames[i]->ownerNumber = top->framedNumbers[i];
    // Regions nested too deep are found first, as when everything was
    // numbered before anything was written.
    std::optional<Failure> first = top->depthFailure;
    for (const auto &frame : frames)
      if (frame->depthFailure) keepFirst(first, *frame->depthFailure);
    if (first) return report(first);

    top->writeTop(root);
    pool.parallelFor(frames.size(), [&](size_t i) { frames[i]->writeFrame(); });
    again = false;
    for (size_t i = 0, f = 0; i < candidates.size(); ++i)
      if (!usesOutside[i] && frames[f++]->usesOutside) usesOutside[i] = again = true;
  }

  // The tables take each scope's handles in file order (the top level's
  // first), so the output is the same however the frames were scheduled.
  // Locations in file order, so that their places mostly grow.
  ByteBuffer topHeader = merge(*top), topLocations;
  std::vector<ByteBuffer> frameHeaders;
  frameHeaders.reserve(frames.size());
  size_t nextLocation = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    size_t before = i < top->frameLocations.size() ? top->frameLocations[i] : nextLocation;
    mergeLocations(topLocations, *top, nextLocation, before);
    nextLocation = before;
    frameHeaders.push_back(merge(*frames[i]));
  }
  mergeLocations(topLocations, *top, nextLocation, top->locations.entries.size());
  appendVarInt(topHeader, top->locations.entries.size());
  topHeader += topLocations;
  std::optional<Failure> first = top->failure;
  for (const auto &frame : frames)
    if (frame->failure) keepFirst(first, *frame->failure);
  if (tableFailure) keepFirst(first, *tableFailure);
  if (first) return report(first);

  ByteBuffer out;
  out.append(kMagic.data(), kMagic.size());
  appendVarInt(out, kVersion);
  const size_t contentsAt = out.size();
  ByteBuffer payload;
  auto section = [&](Section id, auto &&fill) {
    payload.clear();
    fill(payload);
    out.push_back(static_cast<char>(id));
    appendVarInt(out, payload.size());
    out += payload;
  };
  auto indexList = [](const std::vector<uint64_t> &list) {
    return [&list](ByteBuffer &p) {
      appendVarInt(p, list.size());
      for (uint64_t index : list) appendVarInt(p, index);
    };
  };
  // Every scope is merged, so every table is complete now.
  section(Section::Strings, [&](ByteBuffer &p) { strings.emit(p); });
  section(Section::Dialects, indexList(dialects));
  section(Section::OpNames, indexList(opNames));
  section(Section::Types, [&](ByteBuffer &p) { types.emit(p); });
  section(Section::Attributes, [&](ByteBuffer &p) { attrs.emit(p); });

  // The IR section: the top level's records with each frame (its length, its
  // header, its records) in the place left for it.
  std::vector<ByteBuffer> frameLengths(frames.size());
  uint64_t irLength = topHeader.size() + top->body.size();
  for (size_t i = 0; i < frames.size(); ++i) {
    uint64_t length = frameHeaders[i].size() + frames[i]->body.size();
    appendVarInt(frameLengths[i], length);
    irLength += frameLengths[i].size() + length;
  }
  out.push_back(static_cast<char>(Section::IR));
  appendVarInt(out, irLength);
  out += topHeader;
  size_t from = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    size_t to = top->frameOffsets[i];
    out.append(top->body.data() + from, to - from);
    out += frameLengths[i];
    out += frameHeaders[i];
    out += frames[i]->body;
    from = to;
  }
  out.append(top->body.data() + from, top->body.size() - from);
  appendFixed64(out, vorn::xxh3_64bits(out.data() + contentsAt, out.size() - contentsAt));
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
