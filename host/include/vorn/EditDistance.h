// SPDX-License-Identifier: Apache-2.0
// How far apart two names are, for "did you mean ...?" suggestions.
#pragma once

#include <cstddef>
#include <optional>

#include "vorn/ArrayRef.h"
#include "vorn/StringRef.h"

namespace vorn {

// Levenshtein distance: insertions, deletions and substitutions cost one.
size_t editDistance(StringRef a, StringRef b);

// The candidate nearest to `name` (on a tie, the first in lexical order), if
// it is close enough to be what was meant: at most a third of `name`'s length
// away.
std::optional<StringRef> findNearestName(StringRef name, ArrayRef<StringRef> candidates);

} // namespace vorn
