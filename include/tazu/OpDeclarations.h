// SPDX-License-Identifier: Apache-2.0
// The declarations of the Tazu operations, read generically. The declaration
// types are the host's (omta/IR/OpDeclarations.h), shared by every declared
// operation; this header names them in the dialect and adds the dialect's
// table.
#pragma once

#include "omta/IR/OpDeclarations.h"

namespace omta::tazu {

using omta::DefaultFn;
using omta::OpDeclaration;
using omta::OperandDeclaration;
using omta::printOpDeclaration;
using omta::PropertyDeclaration;
using omta::Purity;
using omta::RegionDeclaration;
using omta::ResultDeclaration;
using omta::stringifyPurity;

// Every operation of the dialect, in registration order.
vorn::ArrayRef<OpDeclaration> getOpDeclarations();
// The declaration of the operation `name` ("tazu.mma"), or null.
const OpDeclaration *lookupOpDeclaration(vorn::StringRef name);

} // namespace omta::tazu
