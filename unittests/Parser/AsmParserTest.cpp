// SPDX-License-Identifier: Apache-2.0
// The AsmParser interfaces as dialect hooks see them: a test dialect whose
// attribute mnemonics and custom operations each exercise a piece of the
// DialectAsmParser and OpAsmParser contracts.
#include <gtest/gtest.h>

#include "omta/Dialect/VORN/VORNDialect.h"
#include "omta/IR/Builders.h"
#include "omta/Parser/Parser.h"

using namespace omta;

namespace {

using Delimiter = AsmParser::Delimiter;

// Defines a dialect named `test` whose hooks each call a few parser facilities, then feeds source
// text through them and checks the built values and the diagnostics. Attribute text reaches
// parseAttribute, which branches on the mnemonic; operation names go to getParseOperationHook,
// which hands back a static parse function. A ParseResult is true on failure, so a chain joined
// with || stops at the first piece that fails. The fixture loads the dialect before any parsing
// and collects diagnostics for the whole test, so the expected message lists are cumulative and in
// order.
class TestDialect : public Dialect {
public:
  explicit TestDialect(OMTAContext *context) : Dialect(getDialectNamespace(), context, TypeID::get<TestDialect>()) {}
  static constexpr vorn::StringRef getDialectNamespace() { return "test"; }

