// SPDX-License-Identifier: Apache-2.0
// The printer on IR built through the C++ API: values the text cannot easily
// spell, the printer interfaces custom forms are written with, and the
// fallbacks for IR that is not sound.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "omta/Dialect/VORN/VORNDialect.h"
#include "omta/IR/Builders.h"
#include "omta/IR/BuiltinDialect.h"
#include "omta/Parser/Parser.h"

using namespace omta;

namespace {

// A registered operation whose custom form exercises the OpAsmPrinter calls:
//   test.show @sym %a, %b <{...}> {attrs} : (types) -> types
class ShowOp : public Op<ShowOp, OpTrait::ZeroRegions, OpTrait::ZeroSuccessors> {
public:
  using Op::Op;
  static constexpr vorn::StringRef getOperationName() { return "test.show"; }
  // With no names declared here, the attributes that the tests attach stay discardable ones.
  static vorn::ArrayRef<vorn::StringRef> getAttributeNames() { return {}; }
  // Fails on every input, so the custom form of this operation can be printed but not read back.
  static ParseResult parse(OpAsmParser &parser, OperationState &) {
    return parser.emitError(parser.getNameLoc(), "test.show has no parser");
  }
  // Writes fixed pieces with fixed spaces between them, even when a piece is empty. That is why
  // the expected texts below contain runs of two or three spaces. The symbol name is always "sym"
  // and does not come from the operation.
  void print(OpAsmPrinter &printer) {
    Operation *op = getOperation();
    printer << ' ';
    printer.printSymbolName("sym");
    printer << ' ';
    printer.printOperands(op->getOperands());
    printer << ' ';
    // Prints the same dictionary that the next call prints again, so an attribute such as k shows
    // up twice, once in "<{...}>" and once in plain braces. Both calls leave out "hidden".
    printer.printGenericProperties(op->getAttrDictionary(), {"hidden"});
    printer.printOptionalAttrDict(op->getAttrDictionary().getValue(), {"hidden"});
    printer << " : ";
    printer.printFunctionalType(op);
  }
  // Fails only for an operation that carries "broken", which lets a test make an unsound operation
  // at will.
  LogicalResult verify() {
    if (getOperation()->getDiscardableAttr("broken")) return emitOpError("is broken");
    return success();
  }
};

// `test.nest %a, %b "text"`: its custom form prints the operation around it
// in the middle of its own printing, as a custom form or a diagnostic may,
// and then its operands, whose names the nested print must leave alone.
class NestOp : public Op<NestOp, OpTrait::ZeroRegions, OpTrait::ZeroSuccessors, OpTrait::ZeroResults> {
public:
  using Op::Op;
  static constexpr vorn::StringRef getOperationName() { return "test.nest"; }
  static vorn::ArrayRef<vorn::StringRef> getAttributeNames() { return {}; }
  static ParseResult parse(OpAsmParser &parser, OperationState &) {
    return parser.emitError(parser.getNameLoc(), "test.nest has no parser");
  }
  void print(OpAsmPrinter &printer) {
    std::string inner;
    vorn::raw_string_ostream os(inner);
    getOperation()->getParentOp()->print(os, OpPrintingFlags().printGenericForm());
    printer << ' ';
    printer.printOperands(getOperation()->getOperands());
    printer << ' ';
    printer.printString(inner);
  }
};

class TestDialect : public Dialect {
public:
  explicit TestDialect(OMTAContext *context) : Dialect(getDialectNamespace(), context, TypeID::get<TestDialect>()) {
    addOperations<ShowOp, NestOp>();
  }
  static constexpr vorn::StringRef getDialectNamespace() { return "test"; }
};

class PrinterTest : public ::testing::Test {
protected:
  PrinterTest() : builder(&context) {
    context.getOrLoadDialect<VORN::VORNDialect>();
    context.getOrLoadDialect<TestDialect>();
    context.allowUnregisteredDialects();
    // Comes after the dialects are loaded. The insertion point is then set to the end of the body,
    // so operations appear in the module in the order the tests create them.
    module = ModuleOp::create(builder.getUnknownLoc());
    builder.setInsertionPointToEnd(module->getBody());
  }

