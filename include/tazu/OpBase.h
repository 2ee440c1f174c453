// SPDX-License-Identifier: Apache-2.0
// The base of Tazu's operations: the host's declared operations
// (omta/IR/DeclaredOp.h), whose walk-through is in docs/architecture.md.
// TazuOp names it in the dialect; an operation's written trait list is
// checked against its declaration there.
#pragma once

#include "omta/IR/DeclaredOp.h"
#include "tazu/OpFacts.h"

namespace omta::tazu {

template <typename Derived, typename Facts, template <typename> class... Traits> class TazuOp
    : public DeclaredOp<Derived, Facts, Traits...> {
public:
  using DeclaredOp<Derived, Facts, Traits...>::DeclaredOp;
};

using omta::attrOf;
using omta::OpAdaptor;
using omta::OpGenericAdaptorBase;
using omta::valueOf;

namespace detail {
using omta::detail::kHasPlainBuilders;
} // namespace detail

} // namespace omta::tazu