  // Each branch reads its own body, brackets included, after the mnemonic has been consumed. A
  // null attribute means failure, and the expected type is ignored.
  Attribute parseAttribute(DialectAsmParser &p, Type) const override {
    OMTAContext *ctx = getContext();
    vorn::StringRef mnemonic;
    // `#test.5` stops here with "expected valid keyword", since a number is no mnemonic.
    if (p.parseKeyword(&mnemonic)) return Attribute();
    if (mnemonic == "kw_or_str") {
      std::string text;
      if (p.parseLess()) return Attribute();
      // The optional form fails without a diagnostic, so absence can become a marker text and
      // `#test.kw_or_str<>` still parses.
      if (failed(p.parseOptionalKeywordOrString(&text))) text = "<absent>";
      if (p.parseGreater()) return Attribute();
      return StringAttr::get(ctx, text);
    }
    if (mnemonic == "string") {
      std::string text;
      if (p.parseLess() || p.parseString(&text) || p.parseGreater()) return Attribute();
      return StringAttr::get(ctx, text);
    }
    if (mnemonic == "int8") {
      // The variable's type sets the accepted range: with int8_t, 127 passes and 128 is "integer
      // value too large".
      int8_t value = 0;
      if (p.parseLess() || p.parseInteger(value) || p.parseGreater()) return Attribute();
      return IntegerAttr::get(IntegerType::get(ctx, 8), value);
    }
    if (mnemonic == "uint64") {
      uint64_t value = 0;
      if (p.parseLess() || p.parseInteger(value) || p.parseGreater()) return Attribute();
      // The unsigned target takes values up to 18446744073709551615; the cast keeps the bits, so
      // that one is stored as -1 in the i64 attribute.
      return IntegerAttr::get(IntegerType::get(ctx, 64), static_cast<int64_t>(value));
    }
    if (mnemonic == "full_text") {
      // Asked for before anything of the body is consumed. The text includes the `#test.full_text`
      // prefix and the angle brackets.
      vorn::StringRef fullText = p.getFullSymbolSpec();
      Attribute body;
      if (p.parseLess() || p.parseAttribute(body) || p.parseGreater()) return Attribute();
      return StringAttr::get(ctx, fullText);
    }
    if (mnemonic == "range") {
      VORN::ConstantRangeAttr range;
      // No parseLess here, because this call takes either the bracketed body or a complete
      // attribute. The type of `range` selects the kind.
      if (p.parseCustomAttributeWithFallback(range)) return Attribute();
      return range;
    }
    if (mnemonic == "keyword") {
      // The second argument is appended to the error, giving "expected 'alpha' in a test
      // attribute".
      if (p.parseLess() || p.parseKeyword("alpha", " in a test attribute") || p.parseGreater()) return Attribute();
      return UnitAttr::get(ctx);
    }
    if (mnemonic == "choice") {
      vorn::StringRef choice;
      // The allowed words do double duty: any other word is no match, and code completion offers
      // exactly these. A mismatch is silent, so the branch reports its own error.
      if (failed(p.parseOptionalKeyword(&choice, {"one", "two"}))) {
        (void)p.emitError(p.getCurrentLocation(), "expected one or two");
        return Attribute();
      }
      return StringAttr::get(ctx, choice);
    }
    if (mnemonic == "types") {
      vorn::SmallVector<Type, 4> types;
      if (p.parseLess() || p.parseTypeList(types) || p.parseGreater()) return Attribute();
      vorn::SmallVector<Attribute, 4> elements;
      for (Type t : types) elements.push_back(TypeAttr::get(t));
      return ArrayAttr::get(ctx, elements);
    }
    if (mnemonic == "fn") {
      // Declaring the variable as FunctionType makes parseType reject other kinds: `i32` parses as
      // a type but fails with "invalid kind of type specified".
      FunctionType type;
      if (p.parseLess() || p.parseType(type) || p.parseGreater()) return Attribute();
      return TypeAttr::get(type);
    }
    if (mnemonic == "maybe") {
      Attribute inner;
      // Three outcomes: no value when nothing here can begin an attribute, a failure when one
      // begins but is malformed, and success.
      OptionalParseResult parsed = p.parseOptionalAttribute(inner);
      if (!parsed.has_value()) return StringAttr::get(ctx, "<absent>");
      return failed(*parsed) ? Attribute() : inner;
    }
    // A delimiter keyword, then integers in that delimiter.
    if (mnemonic == "list") {
      vorn::StringRef kind;
      if (p.parseKeyword(&kind)) return Attribute();
      // The last branch catches every other word, so `none` in the tests selects Delimiter::None
      // without being named here.
      Delimiter delimiter = kind == "paren"       ? Delimiter::Paren
                            : kind == "square"    ? Delimiter::Square
                            : kind == "angle"     ? Delimiter::LessGreater
                            : kind == "braces"    ? Delimiter::Braces
                            : kind == "opt_paren" ? Delimiter::OptionalParen
                                                  : Delimiter::None;
      vorn::SmallVector<Attribute, 4> elements;
      // The callback runs once per element and the parser handles commas and delimiters. The
      // closing string is added to delimiter errors, as in "expected ']' in a test list".
      if (p.parseCommaSeparatedList(
              delimiter,
              [&]() -> ParseResult {
                int64_t value = 0;
                if (p.parseInteger(value)) return failure();
                elements.push_back(IntegerAttr::get(IntegerType::get(ctx, 64), value));
                return success();
              },
              " in a test list"))
        return Attribute();
      return ArrayAttr::get(ctx, elements);
    }
    // Fails on purpose without a diagnostic, to see what the caller reports in its place.
    if (mnemonic == "silent") return Attribute();
    (void)(p.emitError(p.getNameLoc()) << "unknown test attribute " << mnemonic);
    return Attribute();
  }

  // Returning nullopt is what makes `test.other` an unknown custom op.
  std::optional<ParseAssemblyFn> getParseOperationHook(vorn::StringRef name) const override {
    if (name == "test.binary") return &parseBinary;
    if (name == "test.body") return &parseBody;
    if (name == "test.silent") return &parseSilent;
    return std::nullopt;
  }

  // test.binary operands <props>? attr-dict? ":" types ("->" type)?
  static ParseResult parseBinary(OpAsmParser &p, OperationState &state) {
    vorn::SmallVector<OpAsmParser::UnresolvedOperand, 4> operands;
    // Taken before the operands are read, so a count mismatch points at where they start: column
    // 13 for `test.binary %a, %a : i32`, after the name and a blank.
    SMLoc operandsLoc = p.getCurrentLocation();
    vorn::SmallVector<Type, 4> types;
    // The calls follow the order of the text. Resolution must come last, because the operands are
    // only names until their types, written after them, are known.
    if (p.parseOperandList(operands) || p.parseGenericProperties(state.propertiesAttr) ||
        p.parseOptionalAttrDict(state.attributes) || p.parseColonTypeList(types) ||
        p.resolveOperands(operands, types, operandsLoc, state.operands))
      return failure();
    // Without an arrow the operation simply has no result.
    if (succeeded(p.parseOptionalArrow())) {
      Type result;
      if (p.parseType(result)) return failure();
      state.addTypes(result);
    }
    return success();
  }

