// SPDX-License-Identifier: Apache-2.0
// The textual printer: types, attributes, locations and operations, and the
// printer objects that dialects and operations write their custom forms with.
//
// Whatever is printed here must read back through the parser to the same IR,
// and printing that IR again must give the same text.
#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "omta/IR/Block.h"
#include "omta/IR/BuiltinDialect.h"
#include "omta/IR/BuiltinTypes.h"
#include "omta/IR/Dialect.h"
#include "omta/IR/Location.h"
#include "omta/IR/OpDefinition.h"
#include "omta/IR/OpImplementation.h"
#include "vorn/STLExtras.h"
#include "vorn/SegmentedVector.h"
#include "vorn/raw_ostream.h"

namespace omta {

// The parser interfaces are abstract; their destructors anchor the vtables.
AsmParser::~AsmParser() = default;
DialectAsmParser::~DialectAsmParser() = default;
OpAsmParser::~OpAsmParser() = default;
AsmPrinter::~AsmPrinter() = default;
DialectAsmPrinter::~DialectAsmPrinter() = default;
OpAsmPrinter::~OpAsmPrinter() = default;

namespace {

//===----------------------------------------------------------------------===//
// Lexical helpers: what the lexer accepts bare, everything else is quoted.
//===----------------------------------------------------------------------===//

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isIdentifierStart(char c) { return isLetter(c) || c == '_'; }
bool isIdentifierChar(char c) { return isLetter(c) || isDigit(c) || c == '_' || c == '$' || c == '.'; }

// A bare identifier: keywords, attribute names, dialect mnemonics.
bool isBareIdentifier(vorn::StringRef text) {
  if (text.empty() || !isIdentifierStart(text.front())) return false;
  for (char c : text)
    if (!isIdentifierChar(c)) return false;
  return true;
}

// Symbol names after '@' also admit '-'.
bool isBareSymbolName(vorn::StringRef text) {
  if (text.empty() || !isIdentifierStart(text.front())) return false;
  for (char c : text)
    if (!isIdentifierChar(c) && c != '-') return false;
  return true;
}

void writeQuoted(vorn::raw_ostream &os, vorn::StringRef text) {
  os << '"';
  os.write_escaped(text);
  os << '"';
}

void writeKeywordOrString(vorn::raw_ostream &os, vorn::StringRef text) {
  if (isBareIdentifier(text)) os << text;
  else writeQuoted(os, text);
}

// The shortest text that reads back to `value` in its type (a float
// attribute holds a value of its type exactly): that of a float for f32, of
// a double for f64. The narrower formats have no C++ type; their text is the
// fewest significant digits that round back to the value, or the value's
// plain decimal digits when those are shorter (65504, not 6.55e+04), as
// std::to_chars chooses for the others.
vorn::StringRef writeShortestDigits(char (&buf)[64], double value, Type type) {
  auto floatType = vorn::dyn_cast<FloatType>(type);
  char *end = buf + sizeof(buf);
  if (!floatType || vorn::isa<Float64Type>(type))
    return vorn::StringRef(buf, static_cast<size_t>(std::to_chars(buf, end, value).ptr - buf));
  if (vorn::isa<Float32Type>(type))
    return vorn::StringRef(buf, static_cast<size_t>(std::to_chars(buf, end, static_cast<float>(value)).ptr - buf));
  const FloatFormat &format = floatType.getFormat();
  char *fewest = buf;
  for (int precision = 1; precision <= 17; ++precision) {
    fewest = std::to_chars(buf, end, value, std::chars_format::general, precision).ptr;
    double back = 0;
    std::from_chars(buf, fewest, back);
    if (format.round(back) == value) break;
  }
  char plain[sizeof(buf)];
  char *plainEnd = std::to_chars(plain, plain + sizeof(plain), value, std::chars_format::fixed).ptr;
  if (plainEnd - plain <= fewest - buf) {
    std::copy(plain, plainEnd, buf);
    fewest = buf + (plainEnd - plain);
  }
  return vorn::StringRef(buf, static_cast<size_t>(fewest - buf));
}

// A float literal that reads back to exactly the same value of its type: the
// shortest round-tripping digits, always with a '.' so that the lexer sees a
// float.
// Infinities and NaNs have no decimal spelling; they print as the bit pattern
// of their type ("0x7C00 : f16"), which the parser reads as such.
void writeFloat(vorn::raw_ostream &os, double value, Type type) {
  if (!std::isfinite(value)) {
    uint64_t bits;
    auto floatType = vorn::dyn_cast<FloatType>(type);
    if (!floatType || vorn::isa<Float64Type>(type)) {
      bits = std::bit_cast<uint64_t>(value);
    } else {
      const FloatFormat &format = floatType.getFormat();
      uint64_t sign = std::signbit(value) ? 1 : 0;
      uint64_t mantissa = std::isnan(value) ? uint64_t(1) << (format.mantissaBits - 1) : 0;
      bits = (sign << (format.exponentBits + format.mantissaBits)) |
             (vorn::APInt::mask(format.exponentBits) << format.mantissaBits) | mantissa;
    }
    static constexpr char hex[] = "0123456789ABCDEF";
    char buf[16];
    unsigned n = 0;
    do {
      buf[n++] = hex[bits & 15];
      bits >>= 4;
    } while (bits);
    os << "0x";
    while (n) os << buf[--n];
    return;
  }
  char buf[64];
  vorn::StringRef digits = writeShortestDigits(buf, value, type);
  size_t exponent = digits.find('e');
  vorn::StringRef mantissa = digits.take_front(exponent);
  os << mantissa;
  if (mantissa.find('.') == vorn::StringRef::npos) os << ".0";
  if (exponent != vorn::StringRef::npos) os << digits.substr(exponent);
}

//===----------------------------------------------------------------------===//
// Aliases
//===----------------------------------------------------------------------===//

// A type or attribute whose text is longer than this is printed once, as an
// alias defined ahead of the operations, when it would otherwise be printed
// more than once. Below it, repeating the text costs less than reading an
// alias; above it, shared values (a table that refers to one entry twice,
// level after level) could print text exponential in the size of the IR.
constexpr uint64_t kAliasThreshold = 1024;

// The aliases one print defines, in an order where a definition uses only
// those before it.
class AliasTable {
public:
  struct Definition {
    const void *value; // a type or attribute storage
    bool isType;
  };