  // Builds an operation from its name alone, without checking it, so tests can make registered,
  // unregistered and unsound ones alike. The regions it adds have no blocks yet.
  Operation *create(vorn::StringRef name, TypeRange results, ValueRange operands = {},
                    vorn::ArrayRef<NamedAttribute> attrs = {}, unsigned regions = 0) {
    OperationState state(builder.getUnknownLoc(), name);
    state.addTypes(results);
    state.addOperands(operands);
    state.addAttributes(attrs);
    for (unsigned i = 0; i < regions; ++i) state.addRegion();
    return builder.create(state);
  }

  static std::string print(Operation *op, OpPrintingFlags flags = {}) {
    std::string text;
    vorn::raw_string_ostream os(text);
    op->print(os, flags);
    return text;
  }

  OMTAContext context;
  OpBuilder builder;
  // Declared last and so destroyed first, while the context that its types and attributes belong
  // to is still alive.
  OwningOpRef<ModuleOp> module;
};

// A single result prints without parentheses, while none, several or a function result need them.
// Brackets in a vector follow the flag of their own dimension.
TEST_F(PrinterTest, Types) {
  Type i8 = builder.getI8Type();
  struct Case {
    Type type;
    const char *text;
  } cases[] = {
      {builder.getI1Type(), "i1"},
      {builder.getIntegerType(32, IntegerType::Signed), "si32"},
      {builder.getIntegerType(16, IntegerType::Unsigned), "ui16"},
      {builder.getIndexType(), "index"},
      {builder.getBF16Type(), "bf16"},
      {builder.getTF32Type(), "tf32"},
      {VectorType::get({8}, builder.getF16Type()), "vector<8xf16>"},
      {VectorType::get({2, 4}, i8, {false, true}), "vector<2x[4]xi8>"},
      {builder.getFunctionType({}, {}), "() -> ()"},
      {builder.getFunctionType({builder.getI32Type(), builder.getF16Type()}, {VectorType::get({8}, i8)}),
       "(i32, f16) -> vector<8xi8>"},
      {builder.getFunctionType({i8}, {i8, i8}), "(i8) -> (i8, i8)"},
      // A function result keeps its parentheses: "() -> () -> ()" would read
      // as a function returning nothing, followed by junk.
      {builder.getFunctionType({}, {builder.getFunctionType({}, {})}), "() -> (() -> ())"},
      {builder.getFunctionType({builder.getFunctionType({i8}, {i8})}, {i8}), "((i8) -> i8) -> i8"},
      {VORN::VORNPointerType::get(&context, 0), "!vorn.ptr"},
      {VORN::VORNPointerType::get(&context, 3), "!vorn.ptr<3>"},
      {Type(), "<<NULL TYPE>>"},
  };
  // The null type has to print as a marker too, so that broken IR can still be dumped.
  for (const Case &c : cases) EXPECT_EQ(c.type.str(), c.text);
}

// The bits are the same, the reading differs: 255 in eight bits is -1 for i8 but 255 for ui8, and
// -1 in ui64 is 2^64 - 1. Dictionary entries come out sorted by name, whatever order they were
// given in. A unit value prints only its name, and a name that is not a bare word is quoted, the
// empty one included. In strings, bytes without a short escape become two uppercase hex digits.
TEST_F(PrinterTest, Attributes) {
  Type i8 = builder.getI8Type();
  struct Case {
    Attribute attr;
    const char *text;
  } cases[] = {
      // Signless and signed integers print signed, unsigned ones unsigned.
      {IntegerAttr::get(i8, 255), "-1 : i8"},
      {IntegerAttr::get(builder.getIntegerType(8, IntegerType::Unsigned), 255), "255 : ui8"},
      {IntegerAttr::get(builder.getIntegerType(64, IntegerType::Unsigned), -1), "18446744073709551615 : ui64"},
      {IntegerAttr::get(builder.getI64Type(), std::numeric_limits<int64_t>::min()), "-9223372036854775808 : i64"},
      {IntegerAttr::get(builder.getIndexType(), 16), "16 : index"},
      {builder.getBoolAttr(true), "true"},
      {IntegerAttr::get(builder.getIntegerType(1, IntegerType::Signed), -1), "-1 : si1"},
      {builder.getStringAttr("a\"b\\c\nd\te\x01\xff"), "\"a\\\"b\\\\c\\nd\\te\\01\\FF\""},
      {builder.getArrayAttr({}), "[]"},
      {builder.getArrayAttr({builder.getUnitAttr(), builder.getTypeAttr(i8)}), "[unit, i8]"},
      {builder.getDictionaryAttr({builder.getNamedAttr("flag", builder.getUnitAttr()),
                                  builder.getNamedAttr("a", builder.getI32IntegerAttr(1)),
                                  builder.getNamedAttr("not bare", builder.getStringAttr("x")),
                                  builder.getNamedAttr("", builder.getUnitAttr())}),
       "{\"\", a = 1 : i32, flag, \"not bare\" = \"x\"}"},
      {FileLineColLoc::get(&context, "dir/k \"1\".omta", 3, 7), "loc(\"dir/k \\\"1\\\".omta\":3:7)"},
      {UnknownLoc::get(&context), "loc(unknown)"},
      {Attribute(), "<<NULL ATTRIBUTE>>"},
  };
  for (const Case &c : cases) EXPECT_EQ(c.attr.str(), c.text);
}

TEST_F(PrinterTest, FloatsPrintShortestAndStayFloats) {
  Type f32 = builder.getF32Type();
  struct Case {
    double value;
    const char *text;
  } cases[] = {
      {1.0, "1.0 : f32"},
      {0.1, "0.1 : f32"},
      {-2.5, "-2.5 : f32"},
      {-0.0, "-0.0 : f32"},
      {1e20, "1.0e+20 : f32"},
      {1.5e-7, "1.5e-07 : f32"},
      // The nearest f32 is 123456792.
      {123456789.0, "123456792.0 : f32"},
  };
  for (const Case &c : cases) EXPECT_EQ(FloatAttr::get(f32, c.value).str(), c.text);
}

TEST_F(PrinterTest, FloatsAreValuesOfTheirType) {
  struct Case {
    Type type;
    double value;
    double stored; // the nearest value of the type, ties to even
    const char *text;
  } cases[] = {
      {builder.getF32Type(), 0.1, 0.100000001490116119384765625, "0.1 : f32"},
      {builder.getF32Type(), 0.100000001490116, 0.100000001490116119384765625, "0.1 : f32"},
      {builder.getF16Type(), 0.1, 0.0999755859375, "0.1 : f16"},
      {builder.getTF32Type(), 0.1, 0.0999755859375, "0.1 : tf32"},
      {builder.getBF16Type(), 0.1, 0.10009765625, "0.1 : bf16"},
      {builder.getBF16Type(), 3.14159, 3.140625, "3.14 : bf16"},
      // Halfway between 1.0 and 1.0078125: the even one.
      {builder.getBF16Type(), 1.00390625, 1.0, "1.0 : bf16"},
      {builder.getBF16Type(), 1.01171875, 1.015625, "1.016 : bf16"},
      // Below the halfway point to the next power of two, and beyond it.
      {builder.getF16Type(), 65519.0, 65504.0, "65504.0 : f16"},
      {builder.getF16Type(), -65520.0, -INFINITY, "0xFC00 : f16"},
      // Subnormals: f16 has 2^-24 as its smallest; half of it goes to zero.
      {builder.getF16Type(), 3e-8, 0x1p-24, "6.0e-08 : f16"},
      {builder.getF16Type(), -2e-8, -0.0, "-0.0 : f16"},
      {builder.getF64Type(), 0.1, 0.1, "0.1 : f64"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    auto attr = FloatAttr::get(c.type, c.value);
    EXPECT_EQ(attr.getValueAsDouble(), c.stored);
    EXPECT_EQ(std::signbit(attr.getValueAsDouble()), std::signbit(c.stored));
    // One value of the type, one attribute.
    EXPECT_EQ(attr, FloatAttr::get(c.type, c.stored));
    EXPECT_EQ(attr.str(), c.text);
    EXPECT_EQ(parseAttribute(attr.str(), &context), attr);
  }
}

// These values have no decimal spelling, so the bits are printed at the full width of the type.
// Infinity in f16 sets the five exponent bits, 0x7C00. tf32 has 19 bits and so takes five digits:
// 0x7FE00 is the sign 0x40000, the exponent 0x3FC00 and the top fraction bit 0x200.
TEST_F(PrinterTest, InfinitiesAndNaNsPrintAsBitsOfTheirType) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    Type type;
    double value;
    const char *text;
  } cases[] = {
      {builder.getF16Type(), inf, "0x7C00 : f16"},
      {builder.getF32Type(), -inf, "0xFF800000 : f32"},
      {builder.getBF16Type(), nan, "0x7FC0 : bf16"},
      {builder.getTF32Type(), -nan, "0x7FE00 : tf32"},
      {builder.getF64Type(), inf, "0x7FF0000000000000 : f64"},
  };
  for (const Case &c : cases) {
    Attribute attr = FloatAttr::get(c.type, c.value);
    EXPECT_EQ(attr.str(), c.text);
    Attribute parsed = parseAttribute(attr.str(), &context);
    ASSERT_TRUE(parsed) << c.text;
    // Compares the texts, because a NaN is not equal to itself as a number.
    EXPECT_EQ(parsed.str(), c.text);
  }
}

