// SPDX-License-Identifier: Apache-2.0
// The declarations of operations as text for a reader.
#include "omta/IR/OpDeclarations.h"

#include "omta/IR/OMTAContext.h"
#include "omta/IR/OperationSupport.h"
#include "vorn/raw_ostream.h"

namespace omta {

const OpDeclaration *lookupOpDeclaration(vorn::StringRef name, OMTAContext *context) {
  std::optional<RegisteredOperationName> registered = RegisteredOperationName::lookup(name, context);
  return registered ? registered->getDeclaration() : nullptr;
}

std::vector<const OpDeclaration *> getOpDeclarations(OMTAContext *context) {
  std::vector<const OpDeclaration *> declarations;
  for (vorn::StringRef name : context->getRegisteredOperationNames())
    if (const OpDeclaration *declaration = lookupOpDeclaration(name, context)) declarations.push_back(declaration);
  return declarations;
}

void printOpDeclaration(const OpDeclaration &declaration, vorn::raw_ostream &os) {
  os << declaration.name << ": " << declaration.summary << "\n\n" << declaration.description << "\n\n";
  os << "syntax: " << declaration.name << " " << declaration.syntax << "\n";
  auto list = [&](vorn::StringRef heading, auto entries, auto qualifier) {
    if (entries.empty()) return;
    os << heading << ":\n";
    for (const auto &entry : entries) {
      os << "  " << entry.name << qualifier(entry);
      if (!entry.constraint.empty()) os << ": " << entry.constraint;
      os << "\n";
    }
  };
  list("operands", declaration.operands, [](const OperandDeclaration &operand) {
    return operand.optional ? " (optional)" : operand.variadic ? " (variadic)" : "";
  });
  list("results", declaration.results,
       [](const ResultDeclaration &result) { return result.variadic ? " (variadic)" : ""; });
  if (!declaration.regions.empty()) os << "regions:\n";
  for (const RegionDeclaration &region : declaration.regions) {
    os << "  " << region.name << (region.optional ? " (optional)" : "") << ": one block";
    if (!region.arguments.empty()) os << " with " << region.arguments;
    os << (region.needsTerminator ? ", ending in a terminator" : ", which may end without a terminator") << "\n";
  }
  list("properties", declaration.properties, [](const PropertyDeclaration &property) {
    return property.required ? " (required)" : property.makeDefault ? " (defaulted)" : " (optional)";
  });
  os << "purity: " << stringifyPurity(declaration.purity);
  // Pure operations are speculatable unless they say otherwise.
  if (declaration.purity == Purity::Pure && !declaration.speculatable) os << ", not speculatable";
  os << "\n";
  if (declaration.terminator) os << "terminator: yes\n";
  os << "strict properties conversion: " << (declaration.hasStrictConversion ? "yes" : "no") << "\n";
  os << "example:\n";
  vorn::StringRef rest = declaration.example;
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    os << "  " << rest.substr(0, end) << "\n";
    rest = end == vorn::StringRef::npos ? vorn::StringRef() : rest.substr(end + 1);
  }
}

vorn::StringRef stringifyPurity(Purity purity) {
  switch (purity) {
  case Purity::Pure: return "pure";
  case Purity::ReadsPointer: return "reads its pointer";
  case Purity::WritesPointer: return "writes its pointer";
  case Purity::Pinned: return "pinned";
  case Purity::OfItsRegions: return "as pure as its regions";
  case Purity::Unknown: return "unknown";
  }
  return "";
}

} // namespace omta
