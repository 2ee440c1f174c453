// SPDX-License-Identifier: Apache-2.0
// The one message form of each kind of constraint, and the predicates of the
// constraints every dialect shares.
#include "omta/IR/OpConstraints.h"

#include <algorithm>

#include "omta/IR/BuiltinAttributes.h"
#include "omta/IR/BuiltinTypes.h"

namespace omta {

LogicalResult TypeConstraint::verify(Operation *op, Type type, vorn::StringRef role, unsigned index) const {
  if (accepts(type)) return success();
  return op->emitOpError(role) << " #" << index << " must be " << description << ", but got " << type;
}

LogicalResult AttrConstraint::verify(Attribute attr, vorn::StringRef name, EmitErrorFn emitError) const {
  if (!attr || accepts(attr)) return success();
  // A caller without a callback still gets the failure, just no text.
  if (!emitError) return failure();
  return emitError() << "attribute '" << name << "' failed to satisfy constraint: " << description;
}

IntegerListAttr IntegerListAttr::get(OMTAContext *context, vorn::ArrayRef<int64_t> values) {
  Type i64 = IntegerType::get(context, 64);
  vorn::SmallVector<Attribute, 8> elements;
  for (int64_t value : values) elements.push_back(IntegerAttr::get(i64, value));
  return vorn::cast<IntegerListAttr>(Attribute(ArrayAttr::get(context, elements)));
}

std::vector<int64_t> IntegerListAttr::getValues() const {
  std::vector<int64_t> values;
  values.reserve(size());
  for (Attribute element : *this) values.push_back(vorn::cast<IntegerAttr>(element).getInt());
  return values;
}

bool IntegerListAttr::classof(Attribute attr) { return detail::isIntegerList(attr); }

namespace detail {
namespace {
bool isSignlessIntegerAttrOfWidth(Attribute attr, unsigned width) {
  auto integer = vorn::dyn_cast<IntegerAttr>(attr);
  return integer && integer.getType().isSignlessInteger(width);
}
} // namespace

bool isSignlessI32Attr(Attribute attr) { return isSignlessIntegerAttrOfWidth(attr, 32); }
bool isSignlessI1Attr(Attribute attr) { return isSignlessIntegerAttrOfWidth(attr, 1); }
bool isIntegerList(Attribute attr) {
  auto array = vorn::dyn_cast<ArrayAttr>(attr);
  return array && std::all_of(array.begin(), array.end(),
                              [](Attribute element) { return isSignlessIntegerAttrOfWidth(element, 64); });
}
} // namespace detail

} // namespace omta
