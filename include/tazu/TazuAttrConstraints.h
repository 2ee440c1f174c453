// SPDX-License-Identifier: Apache-2.0
// The attribute constraints on the dialect's own attribute classes: each
// accepts exactly its class and is named by the class's description text
// (empty for the matrix and element-type classes).
#pragma once

#include "tazu/Constraints.h"
#include "tazu/TazuAttrs.h"

namespace omta::tazu {

template <typename AttrT> inline constexpr AttrConstraint kAttrOf = attrOfClass<AttrT>(AttrT::description);

// Copies rather than references to kAttrOf<>: g++ takes no reference variable
// as a template argument.
inline constexpr AttrConstraint kLoadCacheControl = kAttrOf<LoadCacheControlAttr>;
inline constexpr AttrConstraint kStoreCacheControl = kAttrOf<StoreCacheControlAttr>;
inline constexpr AttrConstraint kExtfSrcElemType = kAttrOf<ExtfSrcElemTypeAttr>;
inline constexpr AttrConstraint kExtfDstElemType = kAttrOf<ExtfDstElemTypeAttr>;
inline constexpr AttrConstraint kMMAShape = kAttrOf<MMAShapeAttr>;
inline constexpr AttrConstraint kMMATypes = kAttrOf<MMATypesAttr>;
inline constexpr AttrConstraint kMemScope = kAttrOf<MemScopeAttr>;
inline constexpr AttrConstraint kAddrSpace = kAttrOf<AddrSpaceAttr>;
inline constexpr AttrConstraint kTruncfSrcElemType = kAttrOf<TruncfSrcElemTypeAttr>;
inline constexpr AttrConstraint kTruncfDstElemType = kAttrOf<TruncfDstElemTypeAttr>;

} // namespace omta::tazu
