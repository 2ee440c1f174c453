// SPDX-License-Identifier: Apache-2.0
// The parser and printer interfaces that operations, attributes and types
// compose their textual forms from. Convention: parseX reads X or fails with a
// diagnostic; parseOptionalX returns failure without a diagnostic when X is
// not there (or, for OptionalParseResult, no value).
#pragma once

#include <limits>
#include <optional>
#include <string>
#include <type_traits>

#include "omta/IR/BuiltinAttributes.h"
#include "omta/IR/Diagnostics.h"
#include "omta/IR/OperationSupport.h"
#include "vorn/TypeName.h"
#include "vorn/raw_ostream.h"

namespace omta {

class Block;
class Builder;
class Region;

// A position in the source buffer being parsed.
struct SMLoc {
  const char *ptr = nullptr;
  explicit operator bool() const { return ptr != nullptr; }
  friend bool operator==(SMLoc a, SMLoc b) { return a.ptr == b.ptr; }
};

//===----------------------------------------------------------------------===//
// Parsing
//===----------------------------------------------------------------------===//

class AsmParser {
public:
  enum class Delimiter {
    None,
    Paren,
    Square,
    LessGreater,
    Braces,
    OptionalParen,
    OptionalSquare,
    OptionalLessGreater,
    OptionalBraces
  };

  virtual ~AsmParser();

  virtual OMTAContext *getContext() const = 0;
  virtual SMLoc getCurrentLocation() = 0;
  // The location of the operation name (for operations) or of the attribute
  // or type being parsed.
  virtual SMLoc getNameLoc() const = 0;
  virtual Location getEncodedSourceLoc(SMLoc loc) = 0;
  virtual InFlightDiagnostic emitError(SMLoc loc, const vorn::Twine &message = {}) = 0;

  // Punctuation.
  virtual ParseResult parseArrow() = 0;
  virtual ParseResult parseOptionalArrow() = 0;
  virtual ParseResult parseLBrace() = 0;
  virtual ParseResult parseOptionalLBrace() = 0;
  virtual ParseResult parseRBrace() = 0;
  virtual ParseResult parseOptionalRBrace() = 0;
  virtual ParseResult parseColon() = 0;
  virtual ParseResult parseOptionalColon() = 0;
  virtual ParseResult parseComma() = 0;
  virtual ParseResult parseOptionalComma() = 0;
  virtual ParseResult parseEqual() = 0;
  virtual ParseResult parseOptionalEqual() = 0;
  virtual ParseResult parseLess() = 0;
  virtual ParseResult parseOptionalLess() = 0;
  virtual ParseResult parseGreater() = 0;
  virtual ParseResult parseOptionalGreater() = 0;
  virtual ParseResult parseLParen() = 0;
  virtual ParseResult parseOptionalLParen() = 0;
  virtual ParseResult parseRParen() = 0;
  virtual ParseResult parseOptionalRParen() = 0;
  virtual ParseResult parseLSquare() = 0;
  virtual ParseResult parseOptionalLSquare() = 0;
  virtual ParseResult parseRSquare() = 0;
  virtual ParseResult parseOptionalRSquare() = 0;
  virtual ParseResult parseOptionalQuestion() = 0;
  virtual ParseResult parseOptionalStar() = 0;

  // Parses `element` repeatedly, separated by commas, inside the delimiter.
  virtual ParseResult parseCommaSeparatedList(Delimiter delimiter, vorn::function_ref<ParseResult()> parseElement,
                                              vorn::StringRef contextMessage = {}) = 0;
  ParseResult parseCommaSeparatedList(vorn::function_ref<ParseResult()> parseElement) {
    return parseCommaSeparatedList(Delimiter::None, parseElement);
  }

