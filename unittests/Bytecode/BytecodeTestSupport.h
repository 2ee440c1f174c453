// SPDX-License-Identifier: Apache-2.0
// Shared pieces of the bytecode tests: a small dialect whose operation reads
// and writes its own properties, a fixture, and an assembler of bytecode files
// from raw parts for inputs the writer never produces.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <optional>
#include <string>
#include <vector>

#include "omta/Bytecode/Bytecode.h"
#include "omta/Bytecode/BytecodeOpInterface.h"
#include "omta/Dialect/VORN/VORNDialect.h"
#include "omta/IR/Builders.h"
#include "omta/IR/BuiltinDialect.h"
#include "vorn/Hashing.h"

namespace bctest {

using namespace omta;

// `bctest.tagged`: a required integer `count` and an optional string `label`,
// written in that (alphabetical) order as bare attribute references.
class TaggedOp : public Op<TaggedOp, OpTrait::ZeroRegions, OpTrait::ZeroSuccessors, BytecodeOpInterface::Trait> {
public:
  using Op::Op;
  // A null attribute stands for a property that is not set.
  struct Properties {
    IntegerAttr count;
    StringAttr label;
    friend bool operator==(const Properties &a, const Properties &b) {
      return a.count == b.count && a.label == b.label;
    }
  };
  static constexpr vorn::StringRef getOperationName() { return "bctest.tagged"; }
  // The array is static because the returned ArrayRef points at it without owning it.
  static vorn::ArrayRef<vorn::StringRef> getAttributeNames() {
    static const vorn::StringRef names[] = {"count", "label"};
    return names;
  }
  // The cast is right only for storage that holds this Properties type, the same type that
  // readProperties asks the state for.
  Properties &getProperties() { return *getOperation()->getPropertiesStorage().as<Properties>(); }

  // Two kinds of absence are kept apart: a known name that is unset gives a null Attribute, while
  // an unknown name gives nullopt.
  static std::optional<Attribute> getInherentAttr(OMTAContext *, const Properties &p, vorn::StringRef name) {
    if (name == "count") return Attribute(p.count);
    if (name == "label") return Attribute(p.label);
    return std::nullopt;
  }
  // A value of the wrong attribute kind clears the property instead of raising an error, and an
  // unknown name changes nothing.
  static void setInherentAttr(Properties &p, vorn::StringRef name, Attribute value) {
    if (name == "count") p.count = vorn::dyn_cast_or_null<IntegerAttr>(value);
    if (name == "label") p.label = vorn::dyn_cast_or_null<StringAttr>(value);
  }
  // Unset properties are skipped, so the list never holds a null value from here.
  static void populateInherentAttrs(OMTAContext *context, const Properties &p, NamedAttrList &attrs) {
    if (p.count) attrs.append(context, "count", p.count);
    if (p.label) attrs.append(context, "label", p.label);
  }
  // Accepts any attributes; a wrong kind is turned into null where the properties are set.
  static LogicalResult verifyInherentAttrs(OperationName, NamedAttrList &, EmitErrorFn) { return success(); }
  // There are no defaults: `count` stays null until something sets it.
  static void populateDefaultProperties(OperationName, Properties &) {}
  // A null or non-dictionary attribute is an error and leaves `p` unchanged. Given a dictionary,
  // both fields are overwritten, and a missing key or a value of the wrong kind becomes null while
  // the call still succeeds.
  static LogicalResult setPropertiesFromAttr(Properties &p, Attribute attr, EmitErrorFn emitError) {
    auto dict = vorn::dyn_cast_or_null<DictionaryAttr>(attr);
    if (!dict) return emitError() << "expected DictionaryAttr to set properties";
    p.count = vorn::dyn_cast_or_null<IntegerAttr>(dict.get("count"));
    p.label = vorn::dyn_cast_or_null<StringAttr>(dict.get("label"));
    return success();
  }
  // The counterpart of setPropertiesFromAttr: an unset property has no entry here and is null
  // again when the dictionary is read back.
  static Attribute getPropertiesAsAttr(OMTAContext *context, const Properties &p) {
    NamedAttrList attrs;
    populateInherentAttrs(context, p, attrs);
    return attrs.getDictionary(context);
  }
  // Hashes the same two fields that operator== compares, so equal properties get equal hashes. A
  // new field has to be added to both.
  static uint64_t computePropertiesHash(const Properties &p) { return vorn::hash_combine(p.count, p.label); }

