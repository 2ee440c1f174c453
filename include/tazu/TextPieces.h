// SPDX-License-Identifier: Apache-2.0
// The pieces operations compose their textual syntax from are the host's
// (omta/IR/OpTextPieces.h); this path and these names forward.
#pragma once

#include "omta/IR/OpTextPieces.h"

namespace omta::tazu {

using omta::parseAttrDict;
using omta::parseBraceForm;
using omta::parseDeferredProperties;
using omta::parseFixedKindAttr;
using omta::parseFunctionalType;
using omta::parseKeywordAttr;
using omta::parseOperandGroups;
using omta::parseOperandList;
using omta::parseOperandsWithProperties;
using omta::parseStrictProperties;
using omta::parseTypeList;
using omta::printAttrDict;
using omta::printBraceForm;
using omta::printFixedKindAttr;
using omta::printFunctionalType;
using omta::printKeywordAttr;
using omta::printOperandList;
using omta::printOperandsWithProperties;
using omta::printProperties;
using omta::printTypeList;
using omta::PropertiesParser;
using omta::UnresolvedOperands;

} // namespace omta::tazu