  // test.body @name (arguments) attributes? region
  static ParseResult parseBody(OpAsmParser &p, OperationState &state) {
    StringAttr name;
    vorn::SmallVector<OpAsmParser::Argument, 4> arguments;
    // The parentheses are required even with no arguments, and the dictionary is read only after
    // the word `attributes`.
    if (p.parseSymbolName(name) || p.parseArgumentList(arguments, Delimiter::Paren) ||
        p.parseOptionalAttrDictWithKeyword(state.attributes))
      return failure();
    // The name becomes an ordinary attribute, read back in the tests as the discardable attribute
    // `sym`.
    state.addAttribute("sym", name);
    // Passing the arguments makes them the entry block's arguments, so the names from the header
    // can be used inside the region.
    return p.parseRegion(*state.addRegion(), arguments);
  }

  static ParseResult parseSilent(OpAsmParser &, OperationState &) { return failure(); }
};

class AsmParserTest : public ::testing::Test {
protected:
  // VORN supplies the range attribute and pointer type used in the sources. Unregistered dialects
  // are allowed so that operations such as "other.def" parse.
  AsmParserTest() {
    context.getOrLoadDialect<VORN::VORNDialect>();
    context.getOrLoadDialect<TestDialect>();
    context.allowUnregisteredDialects();
  }

  Attribute attr(const char *text) { return parseAttribute(text, &context); }
  std::vector<std::string> messages() const { return diags.getMessages(); }
  // Streamed into failing assertions, so it must give some text even when nothing was reported.
  std::string firstMessage() const { return diags.getMessages().empty() ? "<none>" : diags.getMessages().front(); }
  IntegerAttr i64(int64_t v) { return IntegerAttr::get(IntegerType::get(&context, 64), v); }

