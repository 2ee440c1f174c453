// SPDX-License-Identifier: Apache-2.0
// The bytecode reader. It trusts nothing in the input: every count, length,
// index and offset is checked against the bytes that remain before it is
// used, so a hostile file costs at most work and memory in proportion to its
// size, and ends in a "malformed bytecode" error naming the byte offset.

#include <algorithm>
#include <bit>
#include <cmath>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "Encoding.h"
#include "omta/Bytecode/Bytecode.h"
#include "omta/Bytecode/BytecodeOpInterface.h"
#include "omta/IR/Location.h"
#include "omta/Parser/Parser.h"
#include "vorn/Hashing.h"

namespace omta {

namespace {
using namespace bytecode;

class Reader;

// A bounded window of the input. Every read checks the window's end and
// reports a failure as a malformed-bytecode error at the offending offset.
class Cursor {
public:
  Cursor(const Reader &reader, const uint8_t *begin, const uint8_t *end) : reader(&reader), pos(begin), end(end) {}

  size_t offset() const;
  size_t remaining() const { return static_cast<size_t>(end - pos); }
  bool empty() const { return pos == end; }

  // In this and the reads below, `what` names the item in the error text, as in "truncated section
  // id".
  LogicalResult readByte(uint8_t &result, const char *what);
  LogicalResult readVarInt(uint64_t &result, const char *what);
  // A count of items that take at least one byte each, so no count can ask
  // for more items than the window could hold.
  LogicalResult readCount(uint64_t &result, const char *what);
  // An index into a table of `size` entries.
  LogicalResult readIndex(uint64_t &result, uint64_t size, const char *what);
  LogicalResult readFixed64(uint64_t &result, const char *what);
  // Splits off the next `length` bytes (checked by the caller, e.g. with
  // readCount) as a window of their own.
  Cursor take(size_t length) {
    Cursor window(*reader, pos, pos + length);
    pos += length;
    return window;
  }
  // Does not check `length`: the caller must know that so many bytes remain. The result points
  // into the input, so it is valid only while the input buffer lives.
  vorn::StringRef takeBytes(size_t length) {
    vorn::StringRef bytes(reinterpret_cast<const char *>(pos), length);
    pos += length;
    return bytes;
  }

private:
  // A pointer rather than a reference keeps Cursor assignable, which readSection needs to fill in
  // its `payload` argument.
  const Reader *reader;
  const uint8_t *pos;
  const uint8_t *end;
};

class ScopeReader;

class Reader {
public:
  Reader(vorn::StringRef buffer, OMTAContext *context, vorn::StringRef bufferName)
      : buffer(buffer), context(context), loc(FileLineColLoc::get(context, bufferName, 0, 0)) {}
  ~Reader();

  OwningOpRef<ModuleOp> read();

  // "malformed bytecode: <parts...> at offset <N>"; always a failure.
  template <typename... Parts> LogicalResult error(size_t offset, const Parts &...parts) const {
    InFlightDiagnostic diag = emitError(loc);
    diag << "malformed bytecode: ";
    ((diag << parts), ...);
    return diag << " at offset " << offset;
  }
  size_t offsetOf(const uint8_t *p) const { return static_cast<size_t>(p - base()); }
  OMTAContext *getContext() const { return context; }
  Location getLoc() const { return loc; }
  uint64_t getVersion() const { return version; }

  // A count (`what`), then that many items, each read by `readItem` and
  // appended to `out`.
  template <typename Container, typename ReadFn>
  LogicalResult readList(Cursor &cursor, const char *what, Container &out, ReadFn &&readItem) const {
    uint64_t count = 0;
    if (failed(cursor.readCount(count, what))) return failure();
    out.reserve(out.size() + count); // bounded by the bytes that remain
    for (uint64_t i = 0; i < count; ++i) {
      typename Container::value_type item{};
      if (failed(readItem(item))) return failure();
      out.push_back(item);
    }
    return success();
  }

  // The file's tables, complete before the IR section is read.
  vorn::ArrayRef<OperationName> getOpNames() const { return opNames; }
  vorn::ArrayRef<Type> getTypes() const { return types; }
  vorn::ArrayRef<Attribute> getAttrs() const { return attrs; }
  vorn::ArrayRef<FilePosition> getAttrFileLocs() const { return attrFileLocs; }

  // The top level met a frame: its regions are read once the top level is
  // done, on the context's threads.
  void deferFrame(Operation *owner, Cursor window, unsigned depth);

  // References to the file's tables, from table entries and (before version
  // 2) from operation records, which read on one thread.
  LogicalResult readAttrRef(Cursor &cursor, Attribute &result, bool required, const char *what);
  LogicalResult readLocation(Cursor &cursor, std::optional<Location> &result, const char *what);

private:
  const uint8_t *base() const { return reinterpret_cast<const uint8_t *>(buffer.data()); }
  LogicalResult readHeader(Cursor &file);
  LogicalResult readSection(Cursor &file, Section id, Cursor &payload);
  LogicalResult finishSection(const Cursor &payload, Section id);
  // The reader of the table held in section `id`.
  LogicalResult readTable(Section id, Cursor &payload);
  LogicalResult readStrings(Cursor &cursor);
  LogicalResult readDialects(Cursor &cursor);
  LogicalResult readOpNames(Cursor &cursor);
  LogicalResult readTypes(Cursor &cursor);
  LogicalResult readType(Cursor &cursor, Type &result);
  LogicalResult readAttributes(Cursor &cursor);
  LogicalResult readAttribute(Cursor &cursor, Attribute &result);
  LogicalResult readIR(Cursor &file, ScopeReader &top, Block &body);
  LogicalResult readFrames();

  // The entry a reference names (index + 1, 0 for none), checked.
  LogicalResult readAttrEntry(Cursor &cursor, uint64_t &ref, bool required, const char *what);
  Attribute getAttr(uint64_t index);
  // References from one table entry to the entries before it.
  LogicalResult readTypeRef(Cursor &cursor, Type &result, const char *what) {
    uint64_t index = 0;
    if (failed(cursor.readIndex(index, types.size(), what))) return failure();
    result = types[index];
    deepestRef = std::max(deepestRef, typeDepths[index]);
    return success();
  }
  LogicalResult readString(Cursor &cursor, vorn::StringRef &result, const char *what);
  LogicalResult readStringAttr(Cursor &cursor, StringAttr &result, const char *what);

  vorn::StringRef buffer;
  OMTAContext *context;
  Location loc;
  uint64_t version = 0;

