// SPDX-License-Identifier: Apache-2.0
// The matrix shape and element-type attributes. Both bodies are structs of
// named entries in any order; they print in parameter order.
#include <array>

#include "AttrParsing.h"
#include "tazu/TazuAttrs.h"

namespace omta::tazu {

using detail::emitParameterError;
using detail::emitUnknownParameter;
using detail::parseStructParameterName;

// Reads the `name =` of the next entry of a struct whose parameters are
// named by single letters, and returns the parameter's index in `letters`;
// a name that is no parameter or is given twice is reported.
template <typename T, size_t N>
static std::optional<size_t> parseParameterName(AsmParser &parser, vorn::StringRef letters,
                                                const std::array<std::optional<T>, N> &values, vorn::StringRef &name) {
  // On success the parser stands right after the `=`, and `name` stays set for the caller's own
  // error messages.
  if (parseStructParameterName(parser, name) || parser.parseEqual()) return std::nullopt;
  // The length test keeps a longer name from being accepted by its first letter: "mm" would
  // otherwise be read as `m`. With the letters "mnk", the name `k` gives index 2.
  size_t index = name.size() == 1 ? letters.find(name[0]) : vorn::StringRef::npos;
  // npos must be ruled out before `values` is indexed. A filled slot means the name was given
  // before.
  if (index == vorn::StringRef::npos || values[index]) {
    (void)emitUnknownParameter(parser, name);
    return std::nullopt;
  }
  return index;
}

//===----------------------------------------------------------------------===//
// MMAShapeAttr
//===----------------------------------------------------------------------===//

detail::MMAShapeAttrStorage *detail::MMAShapeAttrStorage::construct(StorageAllocator &allocator, const KeyTy &key) {
  // The key is a tuple in the order m, n, k, and the tie must list the fields in that same order.
  auto *storage = new (allocator.allocate<MMAShapeAttrStorage>()) MMAShapeAttrStorage();
  std::tie(storage->m, storage->n, storage->k) = key;
  return storage;
}

// No range is checked here, so zero and negative sizes are accepted; limits are left to the
// operations.
MMAShapeAttr MMAShapeAttr::get(OMTAContext *context, int m, int n, int k) { return getUniqued(context, m, n, k); }

Attribute MMAShapeAttr::parse(AsmParser &parser, Type) {
  static constexpr vorn::StringRef letters = "mnk";
  if (parser.parseLess()) return {};
  std::array<std::optional<int32_t>, 3> values;
  // Three entries are read, and parseParameterName refuses unknown and repeated names, so after
  // the loop each of the three slots is filled and can be dereferenced below. `<k = 16, m = 8, n =
  // 16>` fills slots 2, 0 and 1 and yields the shape 8, 16, 16.
  for (int entry = 0; entry < 3; ++entry) {
    vorn::StringRef name;
    std::optional<size_t> index = parseParameterName(parser, letters, values, name);
    if (!index) return {};
    int32_t value = 0;
    if (parser.parseInteger(value)) {
      emitParameterError(parser, defName, name, "int");
      return {};
    }
    values[*index] = value;
    // A comma is required after the first and second entries only; one after the third makes
    // parseGreater fail.
    if (entry < 2 && parser.parseComma()) return {};
  }
  if (parser.parseGreater()) return {};
  return get(parser.getContext(), *values[0], *values[1], *values[2]);
}

void MMAShapeAttr::print(AsmPrinter &printer) const {
  printer << "<m = " << getM() << ", n = " << getN() << ", k = " << getK() << ">";
}

//===----------------------------------------------------------------------===//
// MMATypesAttr
//===----------------------------------------------------------------------===//

// "d = 77" for the first field that is no case of ElemType; empty when all
// are.
static std::string findNotACase(const detail::MMATypesAttrStorage &storage) {
  // The fields are stored as plain numbers, so each is cast back to ElemType for the test.
  const std::pair<const char *, uint32_t> fields[] = {{"d", storage.d}, {"a", storage.a}, {"b", storage.b}};
  for (auto [name, value] : fields)
    if (!isEnumCase(ElemType(value))) return std::string(name) + " = " + std::to_string(value);
  // 0 is an absent c.
  if (storage.c != 0 && !isEnumCase(ElemType(storage.c))) return "c = " + std::to_string(storage.c);
  return std::string();
}

// The fields have to be filled before findNotACase reads them. A bad number does not stop
// construction; it only marks the storage unwritable.
detail::MMATypesAttrStorage *detail::MMATypesAttrStorage::construct(StorageAllocator &allocator, const KeyTy &key) {
  auto *storage = new (allocator.allocate<MMATypesAttrStorage>()) MMATypesAttrStorage();
  std::tie(storage->d, storage->a, storage->b, storage->c) = key;
  storage->unwritable = !findNotACase(*storage).empty();
  return storage;
}

// Meant for an attribute marked unwritable: when all fields are cases, findNotACase returns
// nothing to name.
std::string MMATypesAttr::getUnwritableReasonImpl(Attribute attr) {
  return detail::describeNotACase(findNotACase(*vorn::cast<MMATypesAttr>(attr).getImpl()));
}

// An absent accumulator is passed as ElemType(0). The numbers are not checked here; construct does
// that.
MMATypesAttr MMATypesAttr::get(OMTAContext *context, ElemType d, ElemType a, ElemType b, ElemType c) {
  return getUniqued(context, static_cast<uint32_t>(d), static_cast<uint32_t>(a), static_cast<uint32_t>(b),
                    static_cast<uint32_t>(c));
}

Attribute MMATypesAttr::parse(AsmParser &parser, Type) {
  // Parameter order; d, a and b are required, c is optional.
  static constexpr vorn::StringRef letters = "dabc";
  if (parser.parseLess()) return {};
  std::array<std::optional<ElemType>, 4> values;
  // The number of entries varies, so the commas drive the loop. It cannot accept more than four,
  // since a fifth name would be a repeat or unknown.
  do {
    vorn::StringRef name;
    std::optional<size_t> index = parseParameterName(parser, letters, values, name);
    if (!index) return {};
    values[*index] = detail::parseElemTypeField<ElemType>(parser, "Tazu element type");
    if (!values[*index]) {
      emitParameterError(parser, defName, name, "tazu::ElemType");
      return {};
    }
  } while (succeeded(parser.parseOptionalComma()));

  // Stops before index 3, the optional `c`. The first gap in parameter order is reported: `<a =
  // f16>` is told that `d` is missing.
  for (size_t index = 0; index < 3; ++index)
    if (!values[index]) {
      parser.emitError(parser.getCurrentLocation())
          << "struct is missing required parameter: " << letters.substr(index, 1);
      return {};
    }
  if (parser.parseGreater()) return {};
  // A missing `c` becomes 0, the value findNotACase lets through as absent.
  return get(parser.getContext(), *values[0], *values[1], *values[2], values[3].value_or(ElemType(0)));
}

// An absent `c` is left out altogether, so the printed text parses back to the same attribute.
void MMATypesAttr::print(AsmPrinter &printer) const {
  printer << "<d = " << stringifyElemType(getD()) << ", a = " << stringifyElemType(getA())
          << ", b = " << stringifyElemType(getB());
  if (hasC()) printer << ", c = " << stringifyElemType(getC());
  printer << ">";
}

} // namespace omta::tazu