  // Keywords (bare identifiers).
  // Reads exactly `keyword`; otherwise "expected '<keyword>'" + `message`.
  virtual ParseResult parseKeyword(vorn::StringRef keyword, const vorn::Twine &message = {}) = 0;
  virtual ParseResult parseOptionalKeyword(vorn::StringRef keyword) = 0;
  // Reads any keyword; otherwise "expected valid keyword".
  virtual ParseResult parseKeyword(vorn::StringRef *keyword) = 0;
  virtual ParseResult parseOptionalKeyword(vorn::StringRef *keyword) = 0;
  // Reads one of `allowedValues`.
  virtual ParseResult parseOptionalKeyword(vorn::StringRef *keyword, vorn::ArrayRef<vorn::StringRef> allowedValues) = 0;
  // Like parseKeyword, but at the code-completion position yields an empty
  // keyword (and succeeds) instead of an error.
  virtual ParseResult parseKeywordOrCompletion(vorn::StringRef *keyword) = 0;
  // At the completion position: records what the caller would accept here.
  virtual void codeCompleteExpectedTokens(vorn::ArrayRef<vorn::StringRef> tokens) = 0;
  virtual ParseResult parseOptionalKeywordOrString(std::string *result) = 0;

  // Strings: a quoted string with escapes processed; otherwise "expected string".
  virtual ParseResult parseString(std::string *string) = 0;
  virtual ParseResult parseOptionalString(std::string *string) = 0;

  // Integers. The literal's sign and magnitude; a literal that does not fit in
  // 64 bits reports "integer value too large".
  virtual OptionalParseResult parseOptionalIntegerLiteral(bool &isNegative, uint64_t &magnitude) = 0;

  // Reads an integer that fits in IntT: "expected integer value" when there is
  // none, "integer value too large" when it does not fit.
  template <typename IntT> ParseResult parseInteger(IntT &result) {
    SMLoc loc = getCurrentLocation();
    OptionalParseResult parsed = parseOptionalInteger(result);
    if (!parsed.has_value()) return emitError(loc, "expected integer value");
    return *parsed;
  }
  template <typename IntT> OptionalParseResult parseOptionalInteger(IntT &result) {
    static_assert(std::is_integral_v<IntT>);
    SMLoc loc = getCurrentLocation();
    bool negative = false;
    uint64_t magnitude = 0;
    OptionalParseResult parsed = parseOptionalIntegerLiteral(negative, magnitude);
    if (!parsed.has_value() || failed(*parsed)) return parsed;
    if (!fitsIn<IntT>(negative, magnitude)) return ParseResult(emitError(loc, "integer value too large"));
    // Two's complement wrap-around is exact here: the range check passed.
    result = static_cast<IntT>(negative ? uint64_t(0) - magnitude : magnitude);
    return ParseResult(success());
  }
  template <typename IntT> static bool fitsIn(bool negative, uint64_t magnitude) {
    if (negative) {
      if constexpr (std::is_unsigned_v<IntT>) return magnitude == 0;
      else return magnitude <= static_cast<uint64_t>(std::numeric_limits<IntT>::max()) + 1;
    }
    return magnitude <= static_cast<uint64_t>(std::numeric_limits<IntT>::max());
  }

  // Types.
  virtual ParseResult parseType(Type &result) = 0;
  virtual OptionalParseResult parseOptionalType(Type &result) = 0;
  ParseResult parseColonType(Type &result) {
    if (parseColon()) return failure();
    return parseType(result);
  }
  // A type of the class TypeT; another type reports "invalid kind of type
  // specified: expected <TypeT::name>, but found <type>".
  template <typename TypeT> ParseResult parseType(TypeT &result) {
    SMLoc loc = getCurrentLocation();
    Type type;
    if (parseType(type)) return failure();
    result = vorn::dyn_cast<TypeT>(type);
    if (!result)
      return emitError(loc, "invalid kind of type specified") << ": expected " << TypeT::name << ", but found " << type;
    return success();
  }
  template <typename TypeT> ParseResult parseColonType(TypeT &result) {
    if (parseColon()) return failure();
    return parseType(result);
  }
  // A comma-separated list of types (possibly empty when `allowEmpty`).
  virtual ParseResult parseTypeList(vorn::SmallVector<Type, 4> &result) = 0;
  ParseResult parseColonTypeList(vorn::SmallVector<Type, 4> &result) {
    if (parseColon()) return failure();
    return parseTypeList(result);
  }

