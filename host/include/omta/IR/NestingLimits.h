// SPDX-License-Identifier: Apache-2.0
// How deep the readers of IR let hostile input nest. Text and bytecode share
// the limit, so it lives below both.
#pragma once

namespace omta {

// Nesting deeper than this in text (regions, attributes or types within one
// another) is an error, not a stack overflow: of the parser for input, of the
// printer for IR that could not be read back.
constexpr unsigned kMaxParserNestingDepth = 256;

} // namespace omta
