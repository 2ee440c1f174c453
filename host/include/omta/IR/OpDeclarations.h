// SPDX-License-Identifier: Apache-2.0
// The declarations of operations, read generically: for each operation
// declared with the declaration machinery (OpFacts.h, DeclaredOp.h) its name,
// summary, description, syntax and example, the names and constraints of its
// operands, results, regions and properties, and its purity. Tools
// (documentation, passes, editors) read these instead of the operation
// classes; they are made from the same declarations the classes are built
// from, so the two cannot disagree. A registered operation hands out its own
// (OperationName::getDeclaration()).
#pragma once

#include <cstdint>
#include <vector>

#include "omta/IR/Attributes.h"
#include "vorn/ArrayRef.h"
#include "vorn/StringRef.h"

namespace vorn {
class raw_ostream;
} // namespace vorn

namespace omta {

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
  // As pure as the operations its regions hold (a loop, a branch): passes
  // look inside.
  OfItsRegions,
  // May read and write any memory (a call): never merged, moved or erased.
  Unknown,
};

// "pure", "reads its pointer", "writes its pointer", "pinned", "as pure as
// its regions" or "unknown".
vorn::StringRef stringifyPurity(Purity purity);

// Makes the default attribute of a defaulted property.
using DefaultFn = Attribute (*)(OMTAContext *);

struct OperandDeclaration {
  vorn::StringRef name;
  vorn::StringRef constraint; // the description its messages name
  bool optional;              // a group of zero or one value
  bool variadic;              // a group of any number of values
};

struct ResultDeclaration {
  vorn::StringRef name;
  vorn::StringRef constraint;
  bool variadic;              // a group of any number of values
  vorn::StringRef sameTypeAs; // the operand whose type it has, or empty
};

struct RegionDeclaration {
  vorn::StringRef name;
  vorn::StringRef arguments; // what its block's arguments are, or empty
  bool needsTerminator;      // its block must end in a terminator
  bool optional;             // it may hold no block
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
  vorn::ArrayRef<RegionDeclaration> regions; // region order
  // Whether it may be executed where it would not have been (hoisted out of
  // a loop that might not run): a pure operation that cannot fault.
  bool speculatable;
  bool terminator; // whether it ends a block
  // The C++ class, without its namespace omta::tazu ("BlockLoadOp"); filled
  // in from the class itself where Tazu's declarations are listed, empty
  // elsewhere.
  vorn::StringRef className = {};
};

// The declaration of the registered operation `name` of `context`, or null
// when it has none (not registered, or a class written without one).
const OpDeclaration *lookupOpDeclaration(vorn::StringRef name, OMTAContext *context);
// The declarations of every registered operation of `context` that has one,
// in name order.
std::vector<const OpDeclaration *> getOpDeclarations(OMTAContext *context);

// The declaration as text for a reader: name and summary, description,
// syntax, operands, results, regions, properties, purity, strict conversion,
// example.
void printOpDeclaration(const OpDeclaration &declaration, vorn::raw_ostream &os);

} // namespace omta