TEST_F(PrinterTest, FloatsReadBackExactly) {
  Type f64 = builder.getF64Type();
  // Includes the smallest subnormal and the largest finite double, where a digit too few would
  // change the value or push it out of range.
  for (double value : {0.1, 1.0 / 3.0, 6.02214076e23, 4.9406564584124654e-324, 1.7976931348623157e308, -1e-300}) {
    Attribute printed = FloatAttr::get(f64, value);
    Attribute parsed = parseAttribute(printed.str(), &context);
    ASSERT_TRUE(parsed) << printed.str();
    EXPECT_EQ(parsed, printed) << printed.str();
  }
}

TEST_F(PrinterTest, ValueNamesInGenericForm) {
  Type i32 = builder.getI32Type();
  Operation *pair = create("u.pair", {i32, i32});
  Operation *outer = create("u.outer", {i32}, {pair->getResult(1)}, {}, /*regions=*/1);
  Region &region = outer->getRegion(0);
  Block &entry = region.emplaceBlock();
  BlockArgument arg = entry.addArgument(i32, builder.getUnknownLoc());
  Block &second = region.emplaceBlock();
  second.addArgument(i32, builder.getUnknownLoc());
  OpBuilder inner = OpBuilder::atBlockEnd(&entry);
  OperationState use(builder.getUnknownLoc(), "u.use");
  use.addOperands({arg, pair->getResult(0)});
  inner.create(use);

  EXPECT_EQ(print(module->getOperation()), "builtin.module {\n"
                                           "  %0:2 = \"u.pair\"() : () -> (i32, i32)\n"
                                           "  %1 = \"u.outer\"(%0#1) ({\n"
                                           "  ^bb0(%arg0: i32):\n"
                                           "    \"u.use\"(%arg0, %0#0) : (i32, i32) -> ()\n"
                                           "  ^bb1(%arg1: i32):\n"
                                           "  }) : (i32) -> i32\n"
                                           "}\n");

  // Printed on its own, an operation cannot name what is defined outside it.
  EXPECT_EQ(print(entry.front()), "\"u.use\"(<<UNKNOWN SSA VALUE>>, <<UNKNOWN SSA VALUE>>) : (i32, i32) -> ()\n");
}

