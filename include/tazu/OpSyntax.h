// SPDX-License-Identifier: Apache-2.0
// The custom forms Tazu's operations declare as their `Syntax` are the
// host's (omta/IR/OpSyntax.h); this path and these names forward.
#pragma once

#include "omta/IR/OpSyntax.h"
#include "tazu/OpFacts.h"
#include "tazu/TextPieces.h"

namespace omta::tazu {

using omta::BraceEntries;
using omta::BraceForm;
using omta::CustomForm;
using omta::DictionaryParsing;
using omta::MemoryForm;
using omta::OperandsForm;
using omta::PropertiesOnlyForm;

} // namespace omta::tazu
