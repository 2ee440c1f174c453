// SPDX-License-Identifier: Apache-2.0
// The integer-attribute views of the element-type enumerations.
#include "tazu/TazuEnums.h"

#include "omta/IR/Diagnostics.h"

namespace omta::tazu {

// Ends the program, so a caller need not handle a return. `maker` names the function that was
// given the bad number.
void detail::reportNotACase(vorn::StringRef maker, uint32_t value) {
  report_fatal_error(maker.str() + ": " + std::to_string(value) + " is no case of the enumeration");
}

// Takes text rather than a number so that a caller can name a field: MMATypesAttr passes "d = 77".
std::string detail::describeNotACase(const std::string &value) {
  return "its value " + value + " is no case of its enumeration";
}

// The result wraps the storage of an ordinary i32 IntegerAttr and has none of its own. The check
// comes first because classof would not recognize an attribute holding any other number.
template <typename ConcreteT, typename E> ConcreteT IntegerEnumAttr<ConcreteT, E>::get(OMTAContext *context, E value) {
  requireEnumCase(value, "IntegerEnumAttr::get");
  IntegerAttr attr = IntegerAttr::get(IntegerType::get(context, 32), vorn::APInt(32, static_cast<uint32_t>(value)));
  return ConcreteT(attr.getImpl());
}

// Membership depends on type and value alone, so one i32 attribute can belong to several of these
// classes at once.
template <typename ConcreteT, typename E> bool IntegerEnumAttr<ConcreteT, E>::classof(Attribute attr) {
  auto intAttr = vorn::dyn_cast<IntegerAttr>(attr);
  // The type test comes first: only an i32 value is compared as a case.
  return intAttr && intAttr.getType().isSignlessInteger(32) &&
         symbolizeEnum<E>(static_cast<uint32_t>(intAttr.getUInt())).has_value();
}

template class IntegerEnumAttr<ElemTypeAttr, ElemType>;
template class IntegerEnumAttr<TruncfSrcElemTypesAttr, TruncfSrcElemTypes>;
template class IntegerEnumAttr<TruncfDstElemTypesAttr, TruncfDstElemTypes>;
template class IntegerEnumAttr<ExtfSrcElemTypesAttr, ExtfSrcElemTypes>;
template class IntegerEnumAttr<ExtfDstElemTypesAttr, ExtfDstElemTypes>;

} // namespace omta::tazu