// A print started while another one is under way, over the IR the other
// one is printing (a function's body printed on the pool, then its
// function again from inside it), leaves the other's names as they were.
TEST_F(PrinterTest, NestedPrintKeepsTheOuterNames) {
  Type i32 = builder.getI32Type();
  for (unsigned threads : {1u, 4u}) {
    context.setThreadCount(threads);
    OwningOpRef<ModuleOp> owned = ModuleOp::create(builder.getUnknownLoc());
    OpBuilder at = OpBuilder::atBlockEnd(owned->getBody());
    for (vorn::StringRef name : {"f", "g"}) {
      auto func = at.create<FuncOp>(builder.getUnknownLoc(), name, builder.getFunctionType({i32}, {}));
      OpBuilder body = OpBuilder::atBlockEnd(func.getBody());
      OperationState def(builder.getUnknownLoc(), "u.def");
      def.addTypes(i32);
      Operation *defined = body.create(def);
      for (int i = 0; i < 2; ++i) {
        OperationState nest(builder.getUnknownLoc(), "test.nest");
        nest.addOperands({func.getBody()->getArgument(0), defined->getResult(0)});
        body.create(nest);
      }
    }
    // The nested print's own text, escaped as a string.
    std::string inner = "\\\"builtin.func\\\"() ({\\n^bb0(%arg0: i32):\\n  %0 = \\\"u.def\\\"() : () -> i32\\n"
                        "  \\\"test.nest\\\"(%arg0, %0) : (i32, i32) -> ()\\n"
                        "  \\\"test.nest\\\"(%arg0, %0) : (i32, i32) -> ()\\n}) {function_type = (i32) -> (), "
                        "sym_name = \\\"NAME\\\"} : () -> ()\\n";
    std::string expected = "builtin.module {\n";
    for (const char *name : {"f", "g"}) {
      std::string text = inner;
      text.replace(text.find("NAME"), 4, name);
      expected += std::string("  builtin.func @") + name + "(%arg0: i32) {\n    %0 = \"u.def\"() : () -> i32\n";
      for (int i = 0; i < 2; ++i) expected += "    test.nest %arg0, %0 \"" + text + "\"\n";
      expected += "  }\n";
    }
    expected += "}\n";
    EXPECT_EQ(print(owned->getOperation()), expected) << threads << " threads";
  }
}