  std::vector<vorn::StringRef> strings;
  std::vector<StringAttr> stringAttrs; // made on first use
  std::vector<OperationName> opNames;
  std::vector<Type> types;
  std::vector<Attribute> attrs;
  // The file locations of the attribute table, by entry (null elsewhere):
  // operations get them inline, and the entry's attribute, null until then,
  // is made only when something uses it as an attribute.
  std::vector<FilePosition> attrFileLocs;
  std::optional<FilePosition> fileLocRead; // by readAttribute, for readAttributes
  // How deep each entry nests, itself included, and the deepest entry the
  // entry being read refers to: the tables are read without recursion, but
  // printing and the text reader are not, so nesting is bounded as in text.
  std::vector<unsigned> typeDepths, attrDepths;
  unsigned deepestRef = 0;
  LogicalResult checkEntryDepth(size_t at, std::vector<unsigned> &depths);

  // The frames the top level met, in file order. What the top level reports
  // is held back in segments, the one before each frame and one after the
  // last, so that the reports go out in file order with the frames' own.
  struct Frame {
    Operation *owner;
    const uint8_t *begin, *end;
    unsigned depth;
    std::unique_ptr<ScopeReader> reader; // kept until the IR is gone
    std::vector<Diagnostic> diagnostics;
    bool ok = false;
  };
  std::vector<Frame> frames;
  std::deque<std::vector<Diagnostic>> segments;
  std::optional<DiagnosticEngine::Capture> capture;
};

// The operation records of one scope, and the state of its values: the top
// level of the IR section, or one frame. A scope's references index its own
// tables: since version 2 its header selects them from the file's; before,
// they are the file's.
class ScopeReader {
public:
  ScopeReader(Reader &file, bool isFrame) : file(file), context(file.getContext()), isFrame(isFrame) {}
  ScopeReader(const ScopeReader &) = delete;
  ScopeReader &operator=(const ScopeReader &) = delete;

  LogicalResult readHeader(Cursor &cursor);
  void useFileTables() {
    opNames = file.getOpNames();
    types = file.getTypes();
    ownTables = false;
  }
  LogicalResult readTop(Cursor &cursor, Block &top);
  // Reads the frame in `cursor`, all of it, into the regions of `owner`,
  // which are `depth` deep.
  LogicalResult readFrame(Cursor &cursor, Operation *owner, unsigned depth);

  LogicalResult readAttrRef(Cursor &cursor, Attribute &result, bool required, const char *what);
  LogicalResult readTypeRef(Cursor &cursor, Type &result, const char *what) {
    uint64_t index = 0;
    if (failed(cursor.readIndex(index, types.size(), what))) return failure();
    result = types[index];
    return success();
  }

  // Where regions first reach the deepest level allowed; one level too many
  // once read() puts the top-level operations in a module of its own.
  std::optional<size_t> deepestRegionAt;

private:
  LogicalResult readLocation(Cursor &cursor, std::optional<Location> &result, const char *what);
  LogicalResult readOps(Cursor &cursor, Block &block, unsigned depth);
  LogicalResult readOp(Cursor &cursor, Block &block, unsigned depth);
  Operation *createOp(Cursor &cursor, size_t start, unsigned depth, unsigned &numRegions, DictionaryAttr &discardable,
                      bool &framed);
  LogicalResult readRegion(Cursor &cursor, Region &region, unsigned depth);
  LogicalResult readOperand(Cursor &cursor, Value &result);
  LogicalResult defineValue(Value value, size_t offset);
  LogicalResult readValueCount(Cursor &cursor);
  LogicalResult checkAllDefined(const Cursor &cursor);

  Reader &file;
  OMTAContext *context;
  const bool isFrame;
  bool ownTables = true; // false: the file's, through the file's reader
  vorn::ArrayRef<OperationName> opNames;
  vorn::ArrayRef<Type> types;
  std::vector<OperationName> ownOpNames;
  std::vector<Type> ownTypes;
  std::vector<Attribute> ownAttrs;
  std::vector<FilePosition> ownAttrFileLocs;
  std::vector<Location> locations;
  size_t nextLocation = 0;

  // Values in definition order. A use of a value not yet defined gets a
  // placeholder (an argument of a detached block) that the definition
  // replaces. IR that fails to read is destroyed while the placeholders,
  // owned by the scope, still exist.
  std::unique_ptr<Block> placeholders;
  // A value's id is its position here, so values.size() is the id that the next definition gets.
  std::vector<Value> values;
  // Declared at the start of the IR section, before any operation, so that an operand can be
  // checked even when its value is not defined yet.
  uint64_t numValues = 0;
  struct ForwardRef {
    Value placeholder;
    uint32_t outermostUse; // the region number of the outermost use
  };
  // Keyed by value id. An entry leaves when its value is defined, so whatever is left at the end
  // was used but never defined.
  vorn::DenseMap<uint64_t, ForwardRef> forwardRefs;

