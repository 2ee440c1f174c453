// SPDX-License-Identifier: Apache-2.0
// The custom forms a declared operation names as its `Syntax`, each composed
// once of the pieces in OpTextPieces.h and driven by the operation's facts,
// or an operation's own (CustomForm). A form states its grammar (for
// documentation) and whether it carries a properties dictionary, which is
// what gives an operation the strict conversion setPropertiesFromParsedAttr.
#pragma once

#include "omta/IR/OpFacts.h"
#include "omta/IR/OpTextPieces.h"

namespace omta {

namespace detail {
template <typename Facts> constexpr bool kHasResults = ListTraits<typename Facts::Results>::size != 0;
} // namespace detail

// How the properties dictionary of a memory form is read.
enum class DictionaryParsing : uint8_t {
  // Kept as the state's properties attribute, converted leniently when the
  // operation is created.
  Deferred,
  // Converted at once by the strict conversion.
  Strict,
};

// `operands [<{properties}>] attr-dict : types`: the memory operations. The
// types are a function type when there are results, else the operand types
// in parentheses.
template <DictionaryParsing How> struct MemoryForm {
  static constexpr bool kHasPropertiesDictionary = true;
  template <typename Facts> static constexpr vorn::StringRef grammar =
      detail::kHasResults<Facts> ? "operands [`<` properties `>`] attr-dict `:` functional-type"
                                 : "operands [`<` properties `>`] attr-dict `:` `(` operand-types `)`";

  template <typename OpT> static ParseResult parse(OpAsmParser &parser, OperationState &state) {
    PropertiesParser parseProperties;
    if constexpr (How == DictionaryParsing::Strict) parseProperties = &parseStrictProperties<OpT>;
    else parseProperties = &parseDeferredProperties;
    return parseOperandsWithProperties(parser, state, parseProperties, detail::kHasResults<typename OpT::Facts>);
  }
  template <typename OpT> static void print(OpAsmPrinter &printer, Operation *op) {
    printOperandsWithProperties(printer, op, detail::kHasResults<typename OpT::Facts>);
  }
};

// `operands attr-dict : types`: an operation with operands and no properties
// (no properties slot to write). The types are a function type when there
// are results, else the operand types in parentheses.
struct OperandsForm {
  static constexpr bool kHasPropertiesDictionary = false;
  template <typename Facts> static constexpr vorn::StringRef grammar =
      detail::kHasResults<Facts> ? "operands attr-dict `:` functional-type"
                                 : "operands attr-dict `:` `(` operand-types `)`";

  template <typename OpT> static ParseResult parse(OpAsmParser &parser, OperationState &state) {
    static_assert(detail::FactsTable<typename OpT::Facts>::kNumFields == 0,
                  "an operation with properties picks a form that writes them");
    return parseOperandsWithProperties(parser, state, nullptr, detail::kHasResults<typename OpT::Facts>);
  }
  template <typename OpT> static void print(OpAsmPrinter &printer, Operation *op) {
    printOperandsWithProperties(printer, op, detail::kHasResults<typename OpT::Facts>, /*withProperties=*/false);
  }
};

// An operation's own textual form: `Parse` and `Print` are its functions,
// `Grammar` the line the reference shows. Parse is called as
// `Parse(OpAsmParser &, OperationState &)`; Print as
// `Print(OpAsmPrinter &, OpT)` or `Print(OpAsmPrinter &, Operation *)`,
// writing what follows the operation's name (from the blank after it on).
template <auto Parse, auto Print, detail::FixedString Grammar> struct CustomForm {
  static constexpr bool kHasPropertiesDictionary = false;
  template <typename Facts> static constexpr vorn::StringRef grammar = Grammar.view();

  template <typename OpT> static ParseResult parse(OpAsmParser &parser, OperationState &state) {
    return Parse(parser, state);
  }
  template <typename OpT> static void print(OpAsmPrinter &printer, Operation *op) {
    if constexpr (std::is_invocable_v<decltype(Print), OpAsmPrinter &, OpT>) Print(printer, OpT(op));
    else Print(printer, op);
  }
};

// `[<{properties}>] attr-dict`: an operation with neither operands nor
// results, the properties in the deferred form.
struct PropertiesOnlyForm {
  static constexpr bool kHasPropertiesDictionary = true;
  template <typename Facts> static constexpr vorn::StringRef grammar = "[`<` properties `>`] attr-dict";