// Printers on several threads at once each name their own values: of
// disjoint IR (the verifier's and the passes' diagnostics do this), and of
// the same IR, which is read only.
TEST_F(PrinterTest, ConcurrentPrints) {
  constexpr unsigned kFunctions = 8, kRounds = 20;
  std::string source;
  for (unsigned f = 0; f < kFunctions; ++f) {
    source += "builtin.func @f" + std::to_string(f) + "(%a: i32) {\n";
    for (unsigned i = 0; i <= f; ++i) source += "  %x" + std::to_string(i) + " = builtin.addi %a, %a : i32\n";
    source += "}\n";
  }
  context.getOrLoadDialect<BuiltinDialect>();
  context.setThreadCount(1);
  OwningOpRef<ModuleOp> parsed = parseSourceString(source, &context, "funcs.omta");
  ASSERT_TRUE(parsed);
  std::vector<Operation *> funcs;
  for (Operation &op : *parsed->getBody()) funcs.push_back(&op);
  std::vector<std::string> expected;
  for (Operation *func : funcs) expected.push_back(print(func));
  EXPECT_EQ(expected[1], "builtin.func @f1(%arg0: i32) {\n  %0 = builtin.addi %arg0, %arg0 : i32\n"
                         "  %1 = builtin.addi %arg0, %arg0 : i32\n}\n");
  std::string expectedModule = print(parsed->getOperation());
  std::vector<std::string> got(kFunctions), gotModule(kFunctions);
  std::vector<std::thread> threads;
  for (unsigned f = 0; f < kFunctions; ++f)
    threads.emplace_back([&, f] {
      for (unsigned round = 0; round < kRounds && got[f].empty() && gotModule[f].empty(); ++round) {
        if (std::string text = print(funcs[f]); text != expected[f]) got[f] = text;
        if (std::string text = print(parsed->getOperation()); text != expectedModule) gotModule[f] = text;
      }
    });
  for (std::thread &thread : threads) thread.join();
  for (unsigned f = 0; f < kFunctions; ++f) {
    EXPECT_EQ(got[f], "") << "function " << f;
    EXPECT_EQ(gotModule[f], "") << "module, thread " << f;
  }
}