  // A value is seen only inside the region that defines it, as in text.
  // Regions are numbered as they are entered (0 for the scope's top), so that
  // a region entered later than another still open is nested in it: a value
  // is visible while its region is open, and a value used before its
  // definition must be defined in a region no later than its uses'.
  std::vector<uint32_t> valueRegions; // by value id
  // Indexed by region number. Entry 0, the top level, starts open and is never closed.
  std::vector<bool> openRegions{true};
  uint32_t currentRegion = 0;
};

//===-- Cursor ----------------------------------------------------------------===//

size_t Cursor::offset() const { return reader->offsetOf(pos); }

LogicalResult Cursor::readByte(uint8_t &result, const char *what) {
  if (pos == end) return reader->error(offset(), "truncated ", what);
  result = *pos++;
  return success();
}

// Decodes groups of seven bits, lowest first; the high bit of a byte says that another byte
// follows. The bytes AC 02 give 0x2C + (2 << 7) = 300. Errors name the first byte of the integer
// rather than the byte where decoding stopped, and `result` is written only on success.
LogicalResult Cursor::readVarInt(uint64_t &result, const char *what) {
  const uint8_t *start = pos;
  uint64_t value = 0;
  for (unsigned i = 0; i < kMaxVarIntBytes; ++i) {
    if (pos == end) return reader->error(reader->offsetOf(start), "truncated ", what);
    uint8_t byte = *pos++;
    // The tenth byte holds the 64th bit only.
    if (i == kMaxVarIntBytes - 1 && byte > 1)
      return reader->error(reader->offsetOf(start), what, " does not fit in 64 bits");
    value |= uint64_t(byte & 0x7F) << (7 * i);
    if (!(byte & 0x80)) {
      result = value;
      return success();
    }
  }
  return reader->error(reader->offsetOf(start), what, " does not fit in 64 bits");
}

LogicalResult Cursor::readCount(uint64_t &result, const char *what) {
  size_t at = offset();
  if (failed(readVarInt(result, what))) return failure();
  // remaining() is taken after the count itself has been read: with 5 bytes left, a count of 5
  // passes and 6 fails. `at` was saved before, so the error points at the count.
  if (result > remaining())
    return reader->error(at, what, " ", result, " exceeds the ", remaining(), " bytes that remain");
  return success();
}

LogicalResult Cursor::readIndex(uint64_t &result, uint64_t size, const char *what) {
  size_t at = offset();
  if (failed(readVarInt(result, what))) return failure();
  if (result >= size) return reader->error(at, what, " index ", result, " is out of range (", size, " available)");
  return success();
}

LogicalResult Cursor::readFixed64(uint64_t &result, const char *what) {
  if (remaining() < 8) return reader->error(offset(), "truncated ", what);
  result = 0;
  // Lowest byte first, put together by shifts so that neither the host's byte order nor the
  // alignment of `pos` matters. The bytes 01 02 followed by six zeros give 0x0201 = 513.
  for (unsigned i = 0; i < 8; ++i) result |= uint64_t(pos[i]) << (8 * i);
  pos += 8;
  return success();
}

//===-- Operation properties --------------------------------------------------===//

// What an operation's own readProperties sees: references into the tables,
// read from the operation's properties bytes.
class PropertiesReader final : public DialectBytecodeReader {
public:
  PropertiesReader(Reader &reader, ScopeReader &scope, Cursor &cursor, OperationName name)
      : reader(reader), scope(scope), cursor(cursor), name(name) {}

