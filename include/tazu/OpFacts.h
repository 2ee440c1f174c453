// SPDX-License-Identifier: Apache-2.0
// The vocabulary Tazu's operations state their facts in: the host's
// (omta/IR/OpFacts.h), named in the dialect, with the dialect's constraints.
#pragma once

#include "omta/IR/OpFacts.h"
#include "tazu/Constraints.h"
#include "tazu/OpDeclarations.h"

namespace omta::tazu {

using omta::Body;
using omta::Concat;
using omta::DefaultedProp;
using omta::GroupSize;
using omta::List;
using omta::Operand;
using omta::OptionalOperand;
using omta::OptionalProp;
using omta::Presence;
using omta::Prop;
using omta::ReadsOperand;
using omta::Result;
using omta::SameTypeResult;
using omta::Terminator;
using omta::VariadicOperand;
using omta::VariadicResult;
using omta::WritesOperand;

namespace detail {
using omta::detail::FactsTable;
using omta::detail::FixedString;
using omta::detail::kJoined;
using omta::detail::ListTraits;
} // namespace detail

} // namespace omta::tazu
