// SPDX-License-Identifier: Apache-2.0
// The dialect's attribute classes, in registration order: the dialect
// registers them from this list, and what goes over every class (the Python
// package's bindings) reads it too.
#pragma once

#include "tazu/TazuAttrs.h"
#include "tazu/TazuTargetAttr.h"

namespace omta::tazu {

template <typename... Attrs> struct AttributeList {};

// Also the order in which the parser tries the mnemonics and the printer
// tests the classes.
using TazuAttributeClasses = AttributeList<LoadCacheControlAttr, StoreCacheControlAttr, MemScopeAttr, AddrSpaceAttr,
                                           MMAShapeAttr, MMATypesAttr, TruncfSrcElemTypeAttr, TruncfDstElemTypeAttr,
                                           ExtfSrcElemTypeAttr, ExtfDstElemTypeAttr, TazuTargetAttr>;

} // namespace omta::tazu