  template <typename OpT> static ParseResult parse(OpAsmParser &parser, OperationState &state) {
    if (parseDeferredProperties(parser, state)) return failure();
    return parseAttrDict(parser, state);
  }
  template <typename OpT> static void print(OpAsmPrinter &printer, Operation *op) {
    printProperties(printer, op);
    printAttrDict(printer, op);
  }
};

// How the entries between the braces of BraceForm name their property.
enum class BraceEntries : uint8_t {
  Keyed, // `name = value`
  Bare,  // the value alone: its own text names it
};

// `operands {entries} attr-dict : functional-type`: the matrix and conversion
// operations. The operands are the single groups separated by ",", then, for
// an optional last group, "," and the operand (a "," with nothing after it
// leaves the group empty); the entries are every property in declaration
// order, each read as its attribute class.
template <BraceEntries Entries> struct BraceForm {
  static constexpr bool kHasPropertiesDictionary = false;
  template <typename Facts> static constexpr vorn::StringRef grammar =
      Entries == BraceEntries::Keyed
          ? "operands `{` property `=` value (`,` property `=` value)* `}` attr-dict `:` functional-type"
          : "operands `{` value (`,` value)* `}` attr-dict `:` functional-type";

  template <typename OpT> static ParseResult parse(OpAsmParser &parser, OperationState &state) {
    using Table = detail::FactsTable<typename OpT::Facts>;
    constexpr bool optionalLast = Table::kNumOperandGroups != 0 && Table::operands.back().size == GroupSize::Optional;
    SMLoc operandsLoc = parser.getCurrentLocation();
    UnresolvedOperands operands;
    if (parseOperandGroups(parser, operands, Table::kNumOperandGroups - (optionalLast ? 1 : 0), optionalLast))
      return failure();
    auto &record = state.getOrAddProperties<typename OpT::Properties>();
    return parseBraceForm(parser, state, operands, operandsLoc,
                          [&] { return parseEntries(parser, record, typename Table::Props{}); });
  }
  template <typename OpT> static void print(OpAsmPrinter &printer, Operation *op) {
    using Table = detail::FactsTable<typename OpT::Facts>;
    const auto &record = OpT(op).getProperties();
    printBraceForm(printer, op, [&] { printEntries(printer, record, typename Table::Props{}); });
  }

private:
  template <typename Record, typename... Ps>
  static ParseResult parseEntries(AsmParser &parser, Record &record, List<Ps...>) {
    bool first = true;
    auto parseEntry = [&](auto &slot, vorn::StringRef name) -> ParseResult {
      if (!first && parser.parseComma()) return failure();
      first = false;
      if constexpr (Entries == BraceEntries::Keyed) return parseKeywordAttr(parser, name, slot);
      else return parseFixedKindAttr(parser, slot);
    };
    if ((failed(parseEntry(record.*(Ps::member), Ps::name)) || ...)) return failure();
    return success();
  }
  template <typename Record, typename... Ps>
  static void printEntries(AsmPrinter &printer, const Record &record, List<Ps...>) {
    bool first = true;
    auto printEntry = [&](auto attr, vorn::StringRef name) {
      if (!first) printer << ", ";
      first = false;
      if constexpr (Entries == BraceEntries::Keyed) printKeywordAttr(printer, name, attr);
      else printFixedKindAttr(printer, attr);
    };
    (printEntry(record.*(Ps::member), Ps::name), ...);
  }
};

} // namespace omta
