// SPDX-License-Identifier: Apache-2.0
// The declarations of the Tazu operations, read generically: for each
// registered operation its name, summary, description, syntax and example,
// the names and constraints of its operands, results and properties, and its
// purity. Tools (documentation, passes, editors) read this table instead of
// the operation classes; it is made from the same declarations the classes
// are built from, so the two cannot disagree.
#pragma once

#include <cstdint>

#include "omta/IR/Attributes.h"
#include "vorn/ArrayRef.h"
#include "vorn/StringRef.h"

namespace omta {
class OMTAContext;
} // namespace omta

namespace vorn {
class raw_ostream;
} // namespace vorn

namespace omta::tazu {

// What passes may do with an operation. It adds no trait, interface or
// effect; memory effects are what MemoryEffectOpInterface reports.
enum class Purity : uint8_t {
  // No side effect: equal operations may be merged, an unused one erased,
  // and it may be moved freely.
  Pure,
  // Reads memory through its pointer operand: may be merged with an equal
  // read when no write comes between them; never moved, and kept when unused
  // (the access may still fault, which erasing it would hide).
  ReadsPointer,
  // Writes memory through its pointer operand: never erased or merged.
  WritesPointer,
  // Orders memory or steers the cache: never merged, moved or erased.
  Pinned,
};

// "pure", "reads its pointer", "writes its pointer" or "pinned".
vorn::StringRef stringifyPurity(Purity purity);

// Makes the default attribute of a defaulted property.
using DefaultFn = Attribute (*)(OMTAContext *);

struct OperandDeclaration {
  vorn::StringRef name;
  vorn::StringRef constraint; // the description its messages name
  bool optional;              // a group of zero or one value (always the last)
};

struct ResultDeclaration {
  vorn::StringRef name;
  vorn::StringRef constraint;
};

struct PropertyDeclaration {
  vorn::StringRef name;
  vorn::StringRef constraint;
  bool required;
  DefaultFn makeDefault; // null unless the property has a default
};

struct OpDeclaration {
  vorn::StringRef name;                           // "tazu.blockload"
  vorn::StringRef summary;                        // one line
  vorn::StringRef description;                    // a paragraph
  vorn::StringRef syntax;                         // the grammar of the custom form
  vorn::StringRef example;                        // a complete input that verifies
  vorn::ArrayRef<OperandDeclaration> operands;    // operand order
  vorn::ArrayRef<ResultDeclaration> results;      // result order
  vorn::ArrayRef<PropertyDeclaration> properties; // declaration order
  Purity purity;
  // Whether the class offers setPropertiesFromParsedAttr: exactly when its
  // syntax carries a properties dictionary.
  bool hasStrictConversion;
  // The C++ class, without its namespace omta::tazu ("BlockLoadOp"); filled
  // in from the class itself where the declarations are listed.
  vorn::StringRef className = {};
};

// Every operation of the dialect, in registration order.
vorn::ArrayRef<OpDeclaration> getOpDeclarations();
// The declaration of the operation `name` ("tazu.mma"), or null.
const OpDeclaration *lookupOpDeclaration(vorn::StringRef name);
// The declaration as text for a reader: name and summary, description,
// syntax, operands, results, properties, purity, strict conversion, example.
void printOpDeclaration(const OpDeclaration &declaration, vorn::raw_ostream &os);

} // namespace omta::tazu
