// SPDX-License-Identifier: Apache-2.0
// Hostile and damaged input: the reader answers every such file with an
// error naming what is wrong, never with a crash, an out-of-bounds read or IR
// that silently differs from the file.
#include "BytecodeTestSupport.h"

#include <functional>
#include <memory>

#include "omta/IR/Verifier.h"
#include "omta/Parser/Parser.h"

using namespace omta;
using namespace bctest;
using ::testing::Contains;
using ::testing::HasSubstr;

namespace {

// One unregistered operation located at loc(unknown).
FileParts oneOp() {
  // The base most cases below damage. Name indices count from 0, while attribute references count
  // from 1 and leave 0 for null, so the last 1 in the IR is attribute 0, loc(unknown). Edits that
  // add attributes append them, which keeps this reference valid.
  FileParts f;
  f.strings = {"other.op"};
  f.opNames = {0};
  f.attrs = {varints({AUnknownLoc})};
  f.ir = varints({/*values*/ 0, /*top-level ops*/ 1, /*name*/ 0, /*mask*/ 0, /*loc*/ 1});
  return f;
}

// One bctest.tagged whose properties are `props`. Attribute references are
// 1: loc(unknown), 2: 3 : i32, 3: "x".
FileParts tagged(const std::string &props, uint64_t mask = MProps) {
  FileParts f;
  f.strings = {"bctest.tagged", "x"};
  f.opNames = {0};
  f.types = {varints({TInteger, 32, 0})};
  // An integer entry holds its type index and then the encoded value, where 6 reads as 3. The
  // string entry holds index 1, "x".
  f.attrs = {varints({AUnknownLoc}), varints({AInteger, 0, 6}), varints({AString, 1})};
  f.ir = varints({0, 1, 0, mask, 1});
  // The properties carry their own byte length, so the reader can tell when an operation reads too
  // few or too many of them. With a mask of 0 nothing is appended and `props` is ignored.
  if (mask & MProps) f.ir += varints({props.size()}) + props;
  return f;
}

// `depth` operations, each holding the next in a region of one block.
FileParts nested(unsigned depth) {
  FileParts f = oneOp();
  // The innermost operation has no regions. Each pass puts another operation's record in front of
  // what is there, so the file grows from the inside out: a depth of 2 gives two region holders
  // and then this leaf.
  std::string op = varints({0, 0, 1});
  for (unsigned i = 0; i < depth; ++i)
    op = varints({0, MRegions, 1, /*regions*/ 1, /*blocks*/ 1, /*args*/ 0, /*ops*/ 1}) + op;
  f.ir = varints({0, 1}) + op;
  return f;
}

// Takes the parts by value, so an edit changes a copy. A case can then state just how it departs
// from a well-formed file, and `build` runs after the edit.
template <typename Fn> FileParts with(FileParts f, Fn &&edit) {
  edit(f);
  return f;
}

class MalformedTest : public BytecodeTest {
protected:
  // Reads from a heap copy of exactly the input's size, so that the address
  // sanitizer sees any read past the end.
  OwningOpRef<ModuleOp> read(vorn::StringRef bytes) {
    // The copy is freed when this returns, while callers go on to verify and print the module, so
    // a module that pointed into the input would show up under the sanitizer as well.
    auto copy = std::make_unique<char[]>(bytes.size());
    std::memcpy(copy.get(), bytes.data(), bytes.size());
    return readBytecode(vorn::StringRef(copy.get(), bytes.size()), &context);
  }
};

// Guards the tables of faults below: if the unedited files did not read, a case could fail for a
// reason other than its edit. The depth is one less than the limit because the module put around
// the top-level operation adds a level, so this is the deepest nesting that still reads.
TEST_F(MalformedTest, HandMadeFilesRead) {
  // The assembler agrees with the reader: the well-formed files read.
  for (const FileParts &f : {oneOp(), tagged(varints({2, 3})), nested(kMaxBytecodeNestingDepth - 1)}) {
    DiagnosticCollector diags(&context);
    EXPECT_TRUE(read(f.build()));
    EXPECT_THAT(diags.getMessages(), ::testing::IsEmpty());
  }
  // Properties {2, 3} are attribute references: 2 is attribute 1, which is 3 : i32, and 3 is
  // attribute 2, which is "x".
  OwningOpRef<ModuleOp> module = read(tagged(varints({2, 3})).build());
  ASSERT_TRUE(module);
  // The file has no module of its own, so the operation is found in the body of the one the reader
  // made to hold it.
  auto op = vorn::dyn_cast<TaggedOp>(module->getBody()->front());
  ASSERT_TRUE(op);
  EXPECT_EQ(op.getProperties().count, builder.getI32IntegerAttr(3));
  EXPECT_EQ(op.getProperties().label, builder.getStringAttr("x"));
}

TEST_F(MalformedTest, EachFaultHasItsMessage) {
  struct Case {
    const char *name;
    // A std::string and not a C string, since the files contain zero bytes.
    std::string bytes;
    // Matched as a substring, so a case may leave out the "malformed bytecode" prefix and the
    // offset. Where the offset is given, it is checked too.
    const char *message;
  };
  // Five magic bytes and a one-byte version, so what a case appends starts at offset 6.
  const std::string header = kMagic + varints({1});
  const Case cases[] = {
      // The header and the framing of sections.
      {"not bytecode", "module {}",
       "malformed bytecode: the input does not start with the bytecode magic bytes at offset 0"},
      {"newer version", with(oneOp(), [](FileParts &f) { f.version = 4; }).build(),
       "bytecode version 4 is newer than version 3, the newest this reader supports"},
      {"version 0", with(oneOp(), [](FileParts &f) { f.version = 0; }).build(),
       "malformed bytecode: invalid version 0 at offset 5"},
      {"overlong varint", kMagic + std::string(11, '\xFF'),
       "malformed bytecode: version does not fit in 64 bits at offset 5"},
      {"no sections", header, "malformed bytecode: truncated section id at offset 6"},
      {"sections out of order", header + varints({3, 0}),
       "malformed bytecode: expected the string section (id 0), found section id 3 at offset 6"},
      {"section too long", header + varints({0, 100}),
       "malformed bytecode: section length 100 exceeds the 0 bytes that remain at offset 7"},
      {"section not consumed",
       with(oneOp(),
            [](FileParts &f) {
              // An index type is its kind byte alone, so the 0 after it is never read and remains
              // when the one entry of the table is done.
              f.types = {varints({TIndex, 0})};
            })
           .build(),
       "1 unread bytes at the end of the type section"},
      {"trailing bytes", with(oneOp(), [](FileParts &f) { f.trailing = "x"; }).build(),
       "1 trailing bytes after the IR section"},
      // Tables.
      {"string count", with(oneOp(), [](FileParts &f) { f.stringPayload = varints({5}); }).build(),
       "malformed bytecode: string count 5 exceeds the 0 bytes that remain at offset 8"},
      {"string lengths",
       with(oneOp(),
            [](FileParts &f) {
              // Replaces the encoded string table: two strings of 2 bytes each need 4 bytes, but
              // "ab" supplies 2.
              f.stringPayload = varints({2, 2, 2}) + "ab";
            })
           .build(),
       "string lengths add up to 4 bytes, but only 2 remain"},
      {"dialect name", with(oneOp(), [](FileParts &f) { f.dialects = {7}; }).build(),
       "dialect name index 7 is out of range (1 available)"},
      {"operation name", with(oneOp(), [](FileParts &f) { f.opNames = {3}; }).build(),
       "operation name index 3 is out of range (1 available)"},
      {"integer width",
       with(oneOp(),
            [](FileParts &f) {
              f.types = {varints({TInteger, 65, 0})};
            })
           .build(),
       "integer width 65 is outside [1, 64]"},
      {"signedness",
       with(oneOp(),
            [](FileParts &f) {
              f.types = {varints({TInteger, 8, 3})};
            })
           .build(),
       "invalid integer signedness 3"},
      {"type kind", with(oneOp(), [](FileParts &f) { f.types = {varints({42})}; }).build(), "unknown type kind 42"},
      {"vector too large",
       with(oneOp(),
            [](FileParts &f) {
              // Two dimensions of 2^30 would make 2^60 elements. The entry stops after the
              // dimensions, so they must be rejected before the element type is read, or the error
              // would be about truncation.
              f.types = {varints({TIndex}), varints({TVector, 2, 1 << 30, 1 << 30})};
            })
           .build(),
       "vector dimension 1073741824 is zero or makes more elements than a vector may have"},
      {"vector of itself",
       with(oneOp(),
            [](FileParts &f) {
              // An entry can refer to earlier entries but not to itself. While type 0 is being
              // read no types are available yet, which rules out cycles.
              f.types = {varints({TVector, 1, 4, 0, 0})};
            })
           .build(),
       "vector element type index 0 is out of range (0 available)"},
      {"unparsable type",
       with(oneOp(),
            [](FileParts &f) {
              // The appended string gets index 1, after "other.op", and the textual type refers to
              // it there.
              f.strings.push_back("!nope.x");
              f.types = {varints({TTextual, 1})};
            })
           .build(),
       "cannot parse the type '!nope.x'"},
      {"integer too wide for its type",
       with(oneOp(),
            [](FileParts &f) {
              f.types = {varints({TInteger, 8, 0})};
              // The encoded 600 reads as 300, which i8 cannot hold. No operation uses this
              // attribute: table entries are checked as the table is read, whether or not the IR
              // refers to them.
              f.attrs.push_back(varints({AInteger, 0, 600}));
            })
           .build(),
       "integer attribute value 300 does not fit its type i8"},
      {"integer of a float type",
       with(oneOp(),
            [](FileParts &f) {
              f.types = {varints({TF32})};
              f.attrs.push_back(varints({AInteger, 0, 0}));
            })
           .build(),
       "integer attribute of the non-integer type f32"},
      {"float of an integer type",
       with(oneOp(),
            [](FileParts &f) {
              f.types = {varints({TInteger, 8, 0})};
              f.attrs.push_back(varints({AFloat, 0}) + fixed64(1.0));
            })
           .build(),
       "float attribute of the non-float type i8"},
      {"float too large for its type",
       with(oneOp(),
            [](FileParts &f) {
              f.types = {varints({TF16})};
              // The largest finite f16 is 65504, so 1e10 cannot be represented.
              f.attrs.push_back(varints({AFloat, 0}) + fixed64(1e10));
            })
           .build(),
       "float attribute value is out of range for its type f16"},
      {"vector of functions",
       with(oneOp(),
            [](FileParts &f) {
              // Type 0 is a function without inputs or results, and the vector names it as its
              // element type. The index is in range here, so the kind of the element is what
              // fails.
              f.types = {varints({TFunction, 0, 0}), varints({TVector, 1, 4, 0, 0})};
            })
           .build(),
       "vector element type () -> () is not an integer, index or float"},
      {"dictionary unsorted",
       with(oneOp(),
            [](FileParts &f) {
              // The operation's name must stay at index 0, because `opNames` still points there.
              f.strings = {"other.op", "b", "a"};
              f.attrs.push_back(varints({AUnit}));
              // Two entries, "b" (string 1) and "a" (string 2), both with the unit attribute as
              // value (reference 2). The string indices ascend, but the keys do not: the order
              // that counts is that of their text.
              f.attrs.push_back(varints({ADictionary, 2, 1, 2, 2, 2}));
            })
           .build(),
       "dictionary keys are not sorted and unique ('a' after 'b')"},
      {"dictionary duplicate key",
       with(oneOp(),
            [](FileParts &f) {
              f.strings = {"other.op", "b"};
              f.attrs.push_back(varints({AUnit}));
              // The same key twice. Sorted order alone would let equal neighbours pass, so keys
              // must strictly increase.
              f.attrs.push_back(varints({ADictionary, 2, 1, 2, 1, 2}));
            })
           .build(),
       "dictionary keys are not sorted and unique ('b' after 'b')"},
      // Text has no null attribute to write back.
      {"dictionary of a null value",
       with(oneOp(),
            [](FileParts &f) {
              f.strings = {"other.op", "b"};
              // One entry: key "b", then reference 0, the null attribute.
              f.attrs.push_back(varints({ADictionary, 1, 1, 0}));
            })
           .build(),
       "missing required dictionary value"},
      {"array of a null element",
       with(oneOp(),
            [](FileParts &f) {
              f.attrs.push_back(varints({AArray, 1, 0}));
            })
           .build(),
       "missing required array element"},
      {"array of itself",
       with(oneOp(),
            [](FileParts &f) {
              // Reference 2 means attribute 1, which is this array itself. Just loc(unknown) has
              // been read by then, hence "1 available".
              f.attrs.push_back(varints({AArray, 1, 2}));
            })
           .build(),
       "array element index 1 is out of range (1 available)"},
      {"unparsable attribute",
       with(oneOp(),
            [](FileParts &f) {
              f.strings.push_back("#vorn.nope");
              f.attrs.push_back(varints({ATextual, 1}));
            })
           .build(),
       "cannot parse the attribute '#vorn.nope'"},
      {"attribute kind", with(oneOp(), [](FileParts &f) { f.attrs.push_back(varints({99})); }).build(),
       "unknown attribute kind 99"},
      // Operations.
      {"location of another kind",
       with(oneOp(),
            [](FileParts &f) {
              f.attrs.push_back(varints({AUnit}));
              // The unit attribute is attribute 1, so the location reference 2 is in range but
              // names the wrong kind.
              f.ir = varints({0, 1, 0, 0, 2});
            })
           .build(),
       "operation location is not a location: unit"},
      {"unknown flags",
       with(oneOp(),
            [](FileParts &f) {
              f.ir = varints({0, 1, 0, 64, 1});
            })
           .build(),
       "unknown operation flags 64"},
      {"attributes not a dictionary",
       with(oneOp(),
            [](FileParts &f) {
              // The attribute reference follows the location. Here both are 1, so loc(unknown)
              // stands where a dictionary is expected.
              f.ir = varints({0, 1, 0, MAttrs, 1, 1});
            })
           .build(),
       "operation attributes are not a dictionary: loc(unknown)"},
      {"undeclared value",
       with(oneOp(),
            [](FileParts &f) {
              f.ir = varints({0, 1, 0, MOperands, 1, 1, 0});
            })
           .build(),
       "operand value index 0 is out of range (0 available)"},
      {"value never defined",
       with(oneOp(),
            [](FileParts &f) {
              f.types = {varints({TIndex})};
              // Two values are declared. The one result becomes value 0, and the operand names
              // value 1: that is within the declared range, so the index check passes and the
              // fault is found when no definition has turned up.
              f.ir = varints({2, 1, 0, MResults | MOperands, 1, /*results*/ 1, 0, /*operands*/ 1, 1});
            })
           .build(),
       "value #1 is used but never defined"},
      // Text cannot name a value outside its region; bytecode must not either.
      {"value used after its region",
       with(oneOp(),
            [](FileParts &f) {
              f.types = {varints({TIndex})};
              // The first operation's block has one argument, value 0, of type 0 and located at
              // reference 1, and no operations. The second operation, a sibling of the first, then
              // uses that value.
              f.ir = varints({1, 2, /*a region with one argument*/ 0, MRegions, 1, 1, 1, 1, 0, 1, 0,
                              /*its use*/ 0, MOperands, 1, 1, 0});
            })
           .build(),
       "value #0 is used outside the region that defines it"},
      {"value used before a region that defines it",
       with(oneOp(),
            [](FileParts &f) {
              f.types = {varints({TIndex})};
              // The same two operations in the other order. The operand is now a forward
              // reference, so the scope can be checked only once the definition has been read.
              f.ir = varints({1, 2, /*the use*/ 0, MOperands, 1, 1, 0,
                              /*a region with one argument*/ 0, MRegions, 1, 1, 1, 1, 0, 1, 0});
            })
           .build(),
       "value #0 is used outside the region that defines it"},
      {"more values than declared",
       with(oneOp(),
            [](FileParts &f) {
              f.types = {varints({TIndex})};
              // One result of type 0 while the header declares no values. The declared count is a
              // limit, and the case after this one shows that it must also be reached exactly.
              f.ir = varints({0, 1, 0, MResults, 1, 1, 0});
            })
           .build(),
       "more values are defined than the 0 declared"},
      {"fewer values than declared",
       with(oneOp(),
            [](FileParts &f) {
              f.ir = varints({1, 1, 0, 0, 1});
            })
           .build(),
       "1 values are declared but 0 defined"},
      {"count beyond the input",
       with(oneOp(),
            [](FileParts &f) {
              // The count is compared with the bytes that remain before any operation is read. An
              // operation takes at least one byte, so a larger count cannot be right, and a tiny
              // file cannot ask for a million operations.
              f.ir = varints({0, 1u << 20});
            })
           .build(),
       "operation count 1048576 exceeds the 0 bytes that remain"},
      {"value count overflows", with(oneOp(), [](FileParts &f) { f.ir = std::string(10, '\xFF') + "\x01"; }).build(),
       "value count does not fit in 64 bits"},
      {"nested too deep", nested(kMaxBytecodeNestingDepth + 1).build(), "regions are nested more than 257 deep"},
      // Top-level operations other than one module go into a module: one level more.
      {"nested too deep for the module around them", nested(kMaxBytecodeNestingDepth).build(),
       "regions are nested more than 257 deep in the module that holds the top-level operations"},
      {"properties of a registered operation without any",
       with(oneOp(),
            [](FileParts &f) {
              f.strings = {"builtin.func", "a"};
              f.attrs.push_back(varints({AUnit}));
              f.attrs.push_back(varints({ADictionary, 1, 1, 2}));
              // The last 3 refers to the dictionary {a}, attribute 2. It is not a byte length as
              // in `tagged`, since nothing follows it.
              f.ir = varints({0, 1, 0, MProps, 1, 3});
            })
           .build(),
       "cannot create the operation 'builtin.func'"},
      // Properties read by the operation.
      {"typed read of another kind", tagged(varints({3, 0})).build(),
       "malformed bytecode: expected omta::IntegerAttr, but got: \"x\""},
      {"required property absent", tagged(varints({0, 0})).build(), "missing required property attribute"},
      {"property index", tagged(varints({9})).build(), "property attribute index 8 is out of range (3 available)"},
      {"properties not all read", tagged(varints({2, 0, 9})).build(),
       "1 unread bytes in the properties of 'bctest.tagged'"},
      {"properties missing", tagged("", 0).build(), "truncated property attribute"},
      {"properties too long",
       with(tagged(varints({2, 3})),
            [](FileParts &f) {
              // Replaces the whole IR, so the properties passed to `tagged` are gone: a length of
              // 50 is announced and the file ends.
              f.ir = varints({0, 1, 0, MProps, 1, 50});
            })
           .build(),
       "properties length 50 exceeds the 0 bytes that remain"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    DiagnosticCollector diags(&context);
    EXPECT_FALSE(read(c.bytes));
    // The reader may report more than one message for a fault, as the next test shows, so the
    // expected one need only be among them.
    EXPECT_THAT(diags.getMessages(), Contains(HasSubstr(c.message)));
  }
}

// Pins the complete list and its order: first the fault itself, then a message saying whose
// properties were being read. Property reference 3 is the string "x", where the operation asks for
// an integer.
TEST_F(MalformedTest, PropertyErrorsNameTheOperationAndOffset) {
  DiagnosticCollector diags(&context);
  EXPECT_FALSE(read(tagged(varints({3, 0})).build()));
  EXPECT_THAT(diags.getMessages(),
              ::testing::ElementsAre("malformed bytecode: expected omta::IntegerAttr, but got: \"x\"",
                                     HasSubstr("reading the properties of 'bctest.tagged'")));
}

TEST_F(MalformedTest, UnregisteredOperationsNeedPermission) {
  OwningOpRef<ModuleOp> module(buildSample());
  std::string bytes = write(*module);
  // Permission is withdrawn after the sample is built and written, so that reading is the step
  // that fails. Exactly one message is expected, so the reader must not go on to report further
  // operations.
  context.allowUnregisteredDialects(false);
  DiagnosticCollector diags(&context);
  EXPECT_FALSE(read(bytes));
  EXPECT_THAT(diags.getMessages(),
              ::testing::ElementsAre(HasSubstr("bytecode holds the unregistered operation 'other.")));
}

TEST_F(MalformedTest, DialectsMustBeKnownToParseTheirText) {
  OwningOpRef<ModuleOp> module(buildSample());
  std::string bytes = write(*module);
  OMTAContext bare; // neither loads nor knows the VORN dialect
  // Unregistered operations are allowed here so that they are not what stops the reader. The
  // type's text is then the expected fault.
  bare.allowUnregisteredDialects();
  DiagnosticCollector diags(&bare);
  // Calls the reader directly because `read` uses the fixture's context, and the collector above
  // listens to `bare`.
  EXPECT_FALSE(readBytecode(bytes, &bare));
  EXPECT_THAT(diags.getMessages(), Contains(HasSubstr("cannot parse the type '!vorn.ptr<1>'")));
}

// A real file cut short anywhere fails with an error, and nothing reads past
// the cut.
TEST_F(MalformedTest, EveryTruncationFails) {
  OwningOpRef<ModuleOp> module(buildSample());
  std::string bytes = write(*module);
  // Starts with the empty input and stops one byte short of the whole file, which would read.
  for (size_t n = 0; n < bytes.size(); ++n) {
    DiagnosticCollector diags(&context);
    EXPECT_FALSE(read(vorn::StringRef(bytes.data(), n))) << "cut at " << n;
    EXPECT_FALSE(diags.getMessages().empty()) << "cut at " << n;
  }
}

// Changing any one byte either fails with an error or reads a file that is
// consistent in itself (an altered value, say); success never comes with
// errors, and what was read can be verified and printed.
TEST_F(MalformedTest, SingleByteCorruptionsFailCleanly) {
  OwningOpRef<ModuleOp> module(buildSample());
  const std::string bytes = write(*module);
  size_t failures = 0;
  for (size_t pos = 0; pos < bytes.size(); ++pos) {
    // Compared as unsigned bytes, since a plain char may be signed and 0xFF would then not equal
    // the stored byte.
    const uint8_t original = static_cast<uint8_t>(bytes[pos]);
    // The values aim at the varint encoding: flipping the lowest bit gives a neighbouring number,
    // flipping 0x80 joins a varint to the next byte or cuts it short, 0x00 and 0x7F are the
    // smallest and largest single-byte values, and 0xFF continues with all payload bits set. Some
    // coincide: a byte of 0x01 is set to 0x00 twice, and both tries count.
    for (uint8_t replacement :
         {uint8_t(original ^ 0x01), uint8_t(original ^ 0x80), uint8_t(0x00), uint8_t(0x7F), uint8_t(0xFF)}) {
      // An unchanged byte leaves a good file, which would read and say nothing about damage.
      if (replacement == original) continue;
      std::string mutated = bytes;
      mutated[pos] = static_cast<char>(replacement);
      DiagnosticCollector diags(&context);
      OwningOpRef<ModuleOp> result = read(mutated);
      if (!result) {
        ++failures;
        EXPECT_FALSE(diags.getMessages().empty()) << "byte " << pos << " set to " << unsigned(replacement);
        continue;
      }
      EXPECT_THAT(diags.getMessages(), ::testing::IsEmpty()) << "byte " << pos << " set to " << unsigned(replacement);
      // Runs after the check for messages, so anything the verifier reports is not held against
      // the reader. Failing verification is acceptable, because a changed byte can yield a
      // consistent file whose IR breaks an operation's rules. The printed text is dropped: what
      // matters is that both walks complete.
      if (succeeded(verify(*result))) (void)print(*result);
    }
  }
  // Most damage is caught: the framing leaves little room for a changed byte to go unnoticed.
  EXPECT_GT(failures, bytes.size() * 2);
}

} // namespace