// A region that uses an outer value goes on counting; one inside it that
// uses nothing from outside, and its siblings, start again.
TEST_F(PrinterTest, RegionsThatGoOnCountingAndRegionsThatStartAgain) {
  OwningOpRef<ModuleOp> parsed = parseSourceString("%a = \"u.a\"() : () -> i32\n"
                                                   "\"u.r\"() ({\n"
                                                   "  %b = \"u.b\"(%a) : (i32) -> i32\n"
                                                   "  \"u.r\"() ({\n"
                                                   "    %c = \"u.c\"() : () -> i32\n"
                                                   "  }) : () -> ()\n"
                                                   "  %e = \"u.e\"(%b) : (i32) -> i32\n"
                                                   "}) : () -> ()\n"
                                                   "\"u.r\"() ({\n"
                                                   "  %d = \"u.d\"() : () -> i32\n"
                                                   "}) : () -> ()\n",
                                                   &context, "regions.omta");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(print(parsed->getOperation()), "builtin.module {\n"
                                           "  %0 = \"u.a\"() : () -> i32\n"
                                           "  \"u.r\"() ({\n"
                                           "    %1 = \"u.b\"(%0) : (i32) -> i32\n"
                                           "    \"u.r\"() ({\n"
                                           "      %0 = \"u.c\"() : () -> i32\n"
                                           "    }) : () -> ()\n"
                                           "    %2 = \"u.e\"(%1) : (i32) -> i32\n"
                                           "  }) : () -> ()\n"
                                           "  \"u.r\"() ({\n"
                                           "    %0 = \"u.d\"() : () -> i32\n"
                                           "  }) : () -> ()\n"
                                           "}\n");
}

// The operations of a module that have regions and use nothing outside
// them are numbered on the pool when there are threads: the names come out
// as on one thread, also for regions that go on counting (a use before its
// definition inside one reaches the module's region), block arguments, result
// groups, nested regions, an operation of two regions and one that uses a
// module-level value.
TEST_F(PrinterTest, NamesAreTheSameOnAnyNumberOfThreads) {
  std::string source = "%m = \"u.a\"() : () -> i32\n";
  for (int i = 0; i < 12; ++i) {
    source += "\"u.r\"() ({\n^bb0(%arg: i8):\n  %p:2 = \"u.p\"(%arg) : (i8) -> (i32, i32)\n";
    if (i % 3 == 0) source += "  %u = \"u.use\"(%later) : (i32) -> i32\n";
    if (i % 4 == 1) source += "  \"u.r\"() ({\n    %n = \"u.n\"(%p#1) : (i32) -> i32\n  }) : () -> ()\n";
    if (i % 5 == 2) source += "  %o = \"u.outer\"(%m) : (i32) -> i32\n";
    source += "  %later = \"u.d\"(%p#0) : (i32) -> i32\n}) : () -> ()\n";
    source += "%t" + std::to_string(i) + " = \"u.t\"() : () -> i32\n";
  }
  source += "\"u.two\"() ({\n  %x = \"u.x\"() : () -> i32\n}, {\n  %y = \"u.y\"() : () -> i32\n}) : () -> ()\n";
  // Printed as a module, and as an operation with a result around the same
  // operations, whose region goes on counting after that result when a use
  // before its definition reaches it.
  std::string wrapped = "%w = \"u.wrap\"() ({\n" + source + "}) : () -> i32\n";
  auto printedWith = [&](const std::string &text, unsigned threads) {
    context.setThreadCount(threads);
    OwningOpRef<ModuleOp> parsed = parseSourceString(text, &context, "threads.omta");
    EXPECT_TRUE(parsed);
    if (!parsed) return std::string();
    return print(parsed->getOperation(), OpPrintingFlags().assumeVerified()) + "// -----\n" +
           print(parsed->getBody()->front(), OpPrintingFlags().assumeVerified());
  };
  // Without a use before its definition, no region goes on counting and the
  // first walk's numbers are the printed ones.
  std::string straight =
      "\"u.two\"() ({\n  %x = \"u.x\"() : () -> i32\n}, {\n  %y = \"u.y\"() : () -> i32\n}) : () -> ()\n"
      "\"u.r\"() ({\n^bb0(%a: i8, %b: i8):\n  %z:2 = \"u.z\"(%b) : (i8) -> (i8, i8)\n}) : () -> ()\n";
  for (const std::string &text : {source, wrapped, straight}) {
    std::string oneThread = printedWith(text, 1);
    EXPECT_NE(oneThread.find("%arg0: i8"), std::string::npos);
    EXPECT_EQ(printedWith(text, 4), oneThread);
  }
}