  // Must stay above `diags`, which is initialized with its address; members are built in
  // declaration order and destroyed in reverse.
  OMTAContext context;
  DiagnosticCollector diags{&context};
};

//===-- Attributes through DialectAsmParser -------------------------------------===//

TEST_F(AsmParserTest, KeywordsAndStrings) {
  EXPECT_EQ(attr("#test.kw_or_str<bare_word>"), StringAttr::get(&context, "bare_word"));
  EXPECT_EQ(attr("#test.kw_or_str<\"quoted \\\" text\">"), StringAttr::get(&context, "quoted \" text"));
  EXPECT_EQ(attr("#test.kw_or_str<>"), StringAttr::get(&context, "<absent>"));
  // The source holds a backslash and 09, a hexadecimal escape for the tab character.
  EXPECT_EQ(attr("#test.string<\"\\09\">"), StringAttr::get(&context, "\t"));
  EXPECT_EQ(attr("#test.keyword<alpha>"), UnitAttr::get(&context));
  EXPECT_TRUE(diags.getMessages().empty()) << firstMessage();

  EXPECT_FALSE(attr("#test.string<word>"));
  EXPECT_FALSE(attr("#test.keyword<beta>"));
  EXPECT_FALSE(attr("#test.nothing"));
  EXPECT_FALSE(attr("#test.5"));
  EXPECT_EQ(messages(), (std::vector<std::string>{"expected string", "expected 'alpha' in a test attribute",
                                                  "unknown test attribute nothing", "expected valid keyword"}));
}

TEST_F(AsmParserTest, Integers) {
  EXPECT_EQ(attr("#test.int8<-128>"), IntegerAttr::get(IntegerType::get(&context, 8), -128));
  // Hexadecimal is accepted, and 0x7f is 7 * 16 + 15 = 127, the largest int8_t.
  EXPECT_EQ(attr("#test.int8<0x7f>"), IntegerAttr::get(IntegerType::get(&context, 8), 127));
  EXPECT_EQ(attr("#test.uint64<18446744073709551615>"), i64(-1));
  EXPECT_TRUE(diags.getMessages().empty()) << firstMessage();

  EXPECT_FALSE(attr("#test.int8<128>"));
  EXPECT_FALSE(attr("#test.int8<-129>"));
  // A negative number for an unsigned target gets the same "too large" message as an overflow.
  EXPECT_FALSE(attr("#test.uint64<-1>"));
  // This is 2 to the power 64, one more than uint64_t can hold.
  EXPECT_FALSE(attr("#test.uint64<18446744073709551616>"));
  EXPECT_FALSE(attr("#test.int8<x>"));
  EXPECT_FALSE(attr("#test.int8<- 1.5>"));
  EXPECT_EQ(messages(),
            (std::vector<std::string>{"integer value too large", "integer value too large", "integer value too large",
                                      "integer value too large", "expected integer value", "expected integer value"}));
}

TEST_F(AsmParserTest, Punctuation) {
  EXPECT_FALSE(attr("#test.int8<1"));
  EXPECT_FALSE(attr("#test.int8 1>"));
  EXPECT_EQ(messages(), (std::vector<std::string>{"expected '>'", "expected '<'"}));
}

// The full text of the symbol is known before its body is read.
TEST_F(AsmParserTest, FullSymbolSpec) {
  // The body contains `>` inside a string and in an arrow; neither may end the symbol early.
  EXPECT_EQ(attr("#test.full_text<[1, \"a>b\", (i32) -> i32]>"),
            StringAttr::get(&context, "#test.full_text<[1, \"a>b\", (i32) -> i32]>"));
  // Inside an array each symbol's text must stop at its own closing bracket, leaving out the comma
  // and the neighbour. The `}` sits in a string and must not count as a bracket.
  auto array = vorn::dyn_cast_or_null<ArrayAttr>(attr("[#test.full_text<\"}\">, #test.full_text<2>]"));
  ASSERT_TRUE(array);
  EXPECT_EQ(array[0], StringAttr::get(&context, "#test.full_text<\"}\">"));
  EXPECT_EQ(array[1], StringAttr::get(&context, "#test.full_text<2>"));
}

// A fixed-kind attribute: the stripped body through the kind's own parser,
// or a full attribute, which must be of the kind.
TEST_F(AsmParserTest, CustomAttributeWithFallback) {
  Attribute range = VORN::ConstantRangeAttr::get(&context, 32, 0, 16);
  EXPECT_EQ(attr("#test.range<i32, 0, 16>"), range);
  EXPECT_EQ(attr("#test.range #vorn.constant_range<i32, 0, 16>"), range);
  EXPECT_TRUE(diags.getMessages().empty()) << firstMessage();

  EXPECT_FALSE(attr("#test.range 5"));
  EXPECT_FALSE(attr("#test.range \"text\""));
  // The body goes to the range's own parser, so the complaint is about the f32 type and not about
  // the kind of attribute.
  EXPECT_FALSE(attr("#test.range <f32, 0, 1>"));
  EXPECT_EQ(messages(),
            (std::vector<std::string>{"invalid kind of attribute specified", "invalid kind of attribute specified",
                                      "invalid kind of type specified: expected builtin.integer, but found f32"}));
}

TEST_F(AsmParserTest, TypeLists) {
  Type i32 = IntegerType::get(&context, 32);
  EXPECT_EQ(attr("#test.types<>"), ArrayAttr::get(&context, {}));
  EXPECT_EQ(attr("#test.types<i32, !vorn.ptr>"),
            ArrayAttr::get(&context, {TypeAttr::get(i32), TypeAttr::get(VORN::VORNPointerType::get(&context))}));
  // The `>` of the arrow must not be taken for the bracket that closes `fn`.
  EXPECT_EQ(attr("#test.fn<(i32) -> i32>"), TypeAttr::get(FunctionType::get(&context, {i32}, {i32})));
  EXPECT_FALSE(attr("#test.fn<i32>"));
  EXPECT_EQ(firstMessage(), "invalid kind of type specified: expected builtin.function, but found i32");
}

TEST_F(AsmParserTest, OptionalAttribute) {
  // An integer without a type is read as i64.
  EXPECT_EQ(attr("#test.maybe 5"), i64(5));
  EXPECT_EQ(attr("#test.maybe i32"), TypeAttr::get(IntegerType::get(&context, 32)));
  // The array puts `]` right after the mnemonic, a token that cannot begin an attribute, so the
  // result is absence and not an error.
  EXPECT_EQ(attr("[#test.maybe]"), ArrayAttr::get(&context, {StringAttr::get(&context, "<absent>")}));
  // Here an attribute has begun and the text ends inside it, so this is a failure, unlike the
  // absent case above.
  EXPECT_FALSE(attr("#test.maybe [1,"));
  EXPECT_EQ(firstMessage(), "expected attribute value");
}

TEST_F(AsmParserTest, CommaSeparatedLists) {
  ArrayAttr oneTwo = ArrayAttr::get(&context, {i64(1), i64(2)});
  ArrayAttr none = ArrayAttr::get(&context, {});
  // `paren()` and a bare `opt_paren` both give the empty list, but only the optional form may
  // leave the parentheses out.
  struct Case {
    const char *text;
    Attribute expected;
  } cases[] = {
      {"#test.list paren(1, 2)", oneTwo},     {"#test.list paren()", none},        {"#test.list square[1, 2]", oneTwo},
      {"#test.list angle<1, 2>", oneTwo},     {"#test.list braces{1, 2}", oneTwo}, {"#test.list opt_paren", none},
      {"#test.list opt_paren(1, 2)", oneTwo}, {"#test.list none 1, 2", oneTwo},
  };
  for (const Case &c : cases) EXPECT_EQ(attr(c.text), c.expected) << c.text;
  EXPECT_TRUE(diags.getMessages().empty()) << firstMessage();

  EXPECT_FALSE(attr("#test.list paren 1"));
  // With no comma after 1 the list is taken to be over, so the error asks for the closing bracket.
  EXPECT_FALSE(attr("#test.list square[1 2]"));
  EXPECT_EQ(messages(), (std::vector<std::string>{"expected '(' in a test list", "expected ']' in a test list"}));
}

// A hook that fails without a word still fails with a message.
TEST_F(AsmParserTest, SilentFailureGetsAMessage) {
  EXPECT_FALSE(attr("#test.silent"));
  EXPECT_EQ(messages(), std::vector<std::string>{"failed to parse dialect attribute '#test.silent'"});
}

TEST_F(AsmParserTest, CompletionOfAllowedKeywords) {
  std::string text = "#test.choice ";
  // `#test.choice ` is 13 characters long, so the position is the end of the text, where the next
  // keyword would start. It points into `text`, which therefore has to outlive the parse.
  CodeCompleteContext complete(SMLoc{text.data() + 13});
  ParserConfig config;
  config.codeComplete = &complete;
  // Parsing up to the completion point yields no attribute; the offered words are the result to
  // check.
  EXPECT_FALSE(parseAttribute(text, &context, config));
  EXPECT_EQ(complete.getCompletions(), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(attr("#test.choice two"), StringAttr::get(&context, "two"));
}

//===-- Custom operations through OpAsmParser -----------------------------------===//

TEST_F(AsmParserTest, CustomOperationReadsOperandsAndTypes) {
  // `%b` is used one line before its definition, so the parser has to accept a forward reference,
  // typed f16 by the operation's type list.
  auto module = parseSourceString(R"(
    %a = "other.def"() : () -> i32
    %r = test.binary %a, %b <{p = 1}> {note} : i32, f16 -> i8
    %b = "other.def"() : () -> f16
  )",
                                  &context);
  ASSERT_TRUE(module) << firstMessage();
  Operation *a = module->getBody()->front();
  Operation *binary = a->getNextNode();
  Operation *b = binary->getNextNode();
  EXPECT_EQ(binary->getName().getStringRef(), "test.binary");
  ASSERT_EQ(binary->getNumOperands(), 2u);
  EXPECT_EQ(binary->getOperand(0), a->getResult(0));
  EXPECT_EQ(binary->getOperand(1), b->getResult(0));
  EXPECT_EQ(binary->getResult(0).getType(), IntegerType::get(&context, 8));
  EXPECT_TRUE(binary->getDiscardableAttr("note"));
  // The property dictionary comes back as written, with the untyped 1 read as i64.
  EXPECT_EQ(binary->getPropertiesAsAttribute(),
            DictionaryAttr::get(&context, {{StringAttr::get(&context, "p"), i64(1)}}));
}

TEST_F(AsmParserTest, CustomOperationErrors) {
  struct Case {
    const char *source;
    const char *message;
    // The column within the reported line, counted from 1. For the repeated `%x`, the header up to
    // the first parenthesis takes 13 characters and `%x: i32, ` another 9, so the second name is
    // at 23.
    unsigned column;
  } cases[] = {
      {"%a = \"other.def\"() : () -> i32\ntest.binary %a, %a : i32",
       "number of operands and types do not match: got 2 operands and 1 types", 13},
      {"test.binary %a : i32", "use of undeclared SSA value name", 13},
      {"test.binary : i32, i32", "number of operands and types do not match: got 0 operands and 2 types", 13},
      {"test.silent", "failed to parse custom op 'test.silent'", 1},
      {"test.body name() {}", "expected valid '@'-identifier for symbol name", 11},
      {"test.body @f(%x: i32, %x: i32) {}", "redefinition of SSA value '%x'", 23},
      {"test.other", "custom op 'test.other' is unknown", 1},
  };
  for (const Case &c : cases) {
    // A collector per case, so that front() is the first diagnostic of this source and not one
    // left from an earlier case.
    DiagnosticCollector local(&context);
    EXPECT_FALSE(parseSourceString(c.source, &context)) << c.source;
    ASSERT_FALSE(local.getDiagnostics().empty()) << c.source;
    EXPECT_EQ(local.getDiagnostics().front().message, c.message) << c.source;
    auto loc = local.getDiagnostics().front().loc.dyn_cast<FileLineColLoc>();
    ASSERT_TRUE(loc);
    EXPECT_EQ(loc.getColumn(), c.column) << c.source;
  }
}

TEST_F(AsmParserTest, RegionWithArguments) {
  // `%p` carries a location of its own, which must win over its position in this text, and `k` has
  // no value but still counts as present.
  auto module = parseSourceString(R"(
    test.body @f(%x: i32, %p: !vorn.ptr<1> loc("x.c":4:2)) attributes {k} {
      "other.use"(%x, %p) : (i32, !vorn.ptr<1>) -> ()
    }
  )",
                                  &context);
  ASSERT_TRUE(module) << firstMessage();
  Operation *body = module->getBody()->front();
  EXPECT_EQ(body->getDiscardableAttr("sym"), StringAttr::get(&context, "f"));
  EXPECT_TRUE(body->getDiscardableAttr("k"));
  Block &entry = body->getRegion(0).front();
  // Fatal on a mismatch, since the arguments are indexed below.
  ASSERT_EQ(entry.getNumArguments(), 2u);
  EXPECT_EQ(entry.getArgument(1).getLoc(), Location(FileLineColLoc::get(&context, "x.c", 4, 2)));
  Operation *use = entry.front();
  // The argument is wrapped in Value so that both sides compare as the same type. Equality shows
  // that the name in the body resolved to the header's argument.
  EXPECT_EQ(use->getOperand(0), Value(entry.getArgument(0)));
  EXPECT_EQ(use->getOperand(1), Value(entry.getArgument(1)));
}

} // namespace
