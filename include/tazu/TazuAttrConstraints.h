// The attribute constraints on the dialect's own attribute classes (A3..A6,
// A8..A13): each accepts exactly its class and is named by the class's
// description text (empty for the matrix and element-type classes).
#pragma once

#include "tazu/Constraints.h"
#include "tazu/TazuAttrs.h"

namespace omta::tazu {

template <typename AttrT> inline constexpr AttrConstraint kAttrOf = attrOfClass<AttrT>(AttrT::description);

// Copies rather than references to kAttrOf<>: g++ takes no reference variable
// as a template argument.
inline constexpr AttrConstraint kLoadCacheControl = kAttrOf<LoadCacheControlAttr>;   // A3
inline constexpr AttrConstraint kStoreCacheControl = kAttrOf<StoreCacheControlAttr>; // A4
inline constexpr AttrConstraint kExtfSrcElemType = kAttrOf<ExtfSrcElemTypeAttr>;     // A5
inline constexpr AttrConstraint kExtfDstElemType = kAttrOf<ExtfDstElemTypeAttr>;     // A6
inline constexpr AttrConstraint kMMAShape = kAttrOf<MMAShapeAttr>;                   // A8
inline constexpr AttrConstraint kMMATypes = kAttrOf<MMATypesAttr>;                   // A9
inline constexpr AttrConstraint kMemScope = kAttrOf<MemScopeAttr>;                   // A10
inline constexpr AttrConstraint kAddrSpace = kAttrOf<AddrSpaceAttr>;                 // A11
inline constexpr AttrConstraint kTruncfSrcElemType = kAttrOf<TruncfSrcElemTypeAttr>; // A12
inline constexpr AttrConstraint kTruncfDstElemType = kAttrOf<TruncfDstElemTypeAttr>; // A13

} // namespace omta::tazu
