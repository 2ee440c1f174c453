// SPDX-License-Identifier: Apache-2.0
// The page of one operation of the reference, written from its declaration.
#include "ReferencePages.h"

#include "omta/IR/OMTAContext.h"
#include "tazu/TazuDialect.h"

namespace omta::reference {

// Turns the declaration of one operation into a Markdown page on a stream. `writeOperationPage`
// fixes the order of the sections and gathers the rows for operands, results, regions and
// properties, which `writeTable` lays out, while `code` and `str` turn string views into owned
// text for the cells. The prose on what passes may do comes from the declared purity through a
// local helper. Nothing is kept between calls, so the output depends on the arguments alone.
std::string str(vorn::StringRef s) { return std::string(s.data(), s.size()); }

// The separator row takes its width from `header`, and rows are neither padded nor cut, so a
// caller gives each row as many cells as the header has. The closing blank line ends the table;
// without it Markdown would read the next line as one more row.
void writeTable(std::ostream &os, const std::vector<std::string> &header,
                const std::vector<std::vector<std::string>> &rows) {
  os << "|";
  for (const std::string &h : header) os << " " << h << " |";
  os << "\n|";
  for (size_t i = 0; i < header.size(); ++i) os << "---|";
  os << "\n";
  for (const auto &row : rows) {
    os << "|";
    for (const std::string &cell : row) os << " " << cell << " |";
    os << "\n";
  }
  os << "\n";
}

std::string code(vorn::StringRef text) { return "`" + str(text) + "`"; }

namespace {
// What passes may do with an operation, in a sentence's second half.
std::string whatPassesMayDo(Purity purity) {
  // There is no default label, so a compiler can warn when a new enumerator lacks its sentence.
  // The return after the switch serves only a value that is none of the enumerators.
  switch (purity) {
  case Purity::Pure: return "is pure: passes may merge equal ones, move it, and erase it when its result is unused.";
  case Purity::ReadsPointer:
    return "reads memory through its pointer: passes may merge it with an equal read when no write comes between "
           "them, but never move it, and keep it when its result is unused (the access may still fault, which "
           "erasing it would hide).";
  case Purity::WritesPointer: return "writes memory through its pointer: passes never merge or erase it.";
  case Purity::Pinned: return "orders memory or steers the cache: passes never merge, move or erase it.";
  case Purity::OfItsRegions:
    return "is as pure as the operations its regions hold: passes that look inside may erase it when its results "
           "are unused and they are pure.";
  case Purity::Unknown: return "may read and write any memory: passes never merge, move or erase it.";
  }
  return "";
}

} // namespace

void writeOperationPage(std::ostream &os, const OpDeclaration &op, const std::vector<Message> &messages) {
  os << "# " << code(op.name) << "\n\n" << str(op.summary) << "\n\n";
  // Tazu's classes; the host's declarations name no class.
  if (!op.className.empty())
    os << "C++ class: " << code("omta::tazu::" + str(op.className)) << " (`tazu/TazuOps.h`)\n\n";
  os << str(op.description) << "\n\n";
  os << "## Syntax\n\n```text\n" << str(op.syntax) << "\n```\n\n";
  os << "## Example\n\n```omta\n" << str(op.example);
  // The closing fence must start a line of its own, and a declared example may or may not end in a
  // newline.
  if (!vorn::StringRef(op.example).ends_with("\n")) os << "\n";
  os << "```\n\n";

  os << "## Operands\n\n";
  if (op.operands.empty()) {
    os << "None.\n\n";
  } else {
    std::vector<std::vector<std::string>> rows;
    // `optional` is tested before `variadic`, so an operand with both flags is shown as "zero or
    // one".
    for (const OperandDeclaration &operand : op.operands)
      rows.push_back({code(operand.name), str(operand.constraint),
                      operand.optional   ? "zero or one"
                      : operand.variadic ? "any number"
                                         : "one"});
    writeTable(os, {"Operand", "Type", "Count"}, rows);
  }
  os << "## Results\n\n";
  if (op.results.empty()) {
    os << "None.\n\n";
  } else {
    std::vector<std::vector<std::string>> rows;
    bool variadic = false;
    // Whether any result is variadic must be known before the first row is built, because it
    // decides if the rows have two or three cells. With one variadic result among two, both rows
    // get a Count cell, "any number" and "one".
    for (const ResultDeclaration &result : op.results) variadic |= result.variadic;
    for (const ResultDeclaration &result : op.results) {
      std::string type =
          result.sameTypeAs.empty() ? str(result.constraint) : "the type of operand " + code(result.sameTypeAs);
      rows.push_back({code(result.name), type});
      if (variadic) rows.back().push_back(result.variadic ? "any number" : "one");
    }
    if (variadic) writeTable(os, {"Result", "Type", "Count"}, rows);
    else writeTable(os, {"Result", "Type"}, rows);
  }
  // Unlike operands, results and properties, an operation without regions gets no heading at all,
  // not a "None."
  if (!op.regions.empty()) {
    os << "## Regions\n\n";
    std::vector<std::vector<std::string>> rows;
    for (const RegionDeclaration &region : op.regions)
      rows.push_back({code(region.name), region.optional ? "zero or one" : "one",
                      region.arguments.empty() ? "none" : str(region.arguments),
                      region.needsTerminator ? "a terminator" : "any operation (a terminator is optional)"});
    writeTable(os, {"Region", "Blocks", "Block arguments", "Ends in"}, rows);
  }
  os << "## Properties\n\n";
  if (op.properties.empty()) {
    os << "None.\n\n";
  } else {
    std::vector<std::vector<std::string>> rows;
    // Defaults are attributes, which are built in a context, so one is made here with the dialect
    // loaded before `makeDefault` runs. It lives until the rows hold the defaults as plain text.
    OMTAContext context;
    context.getOrLoadDialect<tazu::TazuDialect>();
    for (const PropertyDeclaration &prop : op.properties) {
      std::string fallback = "";
      // `makeDefault` may be unset; the empty fallback then becomes "none" in the table.
      if (prop.makeDefault) fallback = code(prop.makeDefault(&context).str());
      rows.push_back({code(prop.name), prop.constraint.empty() ? "any attribute" : str(prop.constraint),
                      prop.required ? "required" : "optional", fallback.empty() ? "none" : fallback});
    }
    writeTable(os, {"Property", "Constraint", "Presence", "Default"}, rows);
  }
  os << "## For passes\n\n" << code(op.name) << " " << whatPassesMayDo(op.purity) << "\n\n";
  // Narrows the sentence just written for pure operations, which says without condition that
  // passes may move them.
  if (op.purity == Purity::Pure && !op.speculatable)
    os << "It is not speculatable: passes move it only where it would have run anyway.\n\n";
  if (op.terminator) os << "It is a terminator: the last operation of its block.\n\n";
  if (op.hasStrictConversion)
    os << "Its syntax carries a properties dictionary, which `setPropertiesFromParsedAttr` reads strictly.\n\n";

  os << "## Verifier messages\n\n";
  if (messages.empty()) {
    os << "The verifier checks the operand, result and property constraints above; each failure names the "
          "operand, result or property.\n";
    return;
  }
  os << "Beyond the constraints above, each message below comes with an input that gives it (checked by the tests "
        "with `tazu-opt --verify-diagnostics`).\n";
  // `m.example` is written as it stands, so it has to end in a newline for the closing fence to
  // start its own line.
  for (const Message &m : messages) {
    os << "\n### " << m.text << "\n\n```omta\n" << m.example << "```\n";
  }
}

} // namespace omta::reference