  // Attributes.
  virtual ParseResult parseAttribute(Attribute &result, Type type = Type()) = 0;
  virtual OptionalParseResult parseOptionalAttribute(Attribute &result, Type type = Type()) = 0;
  // An attribute of the class AttrT; another kind reports "invalid kind of
  // attribute specified" at its start.
  template <typename AttrT> ParseResult parseAttribute(AttrT &result, Type type = Type()) {
    SMLoc loc = getCurrentLocation();
    Attribute attr;
    if (parseAttribute(attr, type)) return failure();
    result = vorn::dyn_cast<AttrT>(attr);
    if (!result) return emitError(loc, "invalid kind of attribute specified");
    return success();
  }
  // The fixed-kind read: a full attribute when the text starts like one
  // ('#', or a builtin attribute), else the kind's own body parser.
  virtual ParseResult parseCustomAttributeWithFallback(Attribute &result, Type type,
                                                       vorn::function_ref<Attribute(AsmParser &, Type)> parseBody) = 0;
  template <typename AttrT> ParseResult parseCustomAttributeWithFallback(AttrT &result, Type type = Type()) {
    SMLoc loc = getCurrentLocation();
    Attribute attr;
    if (parseCustomAttributeWithFallback(attr, type,
                                         [](AsmParser &p, Type t) -> Attribute { return AttrT::parse(p, t); }))
      return failure();
    result = vorn::dyn_cast<AttrT>(attr);
    if (!result) return emitError(loc, "invalid kind of attribute specified");
    return success();
  }
  // An attribute dictionary `{...}` when present.
  virtual ParseResult parseOptionalAttrDict(NamedAttrList &result) = 0;
  virtual ParseResult parseOptionalAttrDictWithKeyword(NamedAttrList &result) = 0;
};

class DialectAsmParser : public AsmParser {
public:
  ~DialectAsmParser() override;
  // The full text of the attribute or type being parsed, from its first
  // character to the end of its body.
  virtual vorn::StringRef getFullSymbolSpec() const = 0;
};

class OpAsmParser : public AsmParser {
public:
  ~OpAsmParser() override;

  // A reference to a value by name (`%name` or `%name#N`), resolved later.
  struct UnresolvedOperand {
    SMLoc location;
    vorn::StringRef name;
    unsigned number = 0;
  };
  // A region argument: a name, and a type once read.
  struct Argument {
    UnresolvedOperand ssaName;
    Type type;
    std::optional<Location> sourceLoc;
  };

  virtual ParseResult parseOperand(UnresolvedOperand &result) = 0;
  virtual OptionalParseResult parseOptionalOperand(UnresolvedOperand &result) = 0;
  virtual ParseResult parseOperandList(vorn::SmallVector<UnresolvedOperand, 4> &result,
                                       Delimiter delimiter = Delimiter::None) = 0;
  virtual ParseResult resolveOperand(const UnresolvedOperand &operand, Type type,
                                     vorn::SmallVector<Value, 4> &result) = 0;
  // Resolves each operand against the type at the same position; a count
  // mismatch reports "number of operands and types do not match: got N
  // operands and M types" at `loc`.
  ParseResult resolveOperands(vorn::ArrayRef<UnresolvedOperand> operands, TypeRange types, SMLoc loc,
                              vorn::SmallVector<Value, 4> &result) {
    if (operands.size() != types.size())
      return emitError(loc) << "number of operands and types do not match: got " << operands.size() << " operands and "
                            << types.size() << " types";
    for (size_t i = 0; i < operands.size(); ++i)
      if (resolveOperand(operands[i], types[i], result)) return failure();
    return success();
  }

  // The value `operand` names, with the type of its definition, which comes
  // before the use in the text (a value defined later would not dominate the
  // use): for operands whose type the syntax does not write.
  virtual ParseResult resolveOperandOfDefinedType(const UnresolvedOperand &operand,
                                                  vorn::SmallVector<Value, 4> &result) = 0;

  // The generic properties: an optional "<" attribute ">"; null when absent.
  virtual ParseResult parseGenericProperties(Attribute &result) = 0;

  // Regions (for container operations such as functions and modules).
  virtual ParseResult parseArgument(Argument &result, bool allowType = true) = 0;
  virtual ParseResult parseArgumentList(vorn::SmallVector<Argument, 4> &result, Delimiter delimiter,
                                        bool allowType = true) = 0;
  virtual ParseResult parseRegion(Region &region, vorn::ArrayRef<Argument> arguments = {}) = 0;
  virtual ParseResult parseSymbolName(StringAttr &result) = 0;
  virtual ParseResult parseOptionalSymbolName(StringAttr &result) = 0;
};

//===----------------------------------------------------------------------===//
// Printing
//===----------------------------------------------------------------------===//

class AsmPrinter {
public:
  virtual ~AsmPrinter();