  bool empty() const { return names.empty(); }
  // The name of `value`'s alias ("attr3", "type0"), or empty.
  vorn::StringRef lookup(const void *value) const {
    auto it = names.find(value);
    return it == names.end() ? vorn::StringRef() : vorn::StringRef(it->second);
  }
  void define(const void *value, bool isType) {
    unsigned &count = isType ? numTypes : numAttrs;
    names.emplace(value, (isType ? "type" : "attr") + std::to_string(count++));
    definitions.push_back({value, isType});
  }
  vorn::ArrayRef<Definition> getDefinitions() const { return definitions; }

private:
  vorn::DenseMap<const void *, std::string> names;
  std::vector<Definition> definitions;
  unsigned numTypes = 0, numAttrs = 0;
};

// The children the printer writes within a type or attribute, as the values
// they are (a dictionary's names are keywords, not attributes).
template <typename Fn> void forEachPrintedChild(Type type, Fn &&fn) {
  if (auto vector = vorn::dyn_cast<VectorType>(type)) {
    fn(vector.getElementType());
  } else if (auto function = vorn::dyn_cast<FunctionType>(type)) {
    for (Type t : function.getInputs()) fn(t);
    for (Type t : function.getResults()) fn(t);
  }
}
template <typename AttrFn, typename TypeFn> void forEachPrintedChild(Attribute attr, AttrFn &&onAttr, TypeFn &&onType) {
  if (auto dict = vorn::dyn_cast<DictionaryAttr>(attr)) {
    for (const NamedAttribute &entry : dict)
      if (entry.getValue()) onAttr(entry.getValue());
    return;
  }
  // Integers and floats hold only their type, which is never large.
  if (vorn::isa<IntegerAttr, FloatAttr>(attr)) return;
  attr.walkImmediateSubElements(onAttr, onType);
}

//===----------------------------------------------------------------------===//
// Types and attributes
//===----------------------------------------------------------------------===//

// Writes types and attributes, counting the levels of nesting around them as
// the parser will: a value that would take it past its limit is not written
// (a marker stands in its place and `tooDeep` is set), so that what is
// printed always reads back, and the recursion here stays as shallow as the
// parser's. With an alias table, an aliased value is written as its name.
class ValueWriter {
public:
  explicit ValueWriter(vorn::raw_ostream &os, const AliasTable *aliases = nullptr)
      : os(os), aliases(aliases && !aliases->empty() ? aliases : nullptr) {}

  void writeType(Type type);
  void writeAttribute(Attribute attr, bool withType);
  void writeTypeList(TypeRange types) {
    writeCommaList(types.size(), [&](size_t i) { writeType(types[i]); });
  }
  // `count` elements, comma separated, until a cut (printAtMost) stops them.
  template <typename WriteElement> void writeCommaList(size_t count, WriteElement writeElement) {
    for (size_t i = 0; i < count && !stopped(); ++i) {
      if (i) os << ", ";
      writeElement(i);
    }
  }
  // An operation's "(inputs) -> results", a level of its own, as a type.
  void writeFunctionalType(TypeRange inputs, TypeRange results) {
    if (!fits(1)) return;
    Nested nested(level);
    writeFunctionalTypeBody(inputs, results);
  }
  void writeNamedAttribute(const NamedAttribute &attr) { writeNamedAttribute(attr.getNameStr(), attr.getValue()); }
  void writeNamedAttribute(vorn::StringRef name, Attribute value);
  // The entries of `dict` as a dictionary one level in (`<{...}>`); false
  // when it does not fit.
  bool enterDictionary(unsigned depth) { return fits(depth); }
  void writeAliasDefinition(const AliasTable::Definition &definition);
  const AliasTable *getAliases() const { return aliases; }

  vorn::raw_ostream &os;
  // The levels of nesting around what is written next.
  unsigned level = 0;
  bool tooDeep = false;
  // Where in `os` writing stops (printAtMost), and whether it did.
  uint64_t stopAt = UINT64_MAX;
  bool cut = false;
  bool stopped() {
    if (os.tell() < stopAt) return false;
    cut = true;
    return true;
  }

  struct Nested {
    explicit Nested(unsigned &level) : level(level) { ++level; }
    ~Nested() { --level; }
    Nested(const Nested &) = delete;
    Nested &operator=(const Nested &) = delete;
    unsigned &level;
  };

private:
  bool fits(unsigned depth) {
    if (level + depth <= kMaxParserNestingDepth) return true;
    os << "<<NESTED TOO DEEP>>";
    tooDeep = true;
    return false;
  }
  // Writes the alias name when `value` has one (unless it is being defined).
  bool writeAlias(const void *value, char sigil) {
    if (!aliases || value == defining) return false;
    vorn::StringRef name = aliases->lookup(value);
    if (name.empty()) return false;
    os << sigil << name;
    return true;
  }
  void writeFunctionalTypeBody(TypeRange inputs, TypeRange results);
  void writeVectorType(VectorType type);
  template <typename T, typename PrintFn>
  void writeDialectBody(char sigil, T value, vorn::StringRef registeredName, PrintFn print);