  OMTAContext *getContext() const override { return reader.getContext(); }
  InFlightDiagnostic emitError(const vorn::Twine &message) override {
    InFlightDiagnostic diag = omta::emitError(reader.getLoc()) << "malformed bytecode: " << message;
    diag.attachNote(reader.getLoc()) << "at offset " << cursor.offset() << ", reading the properties of '"
                                     << name.getStringRef() << "'";
    return diag;
  }
  LogicalResult readAttribute(Attribute &result) override {
    return scope.readAttrRef(cursor, result, /*required=*/true, "property attribute");
  }
  LogicalResult readOptionalAttribute(Attribute &result) override {
    return scope.readAttrRef(cursor, result, /*required=*/false, "property attribute");
  }
  LogicalResult readType(Type &result) override { return scope.readTypeRef(cursor, result, "property type"); }
  LogicalResult readVarInt(uint64_t &result) override { return cursor.readVarInt(result, "property integer"); }

private:
  Reader &reader;
  ScopeReader &scope;
  // A reference, so that createOp sees how far the operation has read and can refuse leftover
  // bytes.
  Cursor &cursor;
  OperationName name;
};

//===-- Tables ----------------------------------------------------------------===//

LogicalResult Reader::readAttrEntry(Cursor &cursor, uint64_t &ref, bool required, const char *what) {
  size_t at = cursor.offset();
  if (failed(cursor.readVarInt(ref, what))) return failure();
  if (ref == 0) return required ? error(at, "missing required ", what) : success();
  if (ref > attrs.size()) return error(at, what, " index ", ref - 1, " is out of range (", attrs.size(), " available)");
  deepestRef = std::max(deepestRef, attrDepths[ref - 1]);
  return success();
}

Attribute Reader::getAttr(uint64_t index) {
  if (!attrs[index]) {
    const FilePosition &file = attrFileLocs[index];
    attrs[index] = FileLineColLoc::get(file.filename, file.line, file.column);
  }
  return attrs[index];
}

LogicalResult Reader::readAttrRef(Cursor &cursor, Attribute &result, bool required, const char *what) {
  uint64_t ref = 0;
  if (failed(readAttrEntry(cursor, ref, required, what))) return failure();
  result = ref ? getAttr(ref - 1) : Attribute();
  return success();
}

LogicalResult Reader::readLocation(Cursor &cursor, std::optional<Location> &result, const char *what) {
  size_t at = cursor.offset();
  uint64_t ref = 0;
  if (failed(readAttrEntry(cursor, ref, /*required=*/true, what))) return failure();
  if (const FilePosition &file = attrFileLocs[ref - 1]; file.filename) {
    result = Location::atFilePosition(file.filename, file.line, file.column);
    return success();
  }
  auto loc = vorn::dyn_cast<LocationAttr>(attrs[ref - 1]);
  if (!loc) return error(at, what, " is not a location: ", attrs[ref - 1]);
  result = loc;
  return success();
}

LogicalResult ScopeReader::readAttrRef(Cursor &cursor, Attribute &result, bool required, const char *what) {
  if (!ownTables) return file.readAttrRef(cursor, result, required, what);
  size_t at = cursor.offset();
  uint64_t ref = 0;
  if (failed(cursor.readVarInt(ref, what))) return failure();
  if (ref == 0) {
    if (required) return file.error(at, "missing required ", what);
    result = Attribute();
    return success();
  }
  if (ref > ownAttrs.size())
    return file.error(at, what, " index ", ref - 1, " is out of range (", ownAttrs.size(), " available)");
  // A file location used as an attribute is made on first use, in the
  // scope's own table: frames never change the file's.
  Attribute &attr = ownAttrs[ref - 1];
  if (!attr) {
    const FilePosition &position = ownAttrFileLocs[ref - 1];
    attr = FileLineColLoc::get(position.filename, position.line, position.column);
  }
  result = attr;
  return success();
}

LogicalResult Reader::readString(Cursor &cursor, vorn::StringRef &result, const char *what) {
  uint64_t index = 0;
  if (failed(cursor.readIndex(index, strings.size(), what))) return failure();
  result = strings[index];
  return success();
}

LogicalResult Reader::readStringAttr(Cursor &cursor, StringAttr &result, const char *what) {
  uint64_t index = 0;
  if (failed(cursor.readIndex(index, strings.size(), what))) return failure();
  // Later uses of the same string index take the stored attribute instead of asking the context
  // again.
  if (!stringAttrs[index]) stringAttrs[index] = StringAttr::get(context, strings[index]);
  result = stringAttrs[index];
  return success();
}

// The section holds the count, then all lengths, then the bytes of all strings without separators:
// lengths 3 and 2 before "abcde" give "abc" and "de".
LogicalResult Reader::readStrings(Cursor &cursor) {
  uint64_t count = 0;
  if (failed(cursor.readCount(count, "string count"))) return failure();
  std::vector<uint64_t> lengths(count);
  uint64_t total = 0;
  for (uint64_t &length : lengths) {
    if (failed(cursor.readCount(length, "string length"))) return failure();
    total += length; // each length is bounded by the window, so no overflow
    // Checked after every length, so the last check compares the full total with exactly the bytes
    // that follow the lengths. The takeBytes calls below rely on it, as they do no checking.
    if (total > cursor.remaining())
      return error(cursor.offset(), "string lengths add up to ", total, " bytes, but only ", cursor.remaining(),
                   " remain");
  }
  strings.reserve(count);
  for (uint64_t length : lengths) strings.push_back(cursor.takeBytes(length));
  // Null entries parallel to `strings`; readStringAttr uses one index for both vectors.
  stringAttrs.resize(count);
  return success();
}

// Keeps no table. What counts is the side effect of loading the dialects into the context before
// the operation names, types and attributes are read.
LogicalResult Reader::readDialects(Cursor &cursor) {
  uint64_t count = 0;
  if (failed(cursor.readCount(count, "dialect count"))) return failure();
  for (uint64_t i = 0; i < count; ++i) {
    vorn::StringRef name;
    if (failed(readString(cursor, name, "dialect name"))) return failure();
    // An unknown dialect is not an error yet: only its operations, types and
    // attributes are, when something uses them.
    (void)context->getOrLoadDialect(name);
  }
  return success();
}

LogicalResult Reader::readOpNames(Cursor &cursor) {
  uint64_t count = 0;
  if (failed(cursor.readCount(count, "operation name count"))) return failure();
  opNames.reserve(count);
  for (uint64_t i = 0; i < count; ++i) {
    size_t at = cursor.offset();
    vorn::StringRef text;
    if (failed(readString(cursor, text, "operation name"))) return failure();
    if (text.empty()) return error(at, "empty operation name");
    // As in text: a known dialect has no unknown operations, whatever the
    // context allows for unknown dialects.
    size_t dot = text.find('.');
    // For "foo.bar" the dialect "foo" is looked up. A name without a dot has no dialect, so if it
    // is unregistered it is accepted only when the context allows unregistered dialects.
    Dialect *dialect = dot == vorn::StringRef::npos ? nullptr : context->getOrLoadDialect(text.take_front(dot));
    OperationName name(text, context);
    if (!name.isRegistered() && dialect)
      return emitError(loc) << "bytecode holds the unregistered operation '" << text << "' (at offset " << at
                            << ") of the dialect '" << dialect->getNamespace()
                            << "', which does not allow unknown operations";
    if (!name.isRegistered() && !context->allowsUnregisteredDialects())
      return emitError(loc) << "bytecode holds the unregistered operation '" << text << "' (at offset " << at
                            << "); use --allow-unregistered-dialect to accept operations of unknown dialects";
    opNames.push_back(name);
  }
  return success();
}

LogicalResult Reader::readTypes(Cursor &cursor) {
  return readList(cursor, "type count", types, [&](Type &type) -> LogicalResult {
    size_t at = cursor.offset();
    // Must be cleared for each entry, or an entry would inherit the depth of the references made
    // by the one before it.
    deepestRef = 0;
    if (failed(readType(cursor, type))) return failure();
    return checkEntryDepth(at, typeDepths);
  });
}

// An entry that refers to no other has depth 1, and an array of such entries has depth 2. The
// depth is pushed just before readList appends the entry itself, which keeps both vectors
// parallel; a reader that skipped this call would shift all later depths.
LogicalResult Reader::checkEntryDepth(size_t at, std::vector<unsigned> &depths) {
  if (deepestRef >= kMaxBytecodeNestingDepth)
    return error(at, "attributes and types are nested more than ", kMaxBytecodeNestingDepth, " deep");
  depths.push_back(deepestRef + 1);
  return success();
}

LogicalResult Reader::readType(Cursor &cursor, Type &result) {
  size_t at = cursor.offset();
  uint8_t kind = 0;
  if (failed(cursor.readByte(kind, "type kind"))) return failure();
  switch (static_cast<TypeKind>(kind)) {
  case TypeKind::Integer: {
    uint64_t width = 0;
    uint8_t signedness = 0;
    if (failed(cursor.readVarInt(width, "integer width")) || failed(cursor.readByte(signedness, "integer signedness")))
      return failure();
    if (width == 0 || width > IntegerType::kMaxWidth)
      return error(at, "integer width ", width, " is outside [1, ", IntegerType::kMaxWidth, "]");
    if (signedness > IntegerType::Unsigned) return error(at, "invalid integer signedness ", unsigned(signedness));
    result = IntegerType::get(context, static_cast<unsigned>(width),
                              static_cast<IntegerType::SignednessSemantics>(signedness));
    return success();
  }
  case TypeKind::Vector: {
    uint64_t rank = 0;
    if (failed(cursor.readCount(rank, "vector rank"))) return failure();
    vorn::SmallVector<int64_t, 4> shape;
    int64_t elements = 1;
    for (uint64_t d = 0; d < rank; ++d) {
      uint64_t dim = 0;
      if (failed(cursor.readVarInt(dim, "vector dimension"))) return failure();
      if (dim == 0 || dim > uint64_t(VectorType::kMaxElements) / uint64_t(elements))
        return error(at, "vector dimension ", dim, " is zero or makes more elements than a vector may have");
      elements *= static_cast<int64_t>(dim);
      shape.push_back(static_cast<int64_t>(dim));
    }
    uint8_t scalableKind = 0;
    if (failed(cursor.readByte(scalableKind, "vector scalability"))) return failure();
    vorn::SmallVector<bool, 4> scalable;
    if (scalableKind == uint8_t(Scalable::PerDim)) {
      for (uint64_t d = 0; d < rank; ++d) {
        uint8_t flag = 0;
        if (failed(cursor.readByte(flag, "scalable flag"))) return failure();
        if (flag > 1) return error(cursor.offset() - 1, "invalid scalable flag ", unsigned(flag));
        scalable.push_back(flag != 0);
      }
    } else if (scalableKind != uint8_t(Scalable::None)) {
      return error(cursor.offset() - 1, "invalid vector scalability ", unsigned(scalableKind));
    }
    size_t elementAt = cursor.offset();
    Type element;
    if (failed(readTypeRef(cursor, element, "vector element type"))) return failure();
    // As in text: what the printer writes must read back.
    if (!element.isIntOrIndexOrFloat())
      return error(elementAt, "vector element type ", element, " is not an integer, index or float");
    result = VectorType::get(shape, element, scalable);
    return success();
  }
  case TypeKind::Function: {
    vorn::SmallVector<Type, 4> lists[2];
    for (auto &list : lists)
      if (failed(readList(cursor, "function type arity", list,
                          [&](Type &t) { return readTypeRef(cursor, t, "function type element"); })))
        return failure();
    result = FunctionType::get(context, lists[0], lists[1]);
    return success();
  }
  case TypeKind::Textual: {
    vorn::StringRef text;
    if (failed(readString(cursor, text, "type text"))) return failure();
    result = omta::parseType(text, context);
    if (!result) return error(at, "cannot parse the type '", text, "'");
    return success();
  }
  default:
    if (const KeywordType *keywordType = keywordTypeOfKind(kind)) {
      result = keywordType->get(context);
      return success();
    }
    return error(at, "unknown type kind ", unsigned(kind));
  }
}

LogicalResult Reader::readAttributes(Cursor &cursor) {
  return readList(cursor, "attribute count", attrs, [&](Attribute &attr) -> LogicalResult {
    size_t at = cursor.offset();
    deepestRef = 0;
    if (failed(readAttribute(cursor, attr))) return failure();
    attrFileLocs.push_back(fileLocRead.value_or(FilePosition{}));
    fileLocRead.reset();
    return checkEntryDepth(at, attrDepths);
  });
}

LogicalResult Reader::readAttribute(Cursor &cursor, Attribute &result) {
  size_t at = cursor.offset();
  uint8_t kind = 0;
  if (failed(cursor.readByte(kind, "attribute kind"))) return failure();
  switch (static_cast<AttrKind>(kind)) {
  case AttrKind::Integer: {
    Type type;
    uint64_t encoded = 0;
    if (failed(readTypeRef(cursor, type, "integer attribute type")) ||
        failed(cursor.readVarInt(encoded, "integer attribute value")))
      return failure();
    unsigned width;
    if (type.isIndex()) width = 64;
    else if (auto integer = vorn::dyn_cast<IntegerType>(type)) width = integer.getWidth();
    else return error(at, "integer attribute of the non-integer type ", type);
    // Stored sign-extended from the width; anything else is not a value of the type.
    int64_t value = zigZagDecode(encoded);
    if (vorn::APInt(width, static_cast<uint64_t>(value)).getSExtValue() != value)
      return error(at, "integer attribute value ", value, " does not fit its type ", type);
    result = IntegerAttr::get(type, value);
    return success();
  }
  case AttrKind::Float: {
    Type type;
    uint64_t bits = 0;
    if (failed(readTypeRef(cursor, type, "float attribute type")) ||
        failed(cursor.readFixed64(bits, "float attribute value")))
      return failure();
    auto floatType = vorn::dyn_cast<FloatType>(type);
    if (!floatType) return error(at, "float attribute of the non-float type ", type);
    // Infinities and NaNs print as bit patterns; a finite value must be one of the type's.
    double value = std::bit_cast<double>(bits);
    if (std::isfinite(value) && std::fabs(value) > floatType.getFormat().getLargestFinite())
      return error(at, "float attribute value is out of range for its type ", type);
    result = FloatAttr::get(type, value);
    return success();
  }
  case AttrKind::String: {
    StringAttr str;
    if (failed(readStringAttr(cursor, str, "string attribute"))) return failure();
    result = str;
    return success();
  }
  case AttrKind::Array: {
    vorn::SmallVector<Attribute, 8> elements;
    if (failed(readList(cursor, "array size", elements, [&](Attribute &element) {
          // No text writes a null element or value: a file must not either.
          return readAttrRef(cursor, element, /*required=*/true, "array element");
        })))
      return failure();
    result = ArrayAttr::get(context, elements);
    return success();
  }
  case AttrKind::Dictionary: {
    uint64_t n = 0;
    if (failed(cursor.readCount(n, "dictionary size"))) return failure();
    vorn::SmallVector<NamedAttribute, 8> entries;
    entries.reserve(n);
    for (uint64_t j = 0; j < n; ++j) {
      size_t entryAt = cursor.offset();
      StringAttr name;
      Attribute value;
      if (failed(readStringAttr(cursor, name, "dictionary key")) ||
          failed(readAttrRef(cursor, value, /*required=*/true, "dictionary value")))
        return failure();
      // Dictionaries are kept sorted and unique; a file that breaks this
      // would otherwise lose entries silently.
      if (!entries.empty() && !(entries.back().getNameStr() < name.getValue()))
        return error(entryAt, "dictionary keys are not sorted and unique ('", name.getValue(), "' after '",
                     entries.back().getNameStr(), "')");
      entries.emplace_back(name, value);
    }
    result = DictionaryAttr::getWithSorted(context, entries);
    return success();
  }
  case AttrKind::Type: {
    Type type;
    if (failed(readTypeRef(cursor, type, "type attribute"))) return failure();
    result = TypeAttr::get(type);
    return success();
  }
  case AttrKind::Unit: result = UnitAttr::get(context); return success();
  case AttrKind::UnknownLoc: result = UnknownLoc::get(context); return success();
  case AttrKind::FileLineColLoc: {
    StringAttr file;
    uint64_t line = 0, column = 0;
    if (failed(readStringAttr(cursor, file, "location file name")) ||
        failed(cursor.readVarInt(line, "location line")) || failed(cursor.readVarInt(column, "location column")))
      return failure();
    if (line > UINT32_MAX || column > UINT32_MAX) return error(at, "location line or column out of range");
    fileLocRead = FilePosition{file, static_cast<unsigned>(line), static_cast<unsigned>(column)};
    result = Attribute();
    return success();
  }
  case AttrKind::Textual: {
    vorn::StringRef text;
    if (failed(readString(cursor, text, "attribute text"))) return failure();
    result = omta::parseAttribute(text, context);
    if (!result) return error(at, "cannot parse the attribute '", text, "'");
    return success();
  }
  default: return error(at, "unknown attribute kind ", unsigned(kind));
  }
}

//===-- Operations ------------------------------------------------------------===//

LogicalResult ScopeReader::readHeader(Cursor &cursor) {
  // Each list: a count, then an index into the file's table per entry.
  auto readIndices = [&](vorn::SmallVector<uint64_t, 16> &indices, uint64_t size, const char *countWhat,
                         const char *what) {
    return file.readList(cursor, countWhat, indices,
                         [&](uint64_t &index) { return cursor.readIndex(index, size, what); });
  };
  vorn::SmallVector<uint64_t, 16> indices;
  if (failed(readIndices(indices, file.getOpNames().size(), "scope operation name count", "scope operation name")))
    return failure();
  for (uint64_t index : indices) ownOpNames.push_back(file.getOpNames()[index]);
  indices.clear();
  if (failed(readIndices(indices, file.getTypes().size(), "scope type count", "scope type"))) return failure();
  for (uint64_t index : indices) ownTypes.push_back(file.getTypes()[index]);
  indices.clear();
  if (failed(readIndices(indices, file.getAttrs().size(), "scope attribute count", "scope attribute")))
    return failure();
  for (uint64_t index : indices) {
    ownAttrs.push_back(file.getAttrs()[index]);
    ownAttrFileLocs.push_back(file.getAttrFileLocs()[index]);
  }
  // The locations of the records, in their order: checked here, so that the
  // records only take the next one.
  uint64_t count = 0;
  if (failed(cursor.readCount(count, "scope location count"))) return failure();
  locations.reserve(count);
  for (uint64_t i = 0; i < count; ++i) {
    size_t at = cursor.offset();
    uint64_t index = 0;
    if (failed(cursor.readIndex(index, file.getAttrs().size(), "scope location"))) return failure();
    if (const FilePosition &position = file.getAttrFileLocs()[index]; position.filename) {
      locations.push_back(Location::atFilePosition(position.filename, position.line, position.column));
      continue;
    }
    auto loc = vorn::dyn_cast<LocationAttr>(file.getAttrs()[index]);
    if (!loc) return file.error(at, "scope location is not a location: ", file.getAttrs()[index]);
    locations.push_back(loc);
  }
  opNames = ownOpNames;
  types = ownTypes;
  return success();
}

LogicalResult ScopeReader::readLocation(Cursor &cursor, std::optional<Location> &result, const char *what) {
  if (!ownTables) return file.readLocation(cursor, result, what);
  if (nextLocation == locations.size())
    return file.error(cursor.offset(), what, ": the scope lists only ", locations.size(), " locations");
  result = locations[nextLocation++];
  return success();
}

LogicalResult ScopeReader::defineValue(Value value, size_t offset) {
  uint64_t id = values.size();
  if (id >= numValues) return file.error(offset, "more values are defined than the ", numValues, " declared");
  values.push_back(value);
  valueRegions.push_back(currentRegion);
  if (!forwardRefs.empty())
    if (auto it = forwardRefs.find(id); it != forwardRefs.end()) {
      if (it->second.outermostUse < currentRegion)
        return file.error(offset, "value #", id, " is used outside the region that defines it");
      it->second.placeholder.replaceAllUsesWith(value);
      forwardRefs.erase(it);
    }
  return success();
}

LogicalResult ScopeReader::readOperand(Cursor &cursor, Value &result) {
  size_t at = cursor.offset();
  uint64_t id = 0;
  if (failed(cursor.readIndex(id, numValues, "operand value"))) return failure();
  if (id < values.size()) {
    if (!openRegions[valueRegions[id]])
      return file.error(at, "value #", id, " is used outside the region that defines it");
    result = values[id];
    return success();
  }
  auto [it, inserted] = forwardRefs.try_emplace(id);
  if (inserted) {
    if (!placeholders) placeholders = std::make_unique<Block>();
    it->second = {placeholders->addArgument(IndexType::get(context), file.getLoc()), currentRegion};
  }
  it->second.outermostUse = std::min(it->second.outermostUse, currentRegion);
  result = it->second.placeholder;
  return success();
}

// Reads the operation record up to its regions and creates the operation
// (with empty regions). Kept apart from readOp so that the recursion into
// regions does not carry an OperationState in every frame.
Operation *ScopeReader::createOp(Cursor &cursor, size_t start, unsigned depth, unsigned &numRegions,
                                 DictionaryAttr &discardable, bool &framed) {
  uint64_t nameIndex = 0;
  uint8_t mask = 0;
  if (failed(cursor.readIndex(nameIndex, opNames.size(), "operation name")) ||
      failed(cursor.readByte(mask, "operation flags")))
    return nullptr;
  const uint8_t known = file.getVersion() >= kFramedVersion ? OpMask::All : OpMask::AllOfVersion1;
  if (mask & ~known) {
    (void)file.error(cursor.offset() - 1, "unknown operation flags ", unsigned(mask));
    return nullptr;
  }
  framed = mask & OpMask::Framed;
  if (framed && !(mask & OpMask::Regions)) {
    (void)file.error(cursor.offset() - 1, "operation flags ", unsigned(mask), " frame regions without any");
    return nullptr;
  }
  if (framed && isFrame) {
    (void)file.error(cursor.offset() - 1, "a frame holds an operation with framed regions");
    return nullptr;
  }
  OperationName name = opNames[nameIndex];
  std::optional<Location> opLoc;
  if (failed(readLocation(cursor, opLoc, "operation location"))) return nullptr;
  OperationState state(*opLoc, name);

  if (mask & OpMask::Attributes) {
    size_t at = cursor.offset();
    Attribute attr;
    if (failed(readAttrRef(cursor, attr, /*required=*/true, "attribute dictionary"))) return nullptr;
    discardable = vorn::dyn_cast<DictionaryAttr>(attr);
    if (!discardable) {
      (void)file.error(at, "operation attributes are not a dictionary: ", attr);
      return nullptr;
    }
  }

  if (name.hasInterface<BytecodeOpInterface>()) {
    // The operation reads its own properties from a window of their own, so
    // it can neither read past them nor leave some unread unnoticed.
    uint64_t length = 0;
    if (mask & OpMask::Properties)
      if (failed(cursor.readCount(length, "properties length"))) return nullptr;
    Cursor properties = cursor.take(length);
    PropertiesReader propertiesReader(file, *this, properties, name);
    if (failed(BytecodeOpInterface::readProperties(name, propertiesReader, state))) return nullptr;
    if (!properties.empty()) {
      (void)file.error(properties.offset(), properties.remaining(), " unread bytes in the properties of '",
                       name.getStringRef(), "'");
      return nullptr;
    }
  } else if (mask & OpMask::Properties) {
    if (failed(readAttrRef(cursor, state.propertiesAttr, /*required=*/true, "properties attribute"))) return nullptr;
  }

  if ((mask & OpMask::Results) && failed(file.readList(cursor, "result count", state.types, [&](Type &type) {
        return readTypeRef(cursor, type, "result type");
      })))
    return nullptr;
  if ((mask & OpMask::Operands) && failed(file.readList(cursor, "operand count", state.operands,
                                                        [&](Value &value) { return readOperand(cursor, value); })))
    return nullptr;
  if (mask & OpMask::Regions) {
    uint64_t n = 0;
    if (failed(cursor.readCount(n, "region count"))) return nullptr;
    if (n && depth >= kMaxBytecodeNestingDepth) {
      (void)file.error(start, "regions are nested more than ", kMaxBytecodeNestingDepth, " deep");
      return nullptr;
    }
    if (n && depth + 1 == kMaxBytecodeNestingDepth && !deepestRegionAt) deepestRegionAt = start;
    if (n > UINT32_MAX) {
      (void)file.error(start, "region count ", n, " is too large");
      return nullptr;
    }
    numRegions = static_cast<unsigned>(n);
    for (unsigned i = 0; i < numRegions; ++i) state.addRegion();
  }

  Operation *op = Operation::create(state);
  if (!op) (void)file.error(start, "cannot create the operation '", name.getStringRef(), "'");
  return op;
}

LogicalResult ScopeReader::readOp(Cursor &cursor, Block &block, unsigned depth) {
  size_t start = cursor.offset();
  unsigned numRegions = 0;
  DictionaryAttr discardable;
  bool framed = false;
  Operation *op = createOp(cursor, start, depth, numRegions, discardable, framed);
  if (!op) return failure();
  block.push_back(op); // owned by the IR from here on, also if reading fails
  if (discardable) op->setDiscardableAttrs(discardable);
  for (unsigned i = 0; i < op->getNumResults(); ++i)
    if (failed(defineValue(op->getResult(i), start))) return failure();
  if (framed) {
    uint64_t length = 0;
    if (failed(cursor.readCount(length, "frame length"))) return failure();
    file.deferFrame(op, cursor.take(length), depth + 1);
    return success();
  }
  for (unsigned i = 0; i < numRegions; ++i)
    if (failed(readRegion(cursor, op->getRegion(i), depth + 1))) return failure();
  return success();
}

LogicalResult ScopeReader::readOps(Cursor &cursor, Block &block, unsigned depth) {
  uint64_t n = 0;
  if (failed(cursor.readCount(n, "operation count"))) return failure();
  for (uint64_t i = 0; i < n; ++i)
    if (failed(readOp(cursor, block, depth))) return failure();
  return success();
}

LogicalResult ScopeReader::readRegion(Cursor &cursor, Region &region, unsigned depth) {
  const uint32_t enclosing = currentRegion;
  currentRegion = static_cast<uint32_t>(openRegions.size());
  openRegions.push_back(true);
  uint64_t numBlocks = 0;
  if (failed(cursor.readCount(numBlocks, "block count"))) return failure();
  for (uint64_t b = 0; b < numBlocks; ++b) {
    Block &block = region.emplaceBlock();
    uint64_t numArgs = 0;
    if (failed(cursor.readCount(numArgs, "block argument count"))) return failure();
    for (uint64_t i = 0; i < numArgs; ++i) {
      size_t at = cursor.offset();
      Type type;
      std::optional<Location> argLoc;
      if (failed(readTypeRef(cursor, type, "block argument type")) ||
          failed(readLocation(cursor, argLoc, "block argument location")) ||
          failed(defineValue(block.addArgument(type, *argLoc), at)))
        return failure();
    }
    if (failed(readOps(cursor, block, depth))) return failure();
  }
  openRegions[currentRegion] = false;
  currentRegion = enclosing;
  return success();
}

LogicalResult ScopeReader::readValueCount(Cursor &cursor) {
  // Every value takes at least a byte (its type), which bounds the count.
  if (failed(cursor.readCount(numValues, "value count"))) return failure();
  values.reserve(numValues);
  return success();
}

LogicalResult ScopeReader::checkAllDefined(const Cursor &cursor) {
  if (!forwardRefs.empty()) {
    uint64_t first = UINT64_MAX;
    for (const auto &entry : forwardRefs) first = std::min(first, entry.first);
    return file.error(cursor.offset(), "value #", first, " is used but never defined");
  }
  if (values.size() != numValues)
    return file.error(cursor.offset(), numValues, " values are declared but ", values.size(), " defined");
  if (nextLocation != locations.size())
    return file.error(cursor.offset(), "the scope lists ", locations.size(), " locations but ", nextLocation,
                      " are used");
  return success();
}

LogicalResult ScopeReader::readTop(Cursor &cursor, Block &top) {
  if (failed(readValueCount(cursor)) || failed(readOps(cursor, top, 0))) return failure();
  return checkAllDefined(cursor);
}

LogicalResult ScopeReader::readFrame(Cursor &cursor, Operation *owner, unsigned depth) {
  if (failed(readHeader(cursor)) || failed(readValueCount(cursor))) return failure();
  for (Region &region : owner->getRegions())
    if (failed(readRegion(cursor, region, depth))) return failure();
  if (failed(checkAllDefined(cursor))) return failure();
  if (!cursor.empty())
    return file.error(cursor.offset(), cursor.remaining(), " unread bytes at the end of the frame of '",
                      owner->getName().getStringRef(), "'");
  return success();
}

//===-- Frames ----------------------------------------------------------------===//

Reader::~Reader() = default;

void Reader::deferFrame(Operation *owner, Cursor window, unsigned depth) {
  const uint8_t *begin = base() + window.offset();
  frames.push_back({owner, begin, begin + window.remaining(), depth, nullptr, {}, false});
  // What the top level reports from here on comes after this frame's reports.
  capture.reset();
  capture.emplace(context->getDiagEngine(), segments.emplace_back());
}

// Reads the frames on the context's threads, then reports in file order what
// the top level and the frames reported, up to the first frame that failed.
LogicalResult Reader::readFrames() {
  capture.reset();
  context->getThreadPool().parallelFor(frames.size(), [&](size_t i) {
    Frame &frame = frames[i];
    DiagnosticEngine::Capture held(context->getDiagEngine(), frame.diagnostics);
    frame.reader = std::make_unique<ScopeReader>(*this, /*isFrame=*/true);
    Cursor cursor(*this, frame.begin, frame.end);
    frame.ok = succeeded(frame.reader->readFrame(cursor, frame.owner, frame.depth));
  });
  DiagnosticEngine &engine = context->getDiagEngine();
  auto emitAll = [&](std::vector<Diagnostic> &diagnostics) {
    for (Diagnostic &diag : diagnostics) engine.emit(std::move(diag));
  };
  for (size_t i = 0; i < frames.size(); ++i) {
    emitAll(segments[i]);
    emitAll(frames[i].diagnostics);
    if (!frames[i].ok) return failure();
  }
  emitAll(segments[frames.size()]);
  return success();
}

LogicalResult Reader::readIR(Cursor &file, ScopeReader &top, Block &body) {
  Cursor payload = file;
  if (failed(readSection(file, Section::IR, payload))) return failure();
  if (version >= kFramedVersion && failed(top.readHeader(payload))) return failure();
  if (version < kFramedVersion) top.useFileTables();
  if (failed(top.readTop(payload, body)) || failed(finishSection(payload, Section::IR))) return failure();
  if (!file.empty()) return error(file.offset(), file.remaining(), " trailing bytes after the IR section");
  return success();
}

//===-- File ------------------------------------------------------------------===//

LogicalResult Reader::readHeader(Cursor &file) {
  if (!isBytecode(buffer)) return error(0, "the input does not start with the bytecode magic bytes");
  (void)file.takeBytes(kMagic.size());
  size_t at = file.offset();
  if (failed(file.readVarInt(version, "version"))) return failure();
  if (version == 0) return error(at, "invalid version 0");
  if (version > kVersion)
    return emitError(loc) << "bytecode version " << version << " is newer than version " << kVersion
                          << ", the newest this reader supports";
  if (version < kFirstChecksumVersion) return success();
  // Checked before anything else is read: a damaged file is refused whole,
  // wherever the damage is, rather than read as some other IR.
  uint64_t checksum = 0;
  size_t contentsAt = file.offset();
  if (version >= kTrailingChecksumVersion) {
    if (file.remaining() < kChecksumBytes) return error(file.offset(), "truncated checksum");
    Cursor trailer = file;
    (void)trailer.takeBytes(file.remaining() - kChecksumBytes);
    (void)trailer.readFixed64(checksum, "checksum");
    file = file.take(file.remaining() - kChecksumBytes);
  } else if (failed(file.readFixed64(checksum, "checksum"))) {
    return failure();
  } else {
    contentsAt = file.offset();
  }
  if (checksum == vorn::xxh3_64bits(buffer.data() + contentsAt, file.remaining())) return success();
  // Version 2 said no more; since, the offset is the checksum's, like every
  // other fault's.
  if (version < kTrailingChecksumVersion) return emitError(loc) << "malformed bytecode: checksum mismatch";
  return error(buffer.size() - kChecksumBytes, "checksum mismatch");
}

LogicalResult Reader::readSection(Cursor &file, Section id, Cursor &payload) {
  // `id` comes from the caller and not from the input, so it can index the names before anything
  // has been checked.
  const char *name = kSectionNames[size_t(id)];
  size_t at = file.offset();
  uint8_t got = 0;
  if (failed(file.readByte(got, "section id"))) return failure();
  if (got != uint8_t(id))
    return error(at, "expected the ", name, " section (id ", unsigned(id), "), found section id ", unsigned(got));
  uint64_t length = 0;
  if (failed(file.readCount(length, "section length"))) return failure();
  // `file` now stands after the section, whatever its reader makes of the window, and that reader
  // cannot run into the next section.
  payload = file.take(length);
  return success();
}

// A switch rather than a table of member pointers: g++'s bounds sanitizer
// misreads an index into an array of member-function pointers.
LogicalResult Reader::readTable(Section id, Cursor &payload) {
  switch (id) {
  case Section::Strings: return readStrings(payload);
  case Section::Dialects: return readDialects(payload);
  case Section::OpNames: return readOpNames(payload);
  case Section::Types: return readTypes(payload);
  case Section::Attributes: return readAttributes(payload);
  case Section::IR:
  case Section::Count: break;
  }
  return error(payload.offset(), "no table section ", unsigned(id));
}

// Leftover bytes are an error rather than being skipped, so a section whose length and content
// disagree is noticed.
LogicalResult Reader::finishSection(const Cursor &payload, Section id) {
  if (payload.empty()) return success();
  return error(payload.offset(), payload.remaining(), " unread bytes at the end of the ", kSectionNames[size_t(id)],
               " section");
}

OwningOpRef<ModuleOp> Reader::read() {
  context->getOrLoadDialect<BuiltinDialect>();
  const auto *begin = base();
  Cursor file(*this, begin, begin + buffer.size());
  if (failed(readHeader(file))) return {};

  for (Section id : {Section::Strings, Section::Dialects, Section::OpNames, Section::Types, Section::Attributes}) {
    Cursor payload = file;
    if (failed(readSection(file, id, payload)) || failed(readTable(id, payload)) || failed(finishSection(payload, id)))
      return {};
  }

  // Top-level operations are read into a module; when they are exactly one
  // module, that module is the result, as with text. The scope outlives the
  // IR, which may still use its placeholders.
  ScopeReader top(*this, /*isFrame=*/false);
  OwningOpRef<ModuleOp> wrapper(ModuleOp::create(loc));
  // Files with frames: the top level first, its reports held back, then
  // the frames.
  if (version >= kFramedVersion) capture.emplace(context->getDiagEngine(), segments.emplace_back());
  LogicalResult readTop = readIR(file, top, *wrapper->getBody());
  if (version >= kFramedVersion && (failed(readFrames()) || failed(readTop))) return {};
  if (failed(readTop)) return {};

  Block *body = wrapper->getBody();
  if (body->getNumOperations() == 1)
    if (auto module = vorn::dyn_cast<ModuleOp>(body->front())) {
      body->remove(module);
      return OwningOpRef<ModuleOp>(module);
    }
  std::optional<size_t> deepestRegionAt = top.deepestRegionAt;
  for (const Frame &frame : frames)
    if (frame.reader->deepestRegionAt && (!deepestRegionAt || *frame.reader->deepestRegionAt < *deepestRegionAt))
      deepestRegionAt = frame.reader->deepestRegionAt;
  if (deepestRegionAt) {
    (void)error(*deepestRegionAt, "regions are nested more than ", kMaxBytecodeNestingDepth,
                " deep in the module that holds the top-level operations");
    return {};
  }
  return wrapper;
}

} // namespace

OwningOpRef<ModuleOp> readBytecode(vorn::StringRef buffer, OMTAContext *context, vorn::StringRef bufferName) {
  if (!context) report_fatal_error("readBytecode: the context is null");
  Reader reader(buffer, context, bufferName);
  return reader.read();
}

} // namespace omta