  virtual vorn::raw_ostream &getStream() const = 0;
  virtual void printType(Type type) = 0;
  virtual void printAttribute(Attribute attr) = 0;
  // An integer attribute without its ": type" suffix; other attributes in full.
  virtual void printAttributeWithoutType(Attribute attr) = 0;
  // Prints the alias of `attr` when the printer has one (success), else nothing.
  virtual LogicalResult printAlias(Attribute attr) = 0;
  virtual LogicalResult printAlias(Type type) = 0;
  // A bare keyword when the text is a valid identifier, else a quoted string.
  virtual void printKeywordOrString(vorn::StringRef keyword) = 0;
  // A quoted string with the IR's escapes.
  virtual void printString(vorn::StringRef text) = 0;
  void printEscapedString(vorn::StringRef text) { getStream().write_escaped(text); }

  // The stripped form of an attribute of a known kind: its alias if there is
  // one, else its own body (without "#dialect.mnemonic"), and when the body
  // prints nothing, the full attribute.
  template <typename AttrT> void printStrippedAttrOrType(AttrT attr) {
    if (succeeded(printAlias(attr))) return;
    uint64_t before = getStream().tell();
    attr.print(*this);
    if (getStream().tell() == before) printAttribute(attr);
  }

  AsmPrinter &operator<<(vorn::StringRef text) {
    getStream() << text;
    return *this;
  }
  AsmPrinter &operator<<(const char *text) {
    getStream() << text;
    return *this;
  }
  AsmPrinter &operator<<(const std::string &text) {
    getStream() << text;
    return *this;
  }
  AsmPrinter &operator<<(char c) {
    getStream() << c;
    return *this;
  }
  AsmPrinter &operator<<(int v) {
    getStream() << v;
    return *this;
  }
  AsmPrinter &operator<<(unsigned v) {
    getStream() << v;
    return *this;
  }
  AsmPrinter &operator<<(long v) {
    getStream() << v;
    return *this;
  }
  AsmPrinter &operator<<(unsigned long v) {
    getStream() << v;
    return *this;
  }
  AsmPrinter &operator<<(long long v) {
    getStream() << v;
    return *this;
  }
  AsmPrinter &operator<<(unsigned long long v) {
    getStream() << v;
    return *this;
  }
  AsmPrinter &operator<<(Type type) {
    printType(type);
    return *this;
  }
  AsmPrinter &operator<<(Attribute attr) {
    printAttribute(attr);
    return *this;
  }
};

class DialectAsmPrinter : public AsmPrinter {
public:
  ~DialectAsmPrinter() override;
};

class OpAsmPrinter : public AsmPrinter {
public:
  ~OpAsmPrinter() override;

  virtual void printOperand(Value value) = 0;
  // The values separated by ", ".
  virtual void printOperands(ValueRange values) = 0;
  OpAsmPrinter &operator<<(Value value) {
    printOperand(value);
    return *this;
  }
  using AsmPrinter::operator<<;

  // " {...}" of the attributes not in `elidedAttrs`; nothing when none remain.
  virtual void printOptionalAttrDict(vorn::ArrayRef<NamedAttribute> attrs,
                                     vorn::ArrayRef<vorn::StringRef> elidedAttrs = {}) = 0;
  // "(" inputs ")" " -> " results (a single result bare unless it is a function type).
  virtual void printFunctionalType(TypeRange inputs, TypeRange results) = 0;
  void printFunctionalType(Operation *op);
  // "<" properties ">" for a non-null properties attribute; nothing otherwise.
  virtual void printGenericProperties(Attribute properties, vorn::ArrayRef<vorn::StringRef> elidedProps = {}) = 0;
  // printGenericProperties of the operation's properties, read from its record.
  virtual void printProperties(Operation *op, vorn::ArrayRef<vorn::StringRef> elidedProps = {}) = 0;

  virtual void printRegion(Region &region, bool printEntryBlockArgs = true) = 0;
  // "%name: type" of a block argument.
  virtual void printRegionArgument(BlockArgument arg) = 0;
  virtual void printNewline() = 0;
  virtual void printSymbolName(vorn::StringRef name) = 0;
};

} // namespace omta