  const AliasTable *aliases;
  const void *defining = nullptr;
};

// "(inputs) -> results": one result is bare unless it is itself a function
// type, whose own arrow would otherwise bind the wrong way.
void ValueWriter::writeFunctionalTypeBody(TypeRange inputs, TypeRange results) {
  os << '(';
  writeTypeList(inputs);
  os << ") -> ";
  if (results.size() == 1 && !vorn::isa<FunctionType>(results.front())) {
    writeType(results.front());
    return;
  }
  os << '(';
  writeTypeList(results);
  os << ')';
}

void ValueWriter::writeVectorType(VectorType type) {
  os << "vector<";
  vorn::ArrayRef<int64_t> shape = type.getShape();
  vorn::ArrayRef<bool> scalable = type.getScalableDims();
  for (size_t i = 0; i < shape.size(); ++i) {
    bool isScalable = i < scalable.size() && scalable[i];
    if (isScalable) os << '[';
    os << static_cast<long long>(shape[i]);
    if (isScalable) os << ']';
    os << 'x';
  }
  writeType(type.getElementType());
  os << '>';
}

void ValueWriter::writeType(Type type) {
  if (!type) {
    os << "<<NULL TYPE>>";
    return;
  }
  if (stopped() || !fits(type.getNestingDepth()) || writeAlias(type.getAsOpaquePointer(), '!')) return;
  Nested nested(level);
  if (auto integer = vorn::dyn_cast<IntegerType>(type)) {
    os << IntegerType::kSignednessPrefixes[integer.getSignedness()] << integer.getWidth();
    return;
  }
  if (const KeywordType *keywordType = lookupKeywordType(type)) {
    os << keywordType->keyword;
    return;
  }
  if (auto vector = vorn::dyn_cast<VectorType>(type)) {
    writeVectorType(vector);
    return;
  }
  if (auto function = vorn::dyn_cast<FunctionType>(type)) {
    writeFunctionalTypeBody(function.getInputs(), function.getResults());
    return;
  }
  writeDialectBody('!', type, type.getAbstractType().name,
                   [&](DialectAsmPrinter &printer) { type.getDialect().printType(type, printer); });
}

void writeLocation(vorn::raw_ostream &os, Location loc, LocationCursor &cursor) {
  os << "loc(";
  if (std::optional<FilePosition> file = loc.getFilePosition(cursor)) {
    writeQuoted(os, file->filename.getValue());
    os << ':' << file->line << ':' << file->column;
  } else {
    os << "unknown";
  }
  os << ')';
}

void ValueWriter::writeNamedAttribute(vorn::StringRef name, Attribute value) {
  writeKeywordOrString(os, name);
  // A unit value is the presence of the name alone.
  if (vorn::isa<UnitAttr>(value)) return;
  os << " = ";
  writeAttribute(value, /*withType=*/true);
}

void ValueWriter::writeAttribute(Attribute attr, bool withType) {
  if (!attr) {
    os << "<<NULL ATTRIBUTE>>";
    return;
  }
  if (stopped() || !fits(attr.getNestingDepth()) || writeAlias(attr.getAsOpaquePointer(), '#')) return;
  Nested nested(level);
  if (auto boolean = vorn::dyn_cast<BoolAttr>(attr)) {
    os << (boolean.getValue() ? "true" : "false");
    return;
  }
  if (auto integer = vorn::dyn_cast<IntegerAttr>(attr)) {
    Type type = integer.getType();
    if (type.isUnsignedInteger()) os << static_cast<unsigned long long>(integer.getUInt());
    else os << static_cast<long long>(integer.getSInt());
    if (withType) {
      os << " : ";
      writeType(type);
    }
    return;
  }
  if (auto fp = vorn::dyn_cast<FloatAttr>(attr)) {
    writeFloat(os, fp.getValueAsDouble(), fp.getType());
    os << " : ";
    writeType(fp.getType());
    return;
  }
  if (auto string = vorn::dyn_cast<StringAttr>(attr)) {
    writeQuoted(os, string.getValue());
    return;
  }
  if (auto array = vorn::dyn_cast<ArrayAttr>(attr)) {
    os << '[';
    vorn::ArrayRef<Attribute> elements = array.getValue();
    writeCommaList(elements.size(), [&](size_t i) { writeAttribute(elements[i], /*withType=*/true); });
    os << ']';
    return;
  }
  if (auto dict = vorn::dyn_cast<DictionaryAttr>(attr)) {
    os << '{';
    vorn::ArrayRef<NamedAttribute> entries = dict.getValue();
    writeCommaList(entries.size(), [&](size_t i) { writeNamedAttribute(entries[i]); });
    os << '}';
    return;
  }
  if (vorn::isa<UnitAttr>(attr)) {
    os << "unit";
    return;
  }
  if (auto type = vorn::dyn_cast<TypeAttr>(attr)) {
    writeType(type.getValue());
    return;
  }
  if (auto loc = vorn::dyn_cast<LocationAttr>(attr)) {
    LocationCursor cursor;
    writeLocation(os, loc, cursor);
    return;
  }
  writeDialectBody('#', attr, attr.getAbstractAttribute().name,
                   [&](DialectAsmPrinter &printer) { attr.getDialect().printAttribute(attr, printer); });
}

void ValueWriter::writeAliasDefinition(const AliasTable::Definition &definition) {
  os << (definition.isType ? '!' : '#') << aliases->lookup(definition.value) << " = ";
  defining = definition.value;
  if (definition.isType) writeType(Type::getFromOpaquePointer(definition.value));
  else writeAttribute(Attribute::getFromOpaquePointer(definition.value), /*withType=*/true);
  defining = nullptr;
  os << '\n';
}

//===----------------------------------------------------------------------===//
// Printer objects
//===----------------------------------------------------------------------===//

// The AsmPrinter part shared by the dialect and the operation printers.
template <typename Interface> class PrinterBase : public Interface {
public:
  explicit PrinterBase(ValueWriter &writer) : writer(writer), os(writer.os) {}

  vorn::raw_ostream &getStream() const override { return os; }
  void printType(Type type) override { writer.writeType(type); }
  void printAttribute(Attribute attr) override { writer.writeAttribute(attr, /*withType=*/true); }
  void printAttributeWithoutType(Attribute attr) override { writer.writeAttribute(attr, /*withType=*/false); }
  // Dialects ask for no aliases of their own; large repeated values get
  // theirs from the printer.
  LogicalResult printAlias(Attribute) override { return failure(); }
  LogicalResult printAlias(Type) override { return failure(); }
  void printKeywordOrString(vorn::StringRef keyword) override { writeKeywordOrString(os, keyword); }
  void printString(vorn::StringRef text) override { writeQuoted(os, text); }

protected:
  ValueWriter &writer;
  vorn::raw_ostream &os;
};

class DialectPrinter final : public PrinterBase<DialectAsmPrinter> {
public:
  using PrinterBase::PrinterBase;
};

template <typename T, typename PrintFn>
void ValueWriter::writeDialectBody(char sigil, T value, vorn::StringRef registeredName, PrintFn print) {
  vorn::StringRef ns = value.getDialect().getNamespace();
  os << sigil << ns << '.';
  uint64_t before = os.tell();
  DialectPrinter printer(*this);
  print(printer);
  if (os.tell() != before) return;
  vorn::StringRef mnemonic = registeredName;
  if (mnemonic.starts_with(ns) && mnemonic.substr(ns.size()).starts_with("."))
    mnemonic = mnemonic.drop_front(ns.size() + 1);
  os << mnemonic;
}

//===----------------------------------------------------------------------===//
// Value names
//===----------------------------------------------------------------------===//

// Names every value the printed operation defines before anything is written,
// so that custom printers may print operands and regions in any order.
// Results are %0, %1, ... and block arguments %arg0, %arg1, ..., counted in
// text order. A region that uses nothing defined outside it (a function body,
// typically) starts again from %0 and %arg0: the parser lets its names shadow
// outer ones, and it refers to none of those. Other regions go on counting,
// so that no name they define hides one they use. A use before its definition
// would read an outer value of the same name, so a region holding one goes on
// counting too.
//
// No hash table: every value defined within the printed operation gets a
// dense id in text order, kept in the value's scratch slot and checked
// against this printer's own table (a slot holding another walk's id, or
// nothing, fails the check). A printer started on the same thread while
// another one works on the same IR (printing an operation inside a
// diagnostic) puts the slots back as it found them when it is done. Printers
// of disjoint IR on other threads touch other values' slots, and read a
// foreign slot only to find it is not theirs; the slots are accessed
// atomically so that such a read is no race. A printer of IR that another
// thread's printer is numbering keeps its ids in a table of its own
// (OMTAContext::claimValueSlots).
class ValueNames {
public:
  explicit ValueNames(Operation *root) : root(root) {
    if (!root->getContext()->claimValueSlots(root)) ownIds.emplace();
    planParts();
    Walk walk;
    analyse(walk, root);
    analyseParts();
    // The first walk numbered every region as if it started again, which is
    // right unless one goes on counting.
    if (std::find(continuing.begin(), continuing.end(), 1) == continuing.end()) return;
    nextResult = nextArgument = 0;
    numberOperation(root);
  }
  ~ValueNames() {
    if (ownIds) return;
    for (size_t i = 0; i < entries.size(); ++i)
      if (entries[i].value) slot(entries[i].value).store(entries[i].saved, std::memory_order_relaxed);
    root->getContext()->releaseValueSlots(root);
  }
  ValueNames(const ValueNames &) = delete;
  ValueNames &operator=(const ValueNames &) = delete;

  void print(vorn::raw_ostream &os, Value value) const {
    if (!value) {
      os << "<<NULL VALUE>>";
      return;
    }
    const Entry *entry = find(value);
    if (!entry) {
      os << "<<UNKNOWN SSA VALUE>>";
      return;
    }
    if (auto result = vorn::dyn_cast<OpResult>(value)) {
      os << '%' << entry->number;
      if (result.getOwner()->getNumResults() > 1) os << '#' << result.getResultNumber();
      return;
    }
    os << "%arg" << entry->number;
  }