  // Must read in the order writeProperties writes, since the references carry no names to tell
  // them apart. A failure on `count` returns before `label` is tried.
  static LogicalResult readProperties(DialectBytecodeReader &reader, OperationState &state) {
    Properties &p = state.getOrAddProperties<Properties>();
    if (failed(reader.readAttribute(p.count))) return failure();
    return reader.readOptionalAttribute(p.label);
  }
  // `count` is written as required and `label` as optional; readProperties has to use the matching
  // call for each.
  void writeProperties(DialectBytecodeWriter &writer) {
    writer.writeAttribute(getProperties().count);
    writer.writeOptionalAttribute(getProperties().label);
  }

  // Always fails, so text input can give this operation only in its generic form.
  static ParseResult parse(OpAsmParser &parser, OperationState &) {
    return parser.emitError(parser.getCurrentLocation(), "bctest.tagged has no custom form");
  }
  void print(OpAsmPrinter &printer) { printer.printGenericProperties(getOperation()->getPropertiesAsAttribute()); }
};

// The namespace is the prefix of the operation's name, "bctest.tagged"; the two have to stay in
// step.
class TestDialect : public Dialect {
public:
  explicit TestDialect(OMTAContext *context) : Dialect(getDialectNamespace(), context, TypeID::get<TestDialect>()) {
    addOperations<TaggedOp>();
  }
  static constexpr vorn::StringRef getDialectNamespace() { return "bctest"; }
};

// The context comes with the builtin, VORN and test dialects loaded, so a test can build, write
// and print operations at once. Values and operations made through the helpers belong to this
// context and must not outlive the fixture.
class BytecodeTest : public ::testing::Test {
public:
  BytecodeTest() : builder(&context) {
    context.getOrLoadDialect<BuiltinDialect>();
    context.getOrLoadDialect<VORN::VORNDialect>();
    context.getOrLoadDialect<TestDialect>();
    // Needed for the "other.*" operations of the sample, which no dialect loaded here defines.
    context.allowUnregisteredDialects();
  }

  // A failed write is recorded as a test failure but does not stop the test, so the returned bytes
  // may be incomplete in that case.
  std::string write(Operation *op) {
    std::string bytes;
    vorn::raw_string_ostream os(bytes);
    EXPECT_TRUE(succeeded(writeBytecode(op, os)));
    return bytes;
  }
  // The generic form with debug info shows properties and locations, so comparing two printed
  // modules also compares those.
  static std::string print(Operation *op) {
    std::string text;
    vorn::raw_string_ostream os(text);
    op->print(os, OpPrintingFlags().printGenericForm().enableDebugInfo());
    return text;
  }
  Location loc(unsigned line, unsigned column = 1) { return FileLineColLoc::get(&context, "input.omta", line, column); }

  // A generic operation at the builder's insertion point.
  Operation *create(OpBuilder &b, Location l, vorn::StringRef name, ValueRange operands = {}, TypeRange results = {},
                    vorn::ArrayRef<NamedAttribute> attrs = {}, Attribute props = {}, unsigned numRegions = 0) {
    OperationState state(l, name);
    state.addOperands(operands);
    state.addTypes(results);
    state.addAttributes(attrs);
    // Properties are handed over as one attribute, so the same helper serves registered operations
    // and unknown ones.
    state.propertiesAttr = props;
    // The regions start without blocks; the caller fills those it needs.
    for (unsigned i = 0; i < numRegions; ++i) state.addRegion();
    return b.create(state);
  }
  NamedAttribute named(vorn::StringRef name, Attribute value) { return builder.getNamedAttr(name, value); }

