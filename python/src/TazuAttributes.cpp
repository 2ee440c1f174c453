// SPDX-License-Identifier: Apache-2.0
// The dialect's attributes and enumerations, and the builtin attributes a
// Python program reads values from. Each Tazu attribute class becomes a
// Python class named as its definition (Tazu_LoadCacheControlAttr:
// LoadCacheControlAttr); the enumerations it holds become `enum.IntEnum`
// classes of `tazu.enums`, generated from the same case tables.
#include <pybind11/stl.h>

#include "Handles.h"
#include "tazu/TazuAttributeList.h"
#include "vorn/raw_ostream.h"

namespace tazu_python {

namespace {

using namespace omta::tazu;

// One Python class per attribute class; every handle is a PyAttribute.
template <typename AttrT> struct PyAttr : PyAttribute {};
// These four add no data to PyAttribute. They are separate C++ types because pybind11 ties one
// Python class to one C++ type, so the static type given to py::cast decides which Python class a
// program sees. Being aggregates, they are built with double braces, the inner pair filling the
// PyAttribute base.
struct PyIntegerAttr : PyAttribute {};
struct PyStringAttr : PyAttribute {};
struct PyArrayAttr : PyAttribute {};
struct PyDictionaryAttr : PyAttribute {};

template <typename AttrT> std::string pythonName() {
  vorn::StringRef def = AttrT::defName;
  // The prefix is five characters long, hence drop_front(5). A definition without it keeps its
  // whole name.
  return def.starts_with("Tazu_") ? def.drop_front(5).str() : def.str();
}

// The enumeration an attribute class holds, named as the C++ enumeration.
template <typename AttrT> std::string enumerationName() {
  vorn::StringRef type = AttrT::valueTypeName;
  // The last colon ends the namespace qualifier: in "tazu::ElemType" it is at index 5, so dropping
  // 6 characters leaves "ElemType". An unqualified name has no colon and is returned whole.
  size_t colon = type.rfind(':');
  return colon == vorn::StringRef::npos ? type.str() : type.drop_front(colon + 1).str();
}

// The Python case of an enumeration value (its IntEnum member).
py::object pythonCase(const std::string &enumeration, uint32_t value) {
  // Imported when a value is read, not when this module loads, so tazu.enums can itself be built
  // from this module's _enumerations. Later calls get the module from Python's sys.modules.
  // Calling the IntEnum class with the number returns its existing member, and raises ValueError
  // for a number that is no case.
  return py::module_::import("tazu.enums").attr(enumeration.c_str())(value);
}

// A case of E from a Python int (an IntEnum member is one).
template <typename E> E caseOf(const py::handle &value, const std::string &enumeration) {
  // In Python bool is a subclass of int, so it is refused explicitly; otherwise True would be read
  // as case 1. The class of the int is not compared with the enumeration: a plain int is accepted
  // as long as its number is a case.
  if (!py::isinstance<py::int_>(value) || py::isinstance<py::bool_>(value))
    throw py::type_error("expected a tazu.enums." + enumeration + ", not " +
                         py::str(py::type::handle_of(value).attr("__name__")).cast<std::string>());
  long long number = value.cast<long long>();
  // The range is tested before narrowing to 32 bits. Without that, 4294967296 would wrap to 0 and
  // -1 to 4294967295, and either could pass for a case nobody asked for.
  std::optional<E> c = number < 0 || number > UINT32_MAX ? std::nullopt : symbolizeEnum<E>(uint32_t(number));
  if (!c) throw py::value_error(std::to_string(number) + " is no case of " + enumeration);
  return *c;
}

// The enumerations of the attribute classes, each once, with ElemType (which
// the matrix element types hold), in first-use order: name, then its cases
// as (member name, keyword, value). A member is named as its C++ enumerator,
// which is its keyword in capitals.
template <typename E> py::tuple enumerationEntry(const std::string &name) {
  py::list cases;
  for (const EnumCase<E> &c : EnumTable<E>::cases) {
    std::string member = c.keyword.str();
    // toupper is undefined for negative values other than EOF, so the char goes through unsigned
    // char first.
    for (char &ch : member) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    cases.append(py::make_tuple(member, c.keyword.str(), static_cast<uint32_t>(c.value)));
  }
  return py::make_tuple(name, cases);
}

// Builds the list behind _enumerations. The unnamed parameter only lets the compiler deduce Attrs;
// the lambda then runs once per class, and the kind of class is decided at compile time.
template <typename... Attrs> py::list enumerations(AttributeList<Attrs...>) {
  py::list list;
  std::vector<std::string> seen;
  auto add = [&]<typename AttrT>() {
    if constexpr (requires { typename AttrT::ValueType; }) {
      std::string name = enumerationName<AttrT>();
      // Several attribute classes may hold the same enumeration, and the first one adds it. The
      // return leaves the lambda only, so the walk goes on with the next class.
      if (std::find(seen.begin(), seen.end(), name) != seen.end()) return;
      seen.push_back(name);
      list.append(enumerationEntry<typename AttrT::ValueType>(name));
    } else if constexpr (std::is_same_v<AttrT, MMATypesAttr>) {
      // MMATypesAttr has no ValueType to name its enumeration, so ElemType is entered by hand.
      seen.push_back("ElemType");
      list.append(enumerationEntry<ElemType>("ElemType"));
    }
  };
  (add.template operator()<Attrs>(), ...);
  // The list keeps the order of the attribute classes, because a fold over the comma operator runs
  // from left to right.
  return list;
}

// Naming PyAttribute as the base lets these objects go wherever a PyAttribute is taken, as in
// propertyAttribute. pybind11 requires a base to be registered before its subclasses, so
// PyAttribute must be bound before bindTazuAttributes runs.
template <typename AttrT> using PyClass = py::class_<PyAttr<AttrT>, PyAttribute>;

// What each kind of attribute class adds to its Python class.
template <typename AttrT> void addAccessors(PyClass<AttrT> &cls) {
  if constexpr (requires(AttrT a) { a.getValue(); }) {
    using E = typename AttrT::ValueType;
    cls.def_static(
           "get",
           [](const ContextRef &context, const py::object &value) {
             // Converted before the scope opens, so a wrong value raises TypeError or ValueError
             // before any attribute is asked for.
             E c = caseOf<E>(value, enumerationName<AttrT>());
             CallScope scope(*context);
             return PyAttr<AttrT>{{context, AttrT::get(context->get(), c)}};
           },
           py::arg("ctx"), py::arg("value"))
        .def_property_readonly("value", [](const PyAttr<AttrT> &self) {
          return pythonCase(enumerationName<AttrT>(), uint32_t(self.attr.template cast<AttrT>().getValue()));
        });
  } else if constexpr (requires(AttrT a) { a.getEtype(); }) {
    using E = typename AttrT::ValueType;
    cls.def_static(
           "get",
           [](const ContextRef &context, const py::object &etype) {
             E c = caseOf<E>(etype, enumerationName<AttrT>());
             CallScope scope(*context);
             return PyAttr<AttrT>{{context, AttrT::get(context->get(), c)}};
           },
           py::arg("ctx"), py::arg("etype"))
        .def_property_readonly("etype", [](const PyAttr<AttrT> &self) {
          return pythonCase(enumerationName<AttrT>(), uint32_t(self.attr.template cast<AttrT>().getEtype()));
        });
  } else if constexpr (std::is_same_v<AttrT, MMAShapeAttr>) {
    cls.def_static(
           "get",
           [](const ContextRef &context, int m, int n, int k) {
             CallScope scope(*context);
             return PyAttr<AttrT>{{context, MMAShapeAttr::get(context->get(), m, n, k)}};
           },
           py::arg("ctx"), py::arg("m"), py::arg("n"), py::arg("k"))
        .def_property_readonly("m",
                               [](const PyAttr<AttrT> &self) { return self.attr.template cast<MMAShapeAttr>().getM(); })
        .def_property_readonly("n",
                               [](const PyAttr<AttrT> &self) { return self.attr.template cast<MMAShapeAttr>().getN(); })
        .def_property_readonly(
            "k", [](const PyAttr<AttrT> &self) { return self.attr.template cast<MMAShapeAttr>().getK(); });
  } else if constexpr (std::is_same_v<AttrT, MMATypesAttr>) {
    // c is optional: None says "no accumulator".
    cls.def_static(
           "get",
           [](const ContextRef &context, const py::object &d, const py::object &a, const py::object &b,
              const py::object &c) {
             // None becomes ElemType(0), which stands for the missing accumulator. Only c may be
             // left out: None for d, a or b reaches caseOf and raises TypeError.
             ElemType cType = c.is_none() ? ElemType(0) : caseOf<ElemType>(c, "ElemType");
             ElemType dType = caseOf<ElemType>(d, "ElemType"), aType = caseOf<ElemType>(a, "ElemType"),
                      bType = caseOf<ElemType>(b, "ElemType");
             CallScope scope(*context);
             return PyAttr<AttrT>{{context, MMATypesAttr::get(context->get(), dType, aType, bType, cType)}};
           },
           py::arg("ctx"), py::arg("d"), py::arg("a"), py::arg("b"), py::arg("c") = py::none())
        .def_property_readonly("d",
                               [](const PyAttr<AttrT> &self) {
                                 return pythonCase("ElemType",
                                                   uint32_t(self.attr.template cast<MMATypesAttr>().getD()));
                               })
        .def_property_readonly("a",
                               [](const PyAttr<AttrT> &self) {
                                 return pythonCase("ElemType",
                                                   uint32_t(self.attr.template cast<MMATypesAttr>().getA()));
                               })
        .def_property_readonly("b",
                               [](const PyAttr<AttrT> &self) {
                                 return pythonCase("ElemType",
                                                   uint32_t(self.attr.template cast<MMATypesAttr>().getB()));
                               })
        .def_property_readonly("c", [](const PyAttr<AttrT> &self) -> py::object {
          auto types = self.attr.template cast<MMATypesAttr>();
          // hasC is asked first, so the marker for a missing accumulator comes back as None and is
          // never looked up as a case in tazu.enums.
          if (!types.hasC()) return py::none();
          return pythonCase("ElemType", uint32_t(types.getC()));
        });
  } else {
    // The last branch is for TazuTargetAttr alone. A class added to the attribute list that fits
    // no branch above stops the build here until it is given one.
    static_assert(std::is_same_v<AttrT, TazuTargetAttr>, "an attribute class the Python bindings do not know");
    // Everything after ctx is keyword-only. The defaults for O, triple and chip are taken from
    // TazuTargetAttr's own constants and turned into Python objects once, when the class is bound.
    cls.def_static(
           "get",
           [](const ContextRef &context, int O, const std::string &triple, const std::string &chip,
              const std::optional<PyAttribute> &flags, const std::optional<std::vector<std::string>> &linkFiles) {
             CallScope scope(*context);
             // Stays null when flags is None, and the flags property turns null back into None.
             DictionaryAttr flagsAttr;
             if (flags) {
               // Any PyAttribute gets past the argument conversion, so the kind is tested here;
               // dyn_cast gives null for anything but a dictionary.
               flagsAttr = flags->attr.dyn_cast<DictionaryAttr>();
               if (!flagsAttr) throw py::type_error("flags is a dictionary attribute");
             }
             ArrayAttr files;
             // None leaves files null, while an empty list makes an empty array attribute. The
             // link_files property returns an empty list for both.
             if (linkFiles) {
               std::vector<Attribute> names;
               for (const std::string &file : *linkFiles) names.push_back(StringAttr::get(context->get(), file));
               files = ArrayAttr::get(context->get(), names);
             }
             return PyAttr<AttrT>{{context, TazuTargetAttr::get(context->get(), O, triple, chip, flagsAttr, files)}};
           },
           py::arg("ctx"), py::kw_only(), py::arg("O") = TazuTargetAttr::kDefaultO,
           py::arg("triple") = TazuTargetAttr::kDefaultTriple.str(),
           py::arg("chip") = TazuTargetAttr::kDefaultChip.str(), py::arg("flags") = py::none(),
           py::arg("link_files") = py::none())
        .def_property_readonly(
            "O", [](const PyAttr<AttrT> &self) { return self.attr.template cast<TazuTargetAttr>().getO(); })
        .def_property_readonly(
            "triple",
            [](const PyAttr<AttrT> &self) { return self.attr.template cast<TazuTargetAttr>().getTriple().str(); })
        .def_property_readonly(
            "chip", [](const PyAttr<AttrT> &self) { return self.attr.template cast<TazuTargetAttr>().getChip().str(); })
        .def_property_readonly("flags",
                               [](const PyAttr<AttrT> &self) -> py::object {
                                 DictionaryAttr flags = self.attr.template cast<TazuTargetAttr>().getFlags();
                                 if (!flags) return py::none();
                                 // Wrapped as its specific class, so that Python can look flags up
                                 // by name.
                                 return wrapAttribute(self.context, flags);
                               })
        .def_property_readonly("link_files",
                               [](const PyAttr<AttrT> &self) {
                                 std::vector<std::string> files;
                                 // A null list gives an empty result, and elements that are not
                                 // strings are passed over.
                                 if (ArrayAttr list = self.attr.template cast<TazuTargetAttr>().getLinkFiles())
                                   for (Attribute file : list.getValue())
                                     if (auto name = file.dyn_cast<StringAttr>())
                                       files.push_back(name.getValue().str());
                                 return files;
                               })
        .def("verify", [](const PyAttr<AttrT> &self) {
          CallScope scope(*self.context);
          OMTAContext *context = self.context->get();
          // An attribute has no source location, so errors about it are reported at UnknownLoc.
          // The lambda copies the raw context pointer and is used only within this call, while
          // self keeps its reference to the context.
          auto emit = [context]() { return emitError(UnknownLoc::get(context)); };
          LogicalResult result = self.attr.template cast<TazuTargetAttr>().verifyInvariants(emit);
          scope.check(result, "the target attribute does not verify");
        });
  }
}

template <typename AttrT> void bindAttributeClass(py::module_ &m) {
  PyClass<AttrT> cls(m, pythonName<AttrT>().c_str(), AttrT::description.empty() ? nullptr : AttrT::description.data());
  addAccessors<AttrT>(cls);
}

template <typename... Attrs> void bindAttributeClasses(py::module_ &m, AttributeList<Attrs...>) {
  (bindAttributeClass<Attrs>(m), ...);
}

// The most specific Python class of a Tazu attribute, or null.
template <typename... Attrs>
py::object wrapTazuAttribute(const ContextRef &context, Attribute attr, AttributeList<Attrs...>) {
  // A py::object holding nothing tests false, so the first class that matches wins and the later
  // ones are skipped. The zeros only give both arms of the conditional the same type. With no
  // match the result stays null, and wrapAttribute goes on to the builtin kinds.
  py::object result;
  ((!result && attr.isa<Attrs>() ? (result = py::cast(PyAttr<Attrs>{{context, attr}}), 0) : 0), ...);
  return result;
}

// The attribute of an enumeration member: that of the attribute class
// holding its enumeration, or an i32 for ElemType, which has none.
template <typename... Attrs> Attribute enumerationAttribute(OMTAContext *context, const std::string &enumeration,
                                                            uint32_t value, AttributeList<Attrs...>) {
  Attribute result;
  auto tryClass = [&]<typename AttrT>() {
    if constexpr (requires { typename AttrT::ValueType; }) {
      // Once a result is found, the remaining classes do nothing. The name has to match before the
      // number is looked at, since the same number can be a case of many enumerations.
      if (result || enumerationName<AttrT>() != enumeration) return;
      using E = typename AttrT::ValueType;
      if (std::optional<E> c = symbolizeEnum<E>(value)) result = AttrT::get(context, *c);
    }
  };
  (tryClass.template operator()<Attrs>(), ...);
  // A null result is no error: propertyAttribute then treats the value as a plain integer.
  if (!result && enumeration == "ElemType" && symbolizeEnum<ElemType>(value))
    result = IntegerAttr::get(IntegerType::get(context, 32), int64_t(value));
  return result;
}

} // namespace

// Turns a Python value into the attribute of a property. The tests go from narrow to wide, and
// their order matters: a bool and an enumeration member are both ints to Python, so each must be
// caught before the plain int case.
Attribute propertyAttribute(const ContextRef &context, const std::string &name, const py::handle &value) {
  if (py::isinstance<PyAttribute>(value)) {
    const PyAttribute &attr = value.cast<const PyAttribute &>();
    // An attribute belongs to the context that made it, so one from elsewhere is refused rather
    // than mixed into this context's IR.
    if (attr.context != context) throw py::value_error("property '" + name + "' belongs to another context");
    return attr.attr;
  }
  OMTAContext *ctx = context->get();
  // True becomes an i1 holding 1. Were this after the int test, it would become an i32.
  if (py::isinstance<py::bool_>(value)) return IntegerAttr::get(IntegerType::get(ctx, 1), value.cast<bool>() ? 1 : 0);
  if (py::isinstance<py::int_>(value)) {
    // An enumeration member of tazu.enums is an int whose class says which.
    py::handle cls = py::type::handle_of(value);
    // Compares the class itself, so only a subclass of int goes on to the lookup by class name. A
    // subclass whose name is no known enumeration falls through and is stored as a number.
    if (cls.ptr() != reinterpret_cast<PyObject *>(&PyLong_Type)) {
      std::string enumeration = py::str(cls.attr("__name__")).cast<std::string>();
      if (Attribute attr = enumerationAttribute(ctx, enumeration, value.cast<uint32_t>(), TazuAttributeClasses()))
        return attr;
    }
    long long number = value.cast<long long>();
    // The range joins the signed and the unsigned 32-bit ranges, as the property may be read
    // either way: -2147483648 and 4294967295 both pass, while 4294967296 raises ValueError.
    if (number < INT32_MIN || number > UINT32_MAX)
      throw py::value_error("property '" + name + "' is a 32-bit integer, not " + std::to_string(number));
    return IntegerAttr::get(IntegerType::get(ctx, 32), int64_t(number));
  }
  throw py::type_error("property '" + name + "' takes an int, a bool, an enumeration member or an attribute, not " +
                       py::str(py::type::handle_of(value).attr("__name__")).cast<std::string>());
}

// Picks the Python class for an attribute, trying the Tazu classes first and the builtin kinds
// next. Any other kind still gets a plain PyAttribute, so a caller always has an object to hold.
// The context is stored beside the attribute because accessors such as __getitem__ need it to wrap
// what they return.
py::object wrapAttribute(const ContextRef &context, Attribute attr) {
  if (py::object tazuAttr = wrapTazuAttribute(context, attr, TazuAttributeClasses())) return tazuAttr;
  if (attr.isa<IntegerAttr>()) return py::cast(PyIntegerAttr{{context, attr}});
  if (attr.isa<StringAttr>()) return py::cast(PyStringAttr{{context, attr}});
  if (attr.isa<ArrayAttr>()) return py::cast(PyArrayAttr{{context, attr}});
  if (attr.isa<DictionaryAttr>()) return py::cast(PyDictionaryAttr{{context, attr}});
  return py::cast(PyAttribute{context, attr});
}

void bindTazuAttributes(py::module_ &m) {
  // Returns plain tuples, one per enumeration, each with its name and its list of cases.
  m.def("_enumerations", [] { return enumerations(TazuAttributeClasses()); });

  py::class_<PyIntegerAttr, PyAttribute>(m, "IntegerAttr", "An integer of an integer or index type.")
      .def_static(
          "get",
          [](const PyType &type, long long value) {
            // There is no ctx argument: the context comes from the type, so the two cannot
            // disagree.
            if (!type.type.isInteger() && !type.type.isIndex())
              throw py::type_error("an integer attribute has an integer or index type");
            CallScope scope(*type.context);
            return PyIntegerAttr{{type.context, IntegerAttr::get(type.type, int64_t(value))}};
          },
          py::arg("type"), py::arg("value"))
      .def_property_readonly("value", [](const PyIntegerAttr &self) { return self.attr.cast<IntegerAttr>().getInt(); })
      .def_property_readonly("type", [](const PyIntegerAttr &self) {
        return wrapType(self.context, self.attr.cast<IntegerAttr>().getType());
      });
  py::class_<PyStringAttr, PyAttribute>(m, "StringAttr", "A string.")
      .def_static(
          "get",
          [](const ContextRef &context, const std::string &value) {
            CallScope scope(*context);
            return PyStringAttr{{context, StringAttr::get(context->get(), value)}};
          },
          py::arg("ctx"), py::arg("value"))
      .def_property_readonly("value",
                             [](const PyStringAttr &self) { return self.attr.cast<StringAttr>().getValue().str(); });
  py::class_<PyArrayAttr, PyAttribute>(m, "ArrayAttr", "A list of attributes.")
      .def("__len__", [](const PyArrayAttr &self) { return self.attr.cast<ArrayAttr>().getValue().size(); })
      .def("__getitem__", [](const PyArrayAttr &self, size_t i) {
        vorn::ArrayRef<Attribute> elements = self.attr.cast<ArrayAttr>().getValue();
        // Python's fallback iteration calls __getitem__ with 0, 1, 2 and so on until IndexError,
        // so this exception is also what ends a for loop over the array. The index is unsigned, so
        // pybind11 refuses a negative one with TypeError instead of counting from the end.
        if (i >= elements.size()) throw py::index_error("index out of range");
        return wrapAttribute(self.context, elements[i]);
      });
  py::class_<PyDictionaryAttr, PyAttribute>(m, "DictionaryAttr", "Named attributes.")
      .def("__len__", [](const PyDictionaryAttr &self) { return self.attr.cast<DictionaryAttr>().getValue().size(); })
      .def("__contains__", [](const PyDictionaryAttr &self,
                              const std::string &name) { return self.attr.cast<DictionaryAttr>().contains(name); })
      .def("__getitem__", [](const PyDictionaryAttr &self, const std::string &name) {
        Attribute value = self.attr.cast<DictionaryAttr>().get(name);
        // An absent name comes back as a null attribute, which must become KeyError here and not
        // reach wrapAttribute.
        if (!value) throw py::key_error(name);
        return wrapAttribute(self.context, value);
      });

  // Registers the Tazu classes from the same list that wrapTazuAttribute searches, so each class
  // it can cast to is known to pybind11; casting to an unregistered class would throw.
  bindAttributeClasses(m, TazuAttributeClasses());
}

} // namespace tazu_python