  // The "%0 = " / "%0:2 = " prefix of an operation with results.
  void printResultNames(vorn::raw_ostream &os, Operation *op) const {
    unsigned count = op->getNumResults();
    if (count == 0) return;
    // Only a region handed in from outside the printed operation is unnamed.
    if (const Entry *entry = find(op->getResult(0))) os << '%' << entry->number;
    else os << "<<UNKNOWN SSA VALUE>>";
    if (count > 1) os << ':' << count;
    os << " = ";
  }

  // Whether the operation at `position` in `block`, a block of the printed
  // operation's own regions, has regions and uses no value defined outside
  // them, so that it may be printed on its own.
  bool isSelfContained(const Block &block, size_t position) const {
    for (const auto &[start, first] : topLevelBlocks)
      if (start == &block) return first + position < selfContained.size() && selfContained[first + position];
    return false;
  }

private:
  struct Entry {
    detail::ValueImpl *value;
    unsigned number;
    uint32_t saved; // the slot as it was before this walk
  };
  struct OpenRegion {
    const Region *region;
    size_t index; // in `continuing`
  };

  static std::atomic_ref<uint32_t> slot(detail::ValueImpl *value) {
    return std::atomic_ref<uint32_t>(value->localNumber);
  }
  // The entry of a value this walk has seen, else null.
  const Entry *find(Value value) const {
    std::optional<uint32_t> id = findId(value);
    return id ? &entries[*id] : nullptr;
  }
  std::optional<uint32_t> findId(Value value) const { return findId(value, 0, entries.size()); }
  // The id of a value this walk has seen, looked for among the ids
  // [first, end) alone: a part walked on a worker reads no entry of another.
  std::optional<uint32_t> findId(Value value, size_t first, size_t end) const {
    uint32_t id;
    if (ownIds) {
      auto it = ownIds->find(value.getImpl());
      if (it == ownIds->end()) return std::nullopt;
      id = it->second;
    } else {
      id = slot(value.getImpl()).load(std::memory_order_relaxed);
    }
    if (id >= first && id < end && entries[id].value == value.getImpl()) return id;
    return std::nullopt;
  }

  // Where a walk is. The walk of the printed operation appends its ids and
  // regions; the walk of a part fills the range set aside for it.
  struct Walk {
    bool inPart = false;
    size_t firstId = 0, nextId = 0, endId = 0, nextRegion = 0;
    // A use inside the part that the part's own regions do not end: the
    // regions open around the part go on counting too.
    bool reachesOut = false;
    std::vector<OpenRegion> open; // around the operation being walked
    unsigned nextResult = 0;
    unsigned nextArgument = 0;
  };
  void define(Walk &walk, Value value, unsigned number) {
    detail::ValueImpl *impl = value.getImpl();
    if (walk.inPart) {
      std::atomic_ref<uint32_t> ref = slot(impl);
      entries[walk.nextId] = {impl, number, ref.load(std::memory_order_relaxed)};
      ref.store(static_cast<uint32_t>(walk.nextId++), std::memory_order_relaxed);
      return;
    }
    auto id = static_cast<uint32_t>(entries.size());
    if (ownIds) {
      ownIds->emplace(impl, id);
      entries.push_back({impl, number, 0});
      return;
    }
    std::atomic_ref<uint32_t> ref = slot(impl);
    entries.push_back({impl, number, ref.load(std::memory_order_relaxed)});
    ref.store(id, std::memory_order_relaxed);
  }
  size_t openRegion(Walk &walk) {
    if (walk.inPart) return walk.nextRegion++;
    continuing.push_back(0);
    return continuing.size() - 1;
  }
  static Region *getDefiningRegion(Value value) {
    if (auto result = vorn::dyn_cast<OpResult>(value)) return result.getOwner()->getParentRegion();
    Block *block = vorn::cast<BlockArgument>(value).getOwner();
    return block ? block->getParent() : nullptr;
  }
  // Whether `value` is defined in a region of `op`, however deep.
  static bool isDefinedWithin(Value value, const Operation *op) {
    for (Region *region = value ? getDefiningRegion(value) : nullptr; region;) {
      Operation *parent = region->getParentOp();
      if (parent == op) return true;
      region = parent ? parent->getParentRegion() : nullptr;
    }
    return false;
  }

  // The first walk, in text order: ids for the values, their numbers as if
  // every region started again, and which regions go on counting. A value
  // not yet seen at a use is defined after it (or outside the printed
  // operation). The regions between a use and its value's region must go on
  // counting; all regions around a use before the definition must.
  void analyse(Walk &walk, Operation *op) {
    if (op != root) {
      for (Value operand : op->getOperands()) noteUse(walk, operand);
    }
    if (unsigned count = op->getNumResults()) {
      for (unsigned i = 0; i < count; ++i) define(walk, op->getResult(i), walk.nextResult);
      ++walk.nextResult;
    }
    bool topLevel = op != root && op->getParentOp() == root;
    if (topLevel && op->getNumRegions() > 0) {
      if (setAsidePart(walk, op)) return;
      topLevelOp = op;
      topLevelFirst = entries.size();
      topLevelContained = true;
    }
    analyseRegions(walk, op);
    if (topLevel && op == topLevelOp) {
      selfContained.back() = topLevelContained;
      topLevelOp = nullptr;
    }
  }
  void analyseRegions(Walk &walk, Operation *op) {
    for (Region &region : op->getRegions()) {
      if (op == root) topLevelBlocks.reserve(topLevelBlocks.size() + region.getNumBlocks());
      walk.open.push_back({&region, openRegion(walk)});
      unsigned outerResult = walk.nextResult, outerArgument = walk.nextArgument;
      walk.nextResult = walk.nextArgument = 0;
      for (const auto &block : region) {
        for (unsigned i = 0; i < block->getNumArguments(); ++i)
          define(walk, block->getArgument(i), walk.nextArgument++);
        if (op == root) topLevelBlocks.emplace_back(block.get(), selfContained.size());
        for (Operation &nested : *block) {
          if (op == root) selfContained.push_back(0);
          analyse(walk, &nested);
        }
      }
      walk.open.pop_back();
      walk.nextResult = outerResult;
      walk.nextArgument = outerArgument;
    }
  }
  void noteUse(Walk &walk, Value value) {
    std::optional<uint32_t> id;
    if (value) id = walk.inPart ? findId(value, walk.firstId, walk.endId) : findId(value);
    if (topLevelOp && topLevelContained) {
      // Seen values have ids in text order: those from the top-level
      // operation's regions come after its own results.
      topLevelContained = id ? *id >= topLevelFirst : isDefinedWithin(value, topLevelOp);
    }
    const Region *stop = id ? getDefiningRegion(value) : nullptr;
    size_t i = walk.open.size();
    for (; i-- > 0 && walk.open[i].region != stop;) continuing[walk.open[i].index] = 1;
    if (i == size_t(-1)) walk.reachesOut = true;
  }

