// SPDX-License-Identifier: Apache-2.0
// Pieces shared by the dialect's attribute parsers: struct parameter names,
// the "failed to parse" trailer, and the element-type field reader.
#pragma once

#include <optional>
#include <string>

#include "omta/IR/OpImplementation.h"
#include "tazu/TazuEnums.h"

namespace omta::tazu::detail {

// The trailer every attribute parser adds after the specific message of a
// parameter that could not be read.
inline void emitParameterError(AsmParser &parser, vorn::StringRef defName, vorn::StringRef parameter,
                               vorn::StringRef typeName) {
  parser.emitError(parser.getCurrentLocation())
      << "failed to parse " << defName << " parameter '" << parameter << "' which is to be a `" << typeName << "`";
}

// The name of the next struct entry, as a bare keyword.
inline ParseResult parseStructParameterName(AsmParser &parser, vorn::StringRef &name) {
  if (!parser.parseKeyword(&name)) return success();
  return parser.emitError(parser.getCurrentLocation()) << "expected a parameter name in struct";
}

inline InFlightDiagnostic emitUnknownParameter(AsmParser &parser, vorn::StringRef name) {
  return parser.emitError(parser.getCurrentLocation()) << "duplicate or unknown struct parameter name: " << name;
}

// Reads one case of E as a bare keyword or a quoted string; `what` names the
// field in the messages ("Tazu element type", "Source element type for ...").
template <typename E> std::optional<E> parseElemTypeField(AsmParser &parser, vorn::StringRef what) {
  SMLoc loc = parser.getCurrentLocation();
  std::string text;
  if (parser.parseOptionalKeywordOrString(&text)) {
    parser.emitError(loc) << "expected keyword for " << what;
    return std::nullopt;
  }
  std::optional<E> value = symbolizeEnum<E>(vorn::StringRef(text));
  if (!value)
    parser.emitError(loc) << "expected one of [" << joinEnumKeywords<E>(", ") << "] for " << what << ", got: " << text;
  return value;
}

} // namespace omta::tazu::detail
