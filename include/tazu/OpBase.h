// SPDX-License-Identifier: Apache-2.0
// The base of Tazu's operations: the host's declared operations
// (omta/IR/DeclaredOp.h), whose walk-through is in docs/architecture.md.
// TazuOp names it in the dialect: an operation's written trait list is
// checked against its declaration there, and its class must be in
// TazuOperations.
#pragma once

#include "omta/IR/DeclaredOp.h"
#include "tazu/OpFacts.h"
#include "tazu/TazuOperationList.h"

namespace omta::tazu {

namespace detail {
template <typename Op, typename... Ops> constexpr bool isListed(List<Ops...>) {
  return (std::is_same_v<Op, Ops> || ...);
}
} // namespace detail

// Whether the class Op is one of the dialect's operations. A test that
// declares an operation of its own, outside the dialect's list, specialises
// it to true before the class.
template <typename Op> inline constexpr bool kIsTazuOperation = detail::isListed<Op>(TazuOperations{});

template <typename Derived, typename Facts, template <typename> class... Traits> class TazuOp
    : public DeclaredOp<Derived, Facts, Traits...> {
  static_assert(kIsTazuOperation<Derived>,
                "an operation of the dialect is listed in TazuOperations (tazu/TazuOperationList.h), at its place in "
                "the alphabetical order of the classes");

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