  // Parts: the operations of the printed operation's own blocks that have
  // regions and use no value defined outside them (a module's functions).
  // Each one's values and regions are counted on the pool first, so that
  // the walk of the printed operation can set aside its ids and regions in
  // text order; then each part is walked on the pool into its range, as the
  // one walk would have. Only with the claim on the slots (no table of
  // ids), and on more than one thread.
  struct Part {
    Operation *op = nullptr;
    bool contained = false;
    size_t numValues = 0, numRegions = 0;
    Walk walk;
    std::vector<size_t> openAround; // regions of the walk open around it
  };
  void planParts() {
    OMTAContext *context = root->getContext();
    if (ownIds || context->getThreadCount() < 2) return;
    std::vector<Part> planned;
    for (Region &region : root->getRegions())
      for (const auto &block : region)
        for (Operation &nested : *block) planned.emplace_back().op = &nested;
    if (planned.size() < 2) return;
    context->getThreadPool().parallelFor(planned.size(), [&](size_t i) {
      Part &part = planned[i];
      if (part.op->getNumRegions() == 0 || !part.op->usesOnlyValuesDefinedWithin()) return;
      part.contained = true;
      part.op->walk([&](Operation *nested) {
        if (nested != part.op) part.numValues += nested->getNumResults();
        part.numRegions += nested->getNumRegions();
        for (Region &region : nested->getRegions())
          for (const auto &block : region) part.numValues += block->getNumArguments();
      });
    });
    if (std::count_if(planned.begin(), planned.end(), [](const Part &p) { return p.contained; }) >= 2)
      parts = std::move(planned);
  }
  // In the walk of the printed operation, at a part: its ids and regions set
  // aside, to be walked on the pool.
  bool setAsidePart(Walk &walk, Operation *op) {
    if (parts.empty()) return false;
    Part &part = parts[selfContained.size() - 1];
    if (part.op != op || !part.contained) return false;
    part.walk.inPart = true;
    part.walk.firstId = part.walk.nextId = entries.size();
    part.walk.endId = part.walk.firstId + part.numValues;
    part.walk.nextRegion = continuing.size();
    for (const OpenRegion &region : walk.open) part.openAround.push_back(region.index);
    for (size_t i = 0; i < part.numValues; ++i) entries.push_back({nullptr, 0, 0});
    continuing.resize(continuing.size() + part.numRegions, 0);
    selfContained.back() = 1;
    return true;
  }
  void analyseParts() {
    if (parts.empty()) return;
    root->getContext()->getThreadPool().parallelFor(parts.size(), [&](size_t i) {
      if (parts[i].walk.inPart) analyseRegions(parts[i].walk, parts[i].op);
    });
    for (const Part &part : parts)
      if (part.walk.reachesOut)
        for (size_t index : part.openAround) continuing[index] = 1;
  }

  // The second walk, in the same order, when a region goes on counting: the
  // numbers.
  void numberOperation(Operation *op) {
    if (unsigned count = op->getNumResults()) {
      for (unsigned i = 0; i < count; ++i) entries[valueCursor++].number = nextResult;
      ++nextResult;
    }
    for (Region &region : op->getRegions()) {
      bool closed = !continuing[regionCursor++];
      unsigned outerResult = nextResult, outerArgument = nextArgument;
      if (closed) nextResult = nextArgument = 0;
      for (const auto &block : region) {
        for (unsigned i = 0; i < block->getNumArguments(); ++i) entries[valueCursor++].number = nextArgument++;
        for (Operation &nested : *block) numberOperation(&nested);
      }
      if (closed) {
        nextResult = outerResult;
        nextArgument = outerArgument;
      }
    }
  }

  Operation *root;
  // The ids, when the slots are another thread's to use.
  std::optional<vorn::DenseMap<const detail::ValueImpl *, uint32_t>> ownIds;
  // By id. One per value of a module that may hold millions: segments, not
  // one array copied as it grows.
  vorn::SegmentedVector<Entry, 13> entries;
  std::vector<char> continuing; // by region, in text order
  std::vector<Part> parts;      // by operation of the printed operation's blocks, when walked apart
  // The operations of the printed operation's own blocks: where each block
  // starts, and whether each operation is self-contained.
  std::vector<std::pair<const Block *, size_t>> topLevelBlocks;
  std::vector<char> selfContained;
  Operation *topLevelOp = nullptr; // the one being walked, when it has regions
  size_t topLevelFirst = 0;
  bool topLevelContained = false;
  size_t regionCursor = 0, valueCursor = 0;
  // The second walk's counters.
  unsigned nextResult = 0;
  unsigned nextArgument = 0;
};

//===----------------------------------------------------------------------===//
// Operations
//===----------------------------------------------------------------------===//

class OperationPrinter final : public PrinterBase<OpAsmPrinter> {
public:
  OperationPrinter(ValueWriter &writer, const OpPrintingFlags &flags, Operation *root)
      : PrinterBase(writer), flags(flags), ownNames(std::in_place, root), names(*ownNames), root(root) {}

  // Top-level operations that use nothing defined outside them are printed
  // on the context's threads, each into a buffer of its own, and the buffers
  // written in order. Only where nothing can nest too deep: a refusal must
  // write nothing.
  void printTopLevelInParallel(bool enable) { parallelTopLevel = enable; }

  // The operation with its result names and, when asked, its location.
  void printOperation(Operation *op) {
    names.printResultNames(os, op);
    if (flags.printGenericOpForm || !printCustomForm(op)) printGenericForm(op);
    if (flags.printDebugInfo) {
      os << ' ';
      writeLocation(os, op->getLoc(), locationCursor);
    }
    // Nested operations come first: the innermost one that holds the value.
    if (writer.tooDeep && !tooDeepAt) tooDeepAt = op;
  }

  // The operation that holds a value nested too deep to print, if any.
  Operation *getTooDeepOperation() const { return tooDeepAt; }

  void printOperand(Value value) override { names.print(os, value); }
  void printOperands(ValueRange values) override {
    vorn::interleaveComma(values, os, [&](Value value) { names.print(os, value); });
  }

  void printOptionalAttrDict(vorn::ArrayRef<NamedAttribute> attrs,
                             vorn::ArrayRef<vorn::StringRef> elidedAttrs) override {
    printDictionaryBody(
        [&](auto &&fn) {
          for (const NamedAttribute &entry : attrs) fn(entry.getNameStr(), entry.getValue());
        },
        elidedAttrs, " {");
  }

  void printFunctionalType(TypeRange inputs, TypeRange results) override {
    writer.writeFunctionalType(inputs, results);
  }

  void printGenericProperties(Attribute properties, vorn::ArrayRef<vorn::StringRef> elidedProps) override {
    if (!properties) return;
    if (auto dict = vorn::dyn_cast<DictionaryAttr>(properties)) {
      // Read back as one dictionary attribute: its entries are a level in.
      if (!writer.enterDictionary(dict.getNestingDepth())) return;
      ValueWriter::Nested nested(writer.level);
      if (printDictionaryBody(
              [&](auto &&fn) {
                for (const NamedAttribute &entry : dict) fn(entry.getNameStr(), entry.getValue());
              },
              elidedProps, "<{"))
        os << '>';
      return;
    }
    // Unregistered operations may hold any attribute as their properties.
    os << '<';
    writer.writeAttribute(properties, /*withType=*/true);
    os << '>';
  }

