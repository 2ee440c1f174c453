// SPDX-License-Identifier: Apache-2.0
// Frames: the regions of a function as a length-framed scope of their own,
// read on the context's threads. Damaged frames fail with the message of the
// first fault in file order, whatever the number of threads, and the bytes
// written do not depend on it either.
#include "BytecodeTestSupport.h"

#include <memory>
#include <thread>

#include "omta/Parser/Parser.h"

using namespace omta;
using namespace bctest;

namespace {

// A scope's header: its operation names, types, attributes and locations, as
// indices into the file's tables.
std::string header(std::initializer_list<uint64_t> opNames, std::initializer_list<uint64_t> types,
                   std::initializer_list<uint64_t> attrs, std::initializer_list<uint64_t> locations) {
  std::string out;
  for (auto list : {opNames, types, attrs, locations}) {
    out += varints({list.size()});
    for (uint64_t index : list) out += varints({index});
  }
  return out;
}

constexpr uint64_t kFramed = 32;

// A framed operation's frame: its length, then `payload`.
std::string frame(const std::string &payload) { return varints({payload.size()}) + payload; }

// Two functions (`other.fn`), each with one block holding `other.op`s; all
// located at loc(unknown), attribute 0. `bodies[i]` is the frame payload of
// function i; the default holds one operation.
const std::string kBody = header({1}, {}, {}, {0}) + varints({/*values*/ 0, /*blocks*/ 1, /*args*/ 0,
                                                              /*ops*/ 1, /*name*/ 0, /*mask*/ 0});
// `secondLength` overrides the length of the second frame.
FileParts twoFunctions(const std::string &first = kBody, const std::string &second = kBody,
                       const std::string &after = "", std::optional<uint64_t> secondLength = std::nullopt) {
  FileParts f;
  f.version = 3;
  f.strings = {"other.fn", "other.op", "builtin.module"};
  f.opNames = {0, 1, 2};
  f.attrs = {varints({AUnknownLoc}), varints({AInteger, 0, 2})};
  f.types = {varints({TInteger, 32, 0})};
  // The top level: a module holding the two functions.
  f.ir = header({2, 0}, {0}, {1}, {0, 0, 0}) + varints({/*values*/ 0, /*ops*/ 1, /*module*/ 0, MRegions, 1, 1, 0,
                                                        /*ops*/ 2});
  f.ir += varints({1, MRegions | kFramed, 1}) + frame(first);
  f.ir +=
      varints({1, MRegions | kFramed, 1}) + (secondLength ? varints({*secondLength}) + second : frame(second)) + after;
  return f;
}

// Versions 1 and 2 have no frames: one operation with the flag.
FileParts version1Framed(uint64_t version = 1) {
  FileParts f;
  f.version = version;
  f.strings = {"other.op"};
  f.opNames = {0};
  f.attrs = {varints({AUnknownLoc})};
  f.ir = varints({/*values*/ 0, /*ops*/ 1, /*name*/ 0, MRegions | kFramed, /*loc*/ 1, /*regions*/ 1, /*blocks*/ 0});
  return f;
}

std::string changed(std::string bytes, size_t at) {
  bytes[at] ^= 0x40;
  return bytes;
}

template <typename Fn> FileParts with(FileParts f, Fn &&edit) {
  edit(f);
  return f;
}

class FrameTest : public BytecodeTest {
protected:
  // The messages of reading `bytes` (from a heap copy of exactly their size)
  // with `threads` threads; the result must be null when there are any.
  std::vector<std::string> readWith(vorn::StringRef bytes, unsigned threads) {
    context.setThreadCount(threads);
    auto copy = std::make_unique<char[]>(bytes.size());
    std::memcpy(copy.get(), bytes.data(), bytes.size());
    DiagnosticCollector diags(&context);
    OwningOpRef<ModuleOp> module = readBytecode(vorn::StringRef(copy.get(), bytes.size()), &context);
    EXPECT_EQ(!module, !diags.getMessages().empty());
    return diags.getMessages();
  }
};

TEST_F(FrameTest, HandMadeFramesRead) {
  FileParts f = twoFunctions();
  for (unsigned threads : {1u, 8u}) {
    EXPECT_THAT(readWith(f.build(), threads), ::testing::IsEmpty());
  }
  // Version 2 (the version 1 layout after a checksum) reads too.
  FileParts v2 = version1Framed(2);
  v2.ir = varints({0, 1, 0, 0, 1});
  EXPECT_THAT(readWith(v2.build(), 1), ::testing::IsEmpty());
  OwningOpRef<ModuleOp> module = readBytecode(f.build(), &context);
  ASSERT_TRUE(module);
  EXPECT_EQ(print(*module), "\"builtin.module\"() ({\n"
                            "  \"other.fn\"() ({\n"
                            "    \"other.op\"() : () -> () loc(unknown)\n"
                            "  }) : () -> () loc(unknown)\n"
                            "  \"other.fn\"() ({\n"
                            "    \"other.op\"() : () -> () loc(unknown)\n"
                            "  }) : () -> () loc(unknown)\n"
                            "}) : () -> () loc(unknown)\n");
}

TEST_F(FrameTest, EachFaultHasItsMessage) {
  // The payload of a frame that is fine but for its operation record.
  auto body = [](std::initializer_list<uint64_t> op, std::initializer_list<uint64_t> locations = {0}) {
    return header({1}, {}, {}, locations) + varints({0, 1, 0, 1}) + varints(op);
  };
  struct Case {
    const char *name;
    std::string bytes;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"frame longer than the file",
       twoFunctions(kBody, kBody, "", 200).build(),
       {"malformed bytecode: frame length 200 exceeds the 12 bytes that remain at offset 104"}},
      {"frame not consumed",
       twoFunctions(kBody + "x").build(),
       {"malformed bytecode: 1 unread bytes at the end of the frame of 'other.fn' at offset 101"}},
      {"frame cut short",
       twoFunctions(kBody.substr(0, kBody.size() - 1)).build(),
       {"malformed bytecode: truncated operation flags at offset 100"}},
      {"framed without regions",
       twoFunctions(body({0, kFramed})).build(),
       {"malformed bytecode: operation flags 32 frame regions without any at offset 100"}},
      {"a frame within a frame",
       twoFunctions(body({0, MRegions | kFramed, 1, 0})).build(),
       {"malformed bytecode: a frame holds an operation with framed regions at offset 100"}},
      {"header index out of range",
       twoFunctions(header({1}, {4}, {}, {0}) + kBody.substr(8)).build(),
       {"malformed bytecode: scope type index 4 is out of range (1 available) at offset 92"}},
      {"a location that is not one",
       twoFunctions(body({0, 0}, {1})).build(),
       {"malformed bytecode: scope location is not a location: 1 : i32 at offset 94"}},
      {"too few locations",
       twoFunctions(body({0, 0}, {})).build(),
       {"malformed bytecode: operation location: the scope lists only 0 locations at offset 100"}},
      {"locations left over",
       twoFunctions(body({0, 0}, {0, 0})).build(),
       {"malformed bytecode: the scope lists 2 locations but 1 are used at offset 102"}},
      {"values of another scope",
       twoFunctions(body({0, MOperands, 1, 0})).build(),
       {"malformed bytecode: operand value index 0 is out of range (0 available) at offset 102"}},
      {"framed regions in version 1",
       version1Framed().build(),
       {"malformed bytecode: unknown operation flags 48 at offset 37"}},
      {"framed regions in version 2",
       version1Framed(2).build(),
       {"malformed bytecode: unknown operation flags 48 at offset 45"}},
      // The checksum: after the version in version 2, at the end since.
      {"checksum of version 2", changed(version1Framed(2).build(), 20), {"malformed bytecode: checksum mismatch"}},
      {"checksum", changed(twoFunctions().build(), 90), {"malformed bytecode: checksum mismatch at offset 117"}},
      // The first fault in file order is reported, as with one thread: the
      // first frame's, though the second frame and the top level after it
      // are damaged too, or though the top level is damaged after it.
      {"first of several",
       twoFunctions(body({7, 0}), body({8, 0}), "x").build(),
       {"malformed bytecode: operation name index 7 is out of range (1 available) at offset 99"}},
      {"a frame before the top level's fault",
       twoFunctions(body({7, 0}), kBody, "", 200).build(),
       {"malformed bytecode: operation name index 7 is out of range (1 available) at offset 99"}},
      {"the top level after the frames",
       twoFunctions(kBody, kBody, "x").build(),
       {"malformed bytecode: 1 unread bytes at the end of the IR section at offset 117"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> one = readWith(c.bytes, 1);
    EXPECT_THAT(one, ::testing::ElementsAreArray(c.messages));
    EXPECT_EQ(readWith(c.bytes, 8), one);
  }
}

// Functions that use a module-level value are written in the top level,
// the others in frames; either way the bytes do not depend on the threads.
TEST_F(FrameTest, WritingIsTheSameOnEveryThreadCount) {
  std::string text = "%outer = \"other.def\"() : () -> i32\n";
  for (int i = 0; i < 40; ++i) {
    text += "builtin.func @f" + std::to_string(i) + "(%a: i32) {\n  %c = builtin.constant " + std::to_string(i) +
            " : i32\n  \"other.use\"(%a, %c" + std::string(i % 7 == 3 ? ", %outer" : "") + ") : (i32, i32" +
            std::string(i % 7 == 3 ? ", i32" : "") + ") -> ()\n}\n";
  }
  OwningOpRef<ModuleOp> module = parseSourceString(text, &context, "many.omta");
  ASSERT_TRUE(module);
  std::string bytes[2];
  unsigned threads[2] = {1, 8};
  for (int i = 0; i < 2; ++i) {
    context.setThreadCount(threads[i]);
    bytes[i] = write(module->getOperation());
  }
  EXPECT_EQ(bytes[0], bytes[1]);
  for (unsigned n : threads) {
    context.setThreadCount(n);
    OwningOpRef<ModuleOp> read = readBytecode(bytes[0], &context);
    ASSERT_TRUE(read);
    EXPECT_EQ(print(*read), print(*module));
  }
}

// Writers and printers of one module at once, on threads of their own: the
// values' scratch numbers are shared by both walks, and whichever does not
// hold them keeps its numbers apart, so every result is the one-thread one.
TEST_F(FrameTest, WritersAndPrintersOfOneModuleAtOnceAgree) {
  std::string text;
  for (int i = 0; i < 40; ++i)
    text += "builtin.func @f" + std::to_string(i) + "(%a: i32) {\n  %c = builtin.constant " + std::to_string(i) +
            " : i32\n  %s = builtin.addi %a, %c : i32\n  \"other.use\"(%s, %c) : (i32, i32) -> ()\n}\n";
  OwningOpRef<ModuleOp> module = parseSourceString(text, &context, "many.omta");
  ASSERT_TRUE(module);
  context.setThreadCount(4);
  const std::string bytes = write(module->getOperation()), printed = print(module->getOperation());
  std::vector<std::string> written(40), texts(40);
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([&, t] {
        for (int i = t; i < 40; i += 4) {
          if (t % 2) texts[i] = print(module->getOperation());
          else written[i] = write(module->getOperation());
        }
      });
  }
  for (int i = 0; i < 40; ++i) {
    if (i % 4 % 2) EXPECT_EQ(texts[i], printed) << "print " << i;
    else EXPECT_EQ(written[i], bytes) << "write " << i;
  }
}

} // namespace