// Without the "^bb0:" header, a region with one empty block would print the same text as a region
// with no blocks, and the difference would be lost when read back.
TEST_F(PrinterTest, EmptyRegionAndEmptyBlockDiffer) {
  Operation *none = create("u.r", {}, {}, {}, 1);
  Operation *one = create("u.r", {}, {}, {}, 1);
  one->getRegion(0).emplaceBlock();
  EXPECT_EQ(print(none), "\"u.r\"() ({\n}) : () -> ()\n");
  EXPECT_EQ(print(one), "\"u.r\"() ({\n^bb0:\n}) : () -> ()\n");
}

TEST_F(PrinterTest, CustomFormThroughThePrinterInterface) {
  Type i32 = builder.getI32Type();
  Operation *a = create("u.a", {i32});
  Operation *show = create(
      "test.show", {i32}, {a->getResult(0), a->getResult(0)},
      {builder.getNamedAttr("hidden", builder.getUnitAttr()), builder.getNamedAttr("k", builder.getI32IntegerAttr(2))});
  EXPECT_EQ(print(module->getOperation()),
            "builtin.module {\n"
            "  %0 = \"u.a\"() : () -> i32\n"
            "  %1 = test.show @sym %0, %0 <{k = 2 : i32}> {k = 2 : i32} : (i32, i32) -> i32\n"
            "}\n");

  // Everything elided: neither dictionary prints.
  Operation *bare = create("test.show", {}, {}, {builder.getNamedAttr("hidden", builder.getUnitAttr())});
  EXPECT_EQ(print(bare), "test.show @sym   : () -> ()\n");

  EXPECT_EQ(print(show, OpPrintingFlags().printGenericForm()),
            "%0 = \"test.show\"(<<UNKNOWN SSA VALUE>>, <<UNKNOWN SSA VALUE>>) {hidden, k = 2 : i32} : "
            "(i32, i32) -> i32\n");
}

TEST_F(PrinterTest, OperationsFailingVerificationPrintGenerically) {
  Operation *show = create("test.show", {}, {}, {builder.getNamedAttr("broken", builder.getUnitAttr())});
  // Installed before the first print, so that it would catch an error raised by the check made
  // during printing.
  DiagnosticCollector diagnostics(&context);
  EXPECT_EQ(print(show), "\"test.show\"() {broken} : () -> ()\n");
  // The check is silent: printing reports nothing.
  EXPECT_TRUE(diagnostics.getDiagnostics().empty());
  // A caller that verified the IR itself gets the custom form unchecked.
  EXPECT_EQ(print(show, OpPrintingFlags().assumeVerified()), "test.show @sym  <{broken}> {broken} : () -> ()\n");
}

TEST_F(PrinterTest, DebugInfoPrintsLocationsOfOperationsAndArguments) {
  Operation *op = create("u.r", {}, {}, {}, 1);
  // Replaces the unknown location that create gave the operation. It prints at the very end, while
  // the argument's location stands in the block header after its type.
  op->setLoc(FileLineColLoc::get(&context, "k.omta", 2, 5));
  Block &block = op->getRegion(0).emplaceBlock();
  block.addArgument(builder.getI32Type(), FileLineColLoc::get(&context, "k.omta", 2, 9));
  EXPECT_EQ(print(op, OpPrintingFlags().enableDebugInfo()),
            "\"u.r\"() ({\n^bb0(%arg0: i32 loc(\"k.omta\":2:9)):\n}) : () -> () loc(\"k.omta\":2:5)\n");
}

// A file position printed this way is plain, as in k.omta:3:7, without the loc("...") wrapper that
// the same attribute has in its own text form. An unknown location keeps the wrapper.
TEST_F(PrinterTest, LocationPrintsAsDiagnosticsShowIt) {
  std::string text;
  vorn::raw_string_ostream os(text);
  Location(FileLineColLoc::get(&context, "k.omta", 3, 7)).print(os);
  os << ' ';
  Location(UnknownLoc::get(&context)).print(os);
  EXPECT_EQ(text, "k.omta:3:7 loc(unknown)");
}

} // namespace