  // As printGenericProperties of the dictionary the record would make.
  void printProperties(Operation *op, vorn::ArrayRef<vorn::StringRef> elidedProps) override {
    std::optional<RegisteredOperationName> info = op->getRegisteredInfo();
    const OperationModel *model = info ? info->getModel() : nullptr;
    unsigned depth = 0; // none set: no dictionary
    auto noteDepth = [&](vorn::StringRef, Attribute value) {
      unsigned inner = value.getNestingDepth();
      depth = std::max(depth, inner == UINT32_MAX ? UINT32_MAX : std::max(1u, inner + 1));
    };
    if (!model || !model->forEachProperty(op, noteDepth)) {
      printGenericProperties(op->getPropertiesAsAttribute(), elidedProps);
      return;
    }
    if (depth == 0 || !writer.enterDictionary(depth)) return;
    ValueWriter::Nested nested(writer.level);
    if (printDictionaryBody([&](auto &&fn) { model->forEachProperty(op, fn); }, elidedProps, "<{")) os << '>';
  }

  void printRegion(Region &region, bool printEntryBlockArgs) override {
    os << '{';
    ++depth;
    // The parser gives a top-level module's region no level: it stands for
    // the module the parser adds around top-level operations.
    bool takesLevel = !(region.getParentOp() == root && vorn::isa<ModuleOp>(root));
    writer.level += takesLevel;
    for (size_t i = 0; i < region.getNumBlocks(); ++i) {
      Block &block = region.getBlock(i);
      if (i > 0 || (printEntryBlockArgs && entryNeedsLabel(region))) printBlockLabel(block, i);
      if (parallelTopLevel && region.getParentOp() == root && root->getContext()->getThreadCount() > 1) {
        printOperationsInParallel(block);
        continue;
      }
      for (Operation &op : block) {
        printNewline();
        printOperation(&op);
      }
    }
    --depth;
    writer.level -= takesLevel;
    printNewline();
    os << '}';
  }

  void printRegionArgument(BlockArgument arg) override {
    names.print(os, arg);
    os << ": ";
    writer.writeType(arg.getType());
    if (flags.printDebugInfo) {
      os << ' ';
      writeLocation(os, arg.getLoc(), locationCursor);
    }
  }

  void printNewline() override {
    os << '\n';
    os.indent(2 * depth);
  }

  void printSymbolName(vorn::StringRef name) override {
    os << '@';
    if (isBareSymbolName(name)) os << name;
    else writeQuoted(os, name);
  }

private:
  // A printer of one operation nested in `parent`'s root, into `writer`, with
  // the parent's value names.
  OperationPrinter(ValueWriter &writer, const OperationPrinter &parent)
      : PrinterBase(writer), flags(parent.flags), names(parent.names), root(parent.root), depth(parent.depth) {
    writer.level = parent.writer.level;
  }

  // The operations of `block` in windows: those of a window that use nothing
  // defined outside them are printed on the pool, then the window is written
  // in order, printing the others here. A window bounds the memory the
  // buffers take; a window with a single such operation (a module of one
  // function) is printed here, straight to the stream.
  void printOperationsInParallel(Block &block) {
    constexpr size_t kWindow = 512;
    std::vector<Operation *> window;
    std::vector<std::unique_ptr<vorn::raw_growing_ostream>> texts;
    std::vector<char> printed;
    size_t first = 0; // the position of the window's first operation
    auto flush = [&] {
      size_t contained = 0;
      for (size_t i = 0; i < window.size(); ++i) contained += names.isSelfContained(block, first + i);
      printed.assign(window.size(), 0);
      if (contained > 1) {
        texts.clear();
        texts.resize(window.size());
        root->getContext()->getThreadPool().parallelFor(window.size(), [&](size_t i) {
          if (!names.isSelfContained(block, first + i)) return;
          texts[i] = std::make_unique<vorn::raw_growing_ostream>();
          ValueWriter opWriter(*texts[i], writer.getAliases());
          OperationPrinter printer(opWriter, *this);
          printer.printOperation(window[i]);
          printed[i] = !opWriter.tooDeep;
        });
      }
      for (size_t i = 0; i < window.size(); ++i) {
        printNewline();
        if (printed[i]) os << texts[i]->str();
        else printOperation(window[i]);
      }
      first += window.size();
      window.clear();
    };
    for (Operation &op : block) {
      window.push_back(&op);
      if (window.size() == kWindow) flush();
    }
    flush();
  }

  // The operation's own syntax, when it has one and its IR is sound enough for
  // it: a custom printer reads the operation's properties and operands as its
  // verifier guarantees them, so IR that fails verification prints generically.
  bool printCustomForm(Operation *op) {
    if (std::optional<RegisteredOperationName> info = op->getRegisteredInfo()) {
      const OperationModel *model = info->getModel();
      if (!flags.assumeVerifiedIR && failed(verifySilently(model, op))) return false;
      model->printAssembly(op, *this, /*defaultDialect=*/{});
      return true;
    }
    if (Dialect *dialect = op->getDialect()) {
      if (auto printFn = dialect->getOperationPrinter(op)) {
        OpState::printOpName(op, *this, {});
        (*printFn)(op, *this);
        return true;
      }
    }
    return false;
  }

  // Captured and dropped rather than silenced by a handler: installing one
  // is for one thread at a time, and operations may be printed on several.
  LogicalResult verifySilently(const OperationModel *model, Operation *op) {
    // An operation's verifier relies on its operands being set, which the
    // verifier's traversal checks before calling it.
    for (Value operand : op->getOperands())
      if (!operand) return failure();
    std::vector<Diagnostic> dropped;
    DiagnosticEngine::Capture capture(op->getContext()->getDiagEngine(), dropped);
    return model->verifyInvariants(op);
  }

  // "name"(operands) <{properties}> (regions) {attributes} : (types) -> types
  void printGenericForm(Operation *op) {
    writeQuoted(os, op->getName().getStringRef());
    os << '(';
    printOperands(op->getOperands());
    os << ')';
    if (Attribute properties = op->getPropertiesAsAttribute(); properties) {
      // An unregistered operation's properties are whatever attribute it was
      // given, an empty dictionary included; a registered one's are rebuilt
      // from its record, where nothing set reads back the same as no "<>".
      if (!op->isRegistered()) {
        os << " <";
        writer.writeAttribute(properties, /*withType=*/true);
        os << '>';
      } else if (auto dict = vorn::dyn_cast<DictionaryAttr>(properties); !dict || !dict.empty()) {
        os << ' ';
        printGenericProperties(properties, {});
      }
    }
    if (op->getNumRegions() > 0) {
      os << " (";
      vorn::interleaveComma(op->getRegions(), os,
                            [&](Region &region) { printRegion(region, /*printEntryBlockArgs=*/true); });
      os << ')';
    }
    printOptionalAttrDict(op->getAttrDictionary().getValue(), {});
    os << " : ";
    writer.writeFunctionalType(op->getOperandTypes(), op->getResultTypes());
  }

  // Writes `open` and the entries not elided, then '}'; nothing at all when no
  // entry remains. Returns whether anything was written. `forEachEntry`
  // calls its argument with each name and value.
  template <typename ForEachEntry>
  bool printDictionaryBody(ForEachEntry forEachEntry, vorn::ArrayRef<vorn::StringRef> elided, vorn::StringRef open) {
    bool first = true;
    forEachEntry([&](vorn::StringRef name, Attribute value) {
      for (vorn::StringRef elidedName : elided)
        if (name == elidedName) return;
      os << (first ? open : vorn::StringRef(", "));
      first = false;
      writer.writeNamedAttribute(name, value);
    });
    if (first) return false;
    os << '}';
    return true;
  }

