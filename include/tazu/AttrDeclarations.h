// SPDX-License-Identifier: Apache-2.0
// The declarations of the Tazu attributes and enumerations, read generically:
// for each attribute its syntax, parameters and meaning, and for each
// enumeration every keyword with its value and what it selects. The reference
// documentation and the editor support read this table; the keywords and
// values come from the enumerations' own case tables, so the two cannot
// disagree.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vorn/StringRef.h"

namespace omta::tazu {

struct EnumCaseDeclaration {
  vorn::StringRef keyword;
  uint32_t value;
  std::string meaning; // what the keyword selects, in words
};

struct EnumDeclaration {
  vorn::StringRef name; // "LoadCacheControl"
  vorn::StringRef summary;
  std::vector<EnumCaseDeclaration> cases; // in the order of the case table
};

struct AttrParameterDeclaration {
  vorn::StringRef name;
  vorn::StringRef type;     // what the value is, e.g. "signed 32-bit integer"
  vorn::StringRef fallback; // the value taken when absent; empty when required
  vorn::StringRef meaning;
};

struct AttrDeclaration {
  vorn::StringRef name;      // "tazu.load_cache_control"
  vorn::StringRef className; // "LoadCacheControlAttr"
  vorn::StringRef summary;
  vorn::StringRef description;
  vorn::StringRef syntax;  // the grammar of the body after the mnemonic
  vorn::StringRef example; // the attribute as printed
  std::vector<AttrParameterDeclaration> parameters;
  vorn::StringRef enumeration; // the enumeration of its keyword, or empty
};

// Every enumeration of the dialect.
const std::vector<EnumDeclaration> &getEnumDeclarations();
// Every attribute of the dialect, in registration order.
const std::vector<AttrDeclaration> &getAttrDeclarations();
// The declaration of the attribute `name` ("tazu.mma_shape"), or null.
const AttrDeclaration *lookupAttrDeclaration(vorn::StringRef name);
// The declaration of the enumeration `name` ("MemScope"), or null.
const EnumDeclaration *lookupEnumDeclaration(vorn::StringRef name);

} // namespace omta::tazu