  // A module with something of everything the format encodes: every builtin
  // type and attribute kind, dialect types and attributes kept as text,
  // properties read by the operation and by the host, discardable
  // attributes, locations, multi-block regions with arguments, an empty
  // region, and uses that come before their definitions.
  ModuleOp buildSample() {
    Type i32 = builder.getI32Type(), f16 = builder.getF16Type(), index = builder.getIndexType();
    Type ptr1 = VORN::VORNPointerType::get(&context, 1);
    // Only the second dimension is scalable, so the flag has to be kept per dimension.
    Type scalable = VectorType::get({2, 4}, builder.getI8Type(), {false, true});
    Type fn = builder.getFunctionType({i32, f16}, {VectorType::get({8}, builder.getI8Type())});
    // Used twice below, as a discardable attribute and inside a property dictionary.
    Attribute range = VORN::ConstantRangeAttr::get(&context, 32, 0, 16);

    ModuleOp module = ModuleOp::create(loc(1));
    OpBuilder mb = OpBuilder::atBlockEnd(module.getBody());
    FuncOp func = FuncOp::create(mb, loc(2), "k", builder.getFunctionType({ptr1, i32}, {}));
    OpBuilder b = OpBuilder::atBlockEnd(func.getBody());
    Value p = func.getBody()->getArgument(0), w = func.getBody()->getArgument(1);
    Value c = ConstantOp::create(b, loc(3), i32, 64).getOperation()->getResult(0);

    // Values that a careless encoding would lose: -1 in an unsigned 64-bit type has all bits set,
    // INT64_MIN has no positive counterpart, and negative zero differs from zero only in its sign
    // bit. The "bytes" string gives its length of 6 because it contains a zero byte, which would
    // otherwise end it.
    vorn::SmallVector<NamedAttribute, 32> everything = {
        named("b1", builder.getBoolAttr(true)),
        named("i8", IntegerAttr::get(builder.getI8Type(), -3)),
        named("u64", IntegerAttr::get(builder.getIntegerType(64, IntegerType::Unsigned), -1)),
        named("s16", IntegerAttr::get(builder.getIntegerType(16, IntegerType::Signed), -5)),
        named("i64min", IntegerAttr::get(builder.getI64Type(), INT64_MIN)),
        named("idx", IntegerAttr::get(index, 42)),
        named("f16", FloatAttr::get(f16, 1.5)),
        named("bf16", FloatAttr::get(builder.getBF16Type(), -2.0)),
        named("tf32", FloatAttr::get(builder.getTF32Type(), 0.25)),
        named("f32nan", FloatAttr::get(builder.getF32Type(), __builtin_nan(""))),
        named("f64negzero", FloatAttr::get(builder.getF64Type(), -0.0)),
        named("bytes", builder.getStringAttr(std::string("q\"\\\n\0\xff", 6))),
        named("empty", builder.getStringAttr("")),
        named("arr",
              builder.getArrayAttr({builder.getI32IntegerAttr(1),
                                    builder.getArrayAttr({builder.getStringAttr("nested"), builder.getArrayAttr({})}),
                                    builder.getDictionaryAttr({})})),
        named("dict", builder.getDictionaryAttr(
                          {named("x", builder.getUnitAttr()),
                           named("y", builder.getDictionaryAttr({named("z", builder.getI32IntegerAttr(2))}))})),
        named("types", builder.getArrayAttr(
                           {TypeAttr::get(scalable), TypeAttr::get(fn), TypeAttr::get(builder.getFunctionType({}, {})),
                            TypeAttr::get(VectorType::get({}, builder.getF32Type())),
                            TypeAttr::get(VORN::VORNPointerType::get(&context, 0)), TypeAttr::get(ptr1),
                            TypeAttr::get(index), TypeAttr::get(builder.getIntegerType(32, IntegerType::Signed)),
                            TypeAttr::get(builder.getIntegerType(16, IntegerType::Unsigned))})),
        named("unit", builder.getUnitAttr()),
        named("locs", builder.getArrayAttr({UnknownLoc::get(&context), loc(30, 7)})),
        named("range", range),
    };
    // No dialect here defines "other.def", so its properties have no struct of their own and stay
    // a dictionary.
    Attribute defProps = builder.getDictionaryAttr({named("range", range), named("w", builder.getI32IntegerAttr(5))});
    Operation *def =
        create(b, UnknownLoc::get(&context), "other.def", {}, {builder.getF32Type(), scalable}, everything, defProps);
    // A use before its definition.
    b.setInsertionPoint(def);
    // Inserted ahead of `def` although created after it, so in block order the operand refers to a
    // result not yet defined.
    create(b, loc(4), "other.user", {def->getResult(0), p});
    // Without this the operations below would also land before `def`.
    b.setInsertionPointToEnd(func.getBody());

    // Has both properties plus a discardable "note", so the two groups must stay separate. Its
    // operands mix an operation's result with a block argument.
    Operation *tagged = create(b, loc(6), "bctest.tagged", {c, w}, {i32}, {named("note", builder.getStringAttr("d"))},
                               builder.getDictionaryAttr({named("count", builder.getI32IntegerAttr(3)),
                                                          named("label", builder.getStringAttr("x"))}));
    // Leaves out `label` to cover the absent optional reference, and gives `count` a negative i8
    // value so that its type is not taken to be i32.
    create(b, loc(7), "bctest.tagged", {}, {}, {},
           builder.getDictionaryAttr({named("count", IntegerAttr::get(builder.getI8Type(), -7))}));

    // Only region 0 is filled below; region 1 remains the empty one.
    Operation *container = create(b, loc(8), "other.container", {}, {}, {}, {}, 2);
    Region &body = container->getRegion(0);
    Block &first = body.emplaceBlock();
    Value a = first.addArgument(index, loc(9, 5));
    Block &second = body.emplaceBlock();
    Value s0 = second.addArgument(f16, loc(10, 5));
    second.addArgument(builder.getTF32Type(), UnknownLoc::get(&context));
    OpBuilder inner = OpBuilder::atBlockEnd(&second);
    // Created before its user so that the result exists to be named, though it sits in the second
    // block.
    Operation *late = create(inner, loc(11), "other.late", {s0}, {builder.getBF16Type()});
    // Across blocks, forward.
    inner.setInsertionPointToEnd(&first);
    // The operands come from this block, from the enclosing function body and from the later
    // block, so value numbering has to work across regions as well as forward.
    create(inner, loc(12), "other.inner", {a, tagged->getResult(0), late->getResult(0)});
    return module;
  }