  // The entry block's label carries its arguments; it is also needed when
  // other blocks follow, and to tell one empty block from no block at all.
  static bool entryNeedsLabel(const Region &region) {
    const Block &entry = region.front();
    return entry.getNumArguments() > 0 || region.getNumBlocks() > 1 || entry.empty();
  }

  void printBlockLabel(Block &block, size_t index) {
    os << '\n';
    os.indent(2 * (depth - 1));
    os << "^bb" << static_cast<unsigned long long>(index);
    if (block.getNumArguments() > 0) {
      os << '(';
      for (unsigned i = 0; i < block.getNumArguments(); ++i) {
        if (i) os << ", ";
        printRegionArgument(block.getArgument(i));
      }
      os << ')';
    }
    os << ':';
  }

  const OpPrintingFlags &flags;
  std::optional<ValueNames> ownNames; // for the printer of the root
  const ValueNames &names;
  Operation *root;
  Operation *tooDeepAt = nullptr;
  unsigned depth = 0;
  bool parallelTopLevel = false;
  LocationCursor locationCursor; // locations are printed in text order
};

//===----------------------------------------------------------------------===//
// Planning a print
//===----------------------------------------------------------------------===//

// What is worked out before anything is written: whether the IR might nest
// too deep for text (then it is printed into a buffer first, so that a
// refusal writes nothing), and the aliases of large repeated values. One walk
// over the operations, reading two numbers of each type and attribute they
// hold; values too small for an alias are not looked into.
struct PrintPlan {
  Operation *regionsTooDeep = nullptr; // an operation whose regions text cannot nest
  bool mayNestTooDeep = false;
  bool holdsUnwritable = false; // an attribute no reader would accept (Attribute::isWritable)
  AliasTable aliases;
};

class PrintPlanner {
public:
  // The walk takes operations from the back of its worklist. The subtrees of
  // the root's operations are walked one after the other, the last first: on
  // the pool, each on its own, when there are several, and their findings
  // merged in that order, so that the plan is the one of a single walk.
  PrintPlan plan(Operation *root) {
    Worklist worklist{{root, 0, false}}, topLevel;
    walk(root, worklist, &topLevel);
    OMTAContext *context = root->getContext();
    if (topLevel.size() > 1 && context->getThreadCount() > 1 && !result.regionsTooDeep) {
      std::vector<PrintPlanner> parts(topLevel.size());
      context->getThreadPool().parallelFor(topLevel.size(), [&](size_t i) {
        Worklist own{topLevel[i]};
        parts[i].walk(root, own, nullptr);
      });
      for (size_t i = parts.size(); i-- > 0 && !result.regionsTooDeep;) merge(parts[i]);
    } else {
      walk(root, topLevel, nullptr);
    }
    if (!largeUses.empty()) defineAliases();
    return std::move(result);
  }

private:
  // Operations to walk, taken from the back: one operation, or a cursor
  // that goes through a block from its last operation to its first. A block
  // is one entry however many operations it holds.
  struct Pending {
    Operation *next;
    unsigned level;
    bool wholeBlock;
  };
  using Worklist = std::vector<Pending>;

  // Walks what `worklist` holds, an operation's nested operations (last
  // first) right after it; the root's operations go to `topLevel` instead,
  // when given.
  void walk(Operation *root, Worklist &worklist, Worklist *topLevel) {
    while (!worklist.empty() && !result.regionsTooDeep) {
      Pending &top = worklist.back();
      // Named, not bound: the lambdas below capture the level.
      Operation *op = top.next;
      unsigned level = top.level;
      top.next = top.wholeBlock ? op->getPrevNode() : nullptr;
      if (!top.next) worklist.pop_back();
      for (Value operand : op->getOperands())
        if (operand) noteUse(operand.getType(), level);
      for (unsigned i = 0; i < op->getNumResults(); ++i) noteUse(op->getResult(i).getType(), level);
      noteEntries(op->getAttrDictionary(), level);
      std::optional<RegisteredOperationName> info = op->getRegisteredInfo();
      auto noteProperty = [&](vorn::StringRef, Attribute value) { noteUse(value, level + 1); };
      bool fromRecord = info && info->getModel()->forEachProperty(op, noteProperty);
      if (Attribute properties = fromRecord ? Attribute() : op->getPropertiesAsAttribute()) {
        if (auto dict = vorn::dyn_cast<DictionaryAttr>(properties)) noteEntries(dict, level + 1);
        else noteUse(properties, level);
      }
      if (op->getNumRegions() == 0) continue;
      unsigned inner = level + !(op == root && vorn::isa<ModuleOp>(root));
      if (inner > kMaxParserNestingDepth) result.regionsTooDeep = op;
      for (Region &region : op->getRegions())
        for (const auto &block : region) {
          for (unsigned i = 0; i < block->getNumArguments(); ++i) noteUse(block->getArgument(i).getType(), inner);
          if (op == root && topLevel) {
            for (Operation &nested : *block) topLevel->push_back({&nested, inner, false});
          } else if (Operation *last = block->back()) {
            worklist.push_back({last, inner, true});
          }
        }
    }
  }

  // What `part` found, as if its walk had followed this one's.
  void merge(const PrintPlanner &part) {
    result.regionsTooDeep = part.result.regionsTooDeep;
    result.mayNestTooDeep |= part.result.mayNestTooDeep;
    result.holdsUnwritable |= part.result.holdsUnwritable;
    for (const AliasTable::Definition &root : part.roots)
      if (largeUses[root.value] == 0) roots.push_back(root);
    for (const auto &[value, count] : part.largeUses) largeUses[value] += count;
  }

  template <typename Handle> static constexpr bool kIsType = std::is_same_v<Handle, Type>;

  // A value written at `level`: custom forms put an operation's values at
  // most a level or two deeper than the generic form.
  template <typename Handle> void noteUse(Handle value, unsigned level) {
    if (!value) return;
    if (level + 2 + value.getNestingDepth() > kMaxParserNestingDepth) result.mayNestTooDeep = true;
    if constexpr (!kIsType<Handle>) result.holdsUnwritable |= !value.isWritable();
    if (value.getPrintedSizeBound() > kAliasThreshold && largeUses[value.getAsOpaquePointer()]++ == 0)
      roots.push_back({value.getAsOpaquePointer(), kIsType<Handle>});
  }
  void noteEntries(DictionaryAttr dict, unsigned level) {
    if (!dict) return;
    for (const NamedAttribute &entry : dict) noteUse(entry.getValue(), level);
  }

  // Every large value reachable from the operations, children before their
  // parents, and how often each is written: a value written more than once
  // gets an alias. A value's text bounds its children's, so small values
  // hold no large ones and are not looked into.
  void defineAliases() {
    std::vector<std::pair<AliasTable::Definition, bool>> stack;
    vorn::DenseSet<const void *> expanded;
    for (const AliasTable::Definition &root : roots) {
      stack.push_back({root, false});
      while (!stack.empty()) {
        auto [value, childrenDone] = stack.back();
        if (childrenDone) {
          stack.pop_back();
          if (largeUses[value.value] > 1) result.aliases.define(value.value, value.isType);
          continue;
        }
        if (!expanded.insert(value.value).second) {
          stack.pop_back();
          continue;
        }
        stack.back().second = true;
        auto child = [&](auto handle) {
          if (!handle || handle.getPrintedSizeBound() <= kAliasThreshold) return;
          const void *key = handle.getAsOpaquePointer();
          ++largeUses[key];
          if (!expanded.contains(key)) stack.push_back({{key, kIsType<decltype(handle)>}, false});
        };
        if (value.isType) forEachPrintedChild(Type::getFromOpaquePointer(value.value), [&](Type t) { child(t); });
        else
          forEachPrintedChild(
              Attribute::getFromOpaquePointer(value.value), [&](Attribute a) { child(a); }, [&](Type t) { child(t); });
      }
    }
  }

