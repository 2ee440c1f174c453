// The attribute constraints on the dialect's own attribute classes (A3..A6,
// A8..A13): each accepts exactly its class and is named by the class's
// description text (empty for the matrix and element-type classes).
#pragma once

#include "tazu/Constraints.h"
#include "tazu/TazuAttrs.h"

namespace omta::tazu {

template <typename AttrT> inline constexpr AttrConstraint kAttrOf = attrOfClass<AttrT>(AttrT::description);

inline constexpr const AttrConstraint &kLoadCacheControl = kAttrOf<LoadCacheControlAttr>;     // A3
inline constexpr const AttrConstraint &kStoreCacheControl = kAttrOf<StoreCacheControlAttr>;   // A4
inline constexpr const AttrConstraint &kExtfSrcElemType = kAttrOf<ExtfSrcElemTypeAttr>;       // A5
inline constexpr const AttrConstraint &kExtfDstElemType = kAttrOf<ExtfDstElemTypeAttr>;       // A6
inline constexpr const AttrConstraint &kMMAShape = kAttrOf<MMAShapeAttr>;                     // A8
inline constexpr const AttrConstraint &kMMATypes = kAttrOf<MMATypesAttr>;                     // A9
inline constexpr const AttrConstraint &kMemScope = kAttrOf<MemScopeAttr>;                     // A10
inline constexpr const AttrConstraint &kAddrSpace = kAttrOf<AddrSpaceAttr>;                   // A11
inline constexpr const AttrConstraint &kTruncfSrcElemType = kAttrOf<TruncfSrcElemTypeAttr>;   // A12
inline constexpr const AttrConstraint &kTruncfDstElemType = kAttrOf<TruncfDstElemTypeAttr>;   // A13

} // namespace omta::tazu