  // Declared before `builder`, which takes its address; members are initialised in this order and
  // destroyed in reverse.
  OMTAContext context;
  OpBuilder builder;
};

//===-- Assembling files by hand --------------------------------------------===//

// Every field of the format is a varint or (kinds, flags) a byte below 0x80,
// which encodes as itself; so a list of varints spells any record.
inline std::string varints(std::initializer_list<uint64_t> values) {
  std::string out;
  for (uint64_t v : values) {
    // Seven bits per byte, lowest first, with the top bit set while more follow: 300 becomes 0xAC
    // 0x02. Zero skips the loop and still gives one byte.
    while (v >= 0x80) {
      out.push_back(static_cast<char>((v & 0x7F) | 0x80));
      v >>= 7;
    }
    out.push_back(static_cast<char>(v));
  }
  return out;
}

// The eight little-endian bytes of a float attribute's value.
inline std::string fixed64(double value) {
  // Copies the bit pattern, so the sign of -0.0 and the bits of a NaN survive.
  uint64_t bits = std::bit_cast<uint64_t>(value);
  std::string out;
  // Shifting gives the same byte order on every host: 1.5 becomes six zero bytes, then 0xF8 0x3F.
  for (unsigned i = 0; i < 8; ++i) out.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
  return out;
}

// The \xFE stands last because a hex escape would take in any hex digits that follow it.
inline const std::string kMagic = "OMTB\xFE";

// Kind numbers of the format (docs/bytecode.md).
enum TypeKind : uint64_t { TInteger = 0, TIndex = 1, TF16 = 2, TF32 = 5, TVector = 7, TFunction = 8, TTextual = 9 };
// Number 5 has no name here. An AFloat entry carries its value as the bytes of fixed64, not as a
// varint.
enum AttrKind : uint64_t {
  AInteger = 0,
  AFloat = 1,
  AString = 2,
  AArray = 3,
  ADictionary = 4,
  AUnit = 6,
  AUnknownLoc = 7,
  ATextual = 9
};
// Bits to be combined: an operation with attributes and results has mask 1 + 4 = 5. All five
// together make 31, which is still one byte as a varint.
enum OpMask : uint64_t { MAttrs = 1, MProps = 2, MResults = 4, MOperands = 8, MRegions = 16 };

// Nothing here is validated: an index may point past its table and an entry may be malformed,
// which is how a test gets inputs that the writer does not produce.
struct FileParts {
  uint64_t version = 1;
  std::vector<std::string> strings;
  std::vector<uint64_t> dialects;           // string indices
  std::vector<uint64_t> opNames;            // string indices
  std::vector<std::string> types;           // encoded entries
  std::vector<std::string> attrs;           // encoded entries
  std::string ir;                           // the IR section's payload
  std::optional<std::string> stringPayload; // replaces the one made from `strings`
  std::string trailing;                     // bytes after the last section