  PrintPlan result;
  vorn::DenseMap<const void *, unsigned> largeUses;
  std::vector<AliasTable::Definition> roots;
};

} // namespace

//===----------------------------------------------------------------------===//
// Entry points
//===----------------------------------------------------------------------===//

namespace {
// What `value.print` writes, as a string.
template <typename T> std::string printedText(const T &value) {
  std::string text;
  vorn::raw_string_ostream os(text);
  value.print(os);
  return text;
}
// What `write` writes, stopped once `limit` bytes are out, "..." marking the cut.
template <typename Write> bool printCut(vorn::raw_ostream &os, size_t limit, Write write) {
  ValueWriter writer(os);
  writer.stopAt = os.tell() + limit;
  write(writer);
  if (writer.cut) os << "...";
  return writer.cut;
}
template <typename T> void dumpLine(const T &value) {
  value.print(vorn::errs());
  vorn::errs() << '\n';
}
} // namespace

void Type::print(vorn::raw_ostream &os) const {
  ValueWriter writer(os);
  writer.writeType(*this);
}
bool Type::printAtMost(vorn::raw_ostream &os, size_t limit) const {
  return printCut(os, limit, [&](ValueWriter &writer) { writer.writeType(*this); });
}
std::string Type::str() const { return printedText(*this); }
void Type::dump() const { dumpLine(*this); }
vorn::raw_ostream &operator<<(vorn::raw_ostream &os, Type type) {
  type.print(os);
  return os;
}

void Attribute::print(vorn::raw_ostream &os) const {
  ValueWriter writer(os);
  writer.writeAttribute(*this, /*withType=*/true);
}
bool Attribute::printAtMost(vorn::raw_ostream &os, size_t limit) const {
  return printCut(os, limit, [&](ValueWriter &writer) { writer.writeAttribute(*this, /*withType=*/true); });
}
std::string Attribute::str() const { return printedText(*this); }
void Attribute::dump() const { dumpLine(*this); }
vorn::raw_ostream &operator<<(vorn::raw_ostream &os, Attribute attr) {
  attr.print(os);
  return os;
}

// The form diagnostics and tools show a location in: "file:line:col".
void Location::print(vorn::raw_ostream &os) const {
  LocationCursor cursor;
  if (std::optional<FilePosition> file = getFilePosition(cursor)) {
    os << file->filename.getValue();
    // Line 0 names a whole file (e.g. a bytecode input, which has no lines).
    if (file->line != 0) os << ':' << file->line << ':' << file->column;
    return;
  }
  writeLocation(os, *this, cursor);
}

namespace {
void emitCannotPrint(Operation *op) {
  op->emitError() << "cannot print as text: nesting too deep: more than " << kMaxParserNestingDepth
                  << " levels of regions, attributes and types";
}

// Refuses IR holding a value no reader accepts, at the first operation in
// text order that holds one.
void emitCannotPrintUnwritable(Operation *root) {
  std::vector<Operation *> worklist{root};
  while (!worklist.empty()) {
    Operation *op = worklist.back();
    worklist.pop_back();
    if (std::string description = op->describeUnwritableValue(); !description.empty()) {
      op->emitError() << "cannot print as text: " << description;
      return;
    }
    for (unsigned r = op->getNumRegions(); r-- > 0;) {
      std::vector<Operation *> inRegion;
      for (const auto &block : op->getRegion(r))
        for (Operation &nested : *block) inRegion.push_back(&nested);
      worklist.insert(worklist.end(), inRegion.rbegin(), inRegion.rend());
    }
  }
}

// The aliases, then the operation; a failure when something was nested too
// deep (reported at the operation that holds it).
LogicalResult printPlanned(Operation *op, const PrintPlan &plan, vorn::raw_ostream &os, const OpPrintingFlags &flags,
                           bool withAliases) {
  ValueWriter writer(os, withAliases ? &plan.aliases : nullptr);
  if (withAliases)
    for (const AliasTable::Definition &definition : plan.aliases.getDefinitions())
      writer.writeAliasDefinition(definition);
  OperationPrinter printer(writer, flags, op);
  printer.printTopLevelInParallel(!plan.mayNestTooDeep);
  printer.printOperation(op);
  if (!writer.tooDeep) return success();
  emitCannotPrint(printer.getTooDeepOperation() ? printer.getTooDeepOperation() : op);
  return failure();
}

LogicalResult printChecked(Operation *op, vorn::raw_ostream &os, const OpPrintingFlags &flags, bool withAliases) {
  // Text is written in pieces of a few bytes: into a buffer, not one call
  // of the stream each.
  if (!os.isBuffered()) {
    vorn::raw_buffered_ostream buffered(os);
    return printChecked(op, buffered, flags, withAliases);
  }
  PrintPlan plan = PrintPlanner().plan(op);
  if (plan.regionsTooDeep) {
    emitCannotPrint(plan.regionsTooDeep);
    return failure();
  }
  if (plan.holdsUnwritable) {
    emitCannotPrintUnwritable(op);
    return failure();
  }
  if (!plan.mayNestTooDeep) return printPlanned(op, plan, os, flags, withAliases);
  // Near the limit: nothing is written unless all of it is.
  std::string text;
  vorn::raw_string_ostream buffer(text);
  if (failed(printPlanned(op, plan, buffer, flags, withAliases))) return failure();
  os << text;
  return success();
}
} // namespace

LogicalResult Operation::printChecked(vorn::raw_ostream &os, const OpPrintingFlags &flags) {
  if (failed(omta::printChecked(this, os, flags, /*withAliases=*/true))) return failure();
  os << '\n';
  return success();
}
void Operation::print(vorn::raw_ostream &os, const OpPrintingFlags &flags) { (void)printChecked(os, flags); }
void Operation::dump() { print(vorn::errs()); }
vorn::raw_ostream &operator<<(vorn::raw_ostream &os, Operation &op) {
  // Inline in other text (a diagnostic, say): no alias lines ahead of it.
  (void)printChecked(&op, os, OpPrintingFlags(), /*withAliases=*/false);
  return os;
}

void OpAsmPrinter::printFunctionalType(Operation *op) {
  printFunctionalType(op->getOperandTypes(), op->getResultTypes());
}

void OpState::printOpName(Operation *op, OpAsmPrinter &printer, vorn::StringRef defaultDialect) {
  vorn::StringRef name = op->getName().getStringRef();
  if (!defaultDialect.empty() && name.starts_with(defaultDialect) &&
      name.substr(defaultDialect.size()).starts_with("."))
    name = name.drop_front(defaultDialect.size() + 1);
  printer.getStream() << name;
}

} // namespace omta