  // The length is taken from the payload, so a section's frame is right even when its contents are
  // not.
  static std::string section(uint64_t id, const std::string &payload) {
    return varints({id, payload.size()}) + payload;
  }
  static std::string indexList(const std::vector<uint64_t> &list) {
    std::string out = varints({list.size()});
    for (uint64_t v : list) out += varints({v});
    return out;
  }
  // Entries follow one another with no length of their own, so a malformed entry shifts how those
  // after it are read.
  static std::string entryList(const std::vector<std::string> &list) {
    std::string out = varints({list.size()});
    for (const std::string &e : list) out += e;
    return out;
  }
  std::string build() const {
    // The count and all lengths come first, then all the characters: "a" and "bc" give 2, 1, 2,
    // then "abc".
    std::string stringBytes = varints({strings.size()});
    for (const std::string &s : strings) stringBytes += varints({s.size()});
    for (const std::string &s : strings) stringBytes += s;
    // Sections are written in id order, 0 to 5. The trailing bytes have no section frame but are
    // part of the contents and so of the hash.
    std::string contents = section(0, stringPayload.value_or(stringBytes)) + section(1, indexList(dialects)) +
                           section(2, indexList(opNames)) + section(3, entryList(types)) +
                           section(4, entryList(attrs)) + section(5, ir) + trailing;
    // The xxh3-64 hash of the contents: after the version in version 2, at
    // the end from version 3 on.
    std::string checksum;
    // Computed over the finished contents, without magic and version, so malformed contents still
    // carry a matching checksum and a reader gets past it to the part under test.
    uint64_t hash = vorn::xxh3_64bits(contents.data(), contents.size());
    for (unsigned i = 0; i < 8; ++i) checksum.push_back(static_cast<char>((hash >> (8 * i)) & 0xFF));
    // Version 1, the default, has no checksum; the hash computed above is dropped.
    if (version < 2) return kMagic + varints({version}) + contents;
    if (version == 2) return kMagic + varints({version}) + checksum + contents;
    return kMagic + varints({version}) + contents + checksum;
  }
};

} // namespace bctest
