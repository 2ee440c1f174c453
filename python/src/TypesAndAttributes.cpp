// SPDX-License-Identifier: Apache-2.0
// Types and attributes: parsing them, the builtin and VORN type classes with
// their getters, and the text of any of them.
#include <pybind11/stl.h>

#include "Handles.h"
#include "omta/Dialect/VORN/VORNDialect.h"
#include "omta/Parser/Parser.h"
#include "vorn/raw_ostream.h"

namespace tazu_python {

namespace {

// Registers with pybind11 the Python classes for types and attributes, and the functions that
// parse both from text. A handle pairs the IR object with the context reference it came from. The
// static get functions check their arguments first, then open a CallScope on the context and build
// the type in it. A type that comes out of parsing or out of another type passes through wrapType,
// which picks the Python class, while a get function names its class directly. The subclasses hold
// no data of their own, so their properties cast the stored type again on each read.
template <typename T> std::string textOf(T value) {
  std::string text;
  vorn::raw_string_ostream os(text);
  value.print(os);
  os.flush();
  return text;
}

// One Python class per kind of type, so that isinstance() answers; every
// handle is a PyType underneath.
struct PyIntegerType : PyType {};
struct PyFloatType : PyType {};
struct PyIndexType : PyType {};
struct PyVectorType : PyType {};
struct PyFunctionType : PyType {};
struct PyPointerType : PyType {};

} // namespace

py::object wrapType(const ContextRef &context, Type type) {
  // The outer braces build the subclass and the inner ones its PyType base. Nothing ties the class
  // to the kind of type it holds, so the isa test has to match the class: the property getters
  // cast without testing again. A new subclass needs a line here too, or parse_type and
  // element_type would hand it out as a plain Type.
  if (type.isa<IntegerType>()) return py::cast(PyIntegerType{{context, type}});
  if (type.isa<FloatType>()) return py::cast(PyFloatType{{context, type}});
  if (type.isa<IndexType>()) return py::cast(PyIndexType{{context, type}});
  if (type.isa<VectorType>()) return py::cast(PyVectorType{{context, type}});
  if (type.isa<FunctionType>()) return py::cast(PyFunctionType{{context, type}});
  if (type.isa<VORN::VORNPointerType>()) return py::cast(PyPointerType{{context, type}});
  return py::cast(PyType{context, type});
}

// Fills in the module object. Type has to be registered before the classes derived from it,
// because pybind11 looks the base up while it registers a subclass and raises an error when it
// does not know it.
void bindTypesAndAttributes(py::module_ &m) {
  // The hash is taken from the opaque pointer, so it agrees with == as long as equal types share
  // that pointer. The subclasses inherit these four methods.
  py::class_<PyType>(m, "Type", "A type; str() gives its text.")
      .def("__str__", [](const PyType &self) { return textOf(self.type); })
      .def("__repr__", [](const PyType &self) { return "<tazu.Type " + textOf(self.type) + ">"; })
      .def("__eq__", [](const PyType &self, const PyType &other) { return self.type == other.type; })
      .def("__hash__", [](const PyType &self) { return std::hash<const void *>()(self.type.getAsOpaquePointer()); });

  py::class_<PyIntegerType, PyType>(m, "IntegerType", "An integer type: i1 to iN, signed sN and unsigned uN.")
      .def_static(
          "get",
          [](const ContextRef &context, unsigned width, const std::string &signedness) {
            // Width 0 and widths above kMaxWidth raise ValueError before the context is touched;
            // kMaxWidth itself is accepted.
            if (width == 0 || width > IntegerType::kMaxWidth)
              throw py::value_error("an integer type is 1 to " + std::to_string(IntegerType::kMaxWidth) +
                                    " bits wide, not " + std::to_string(width));
            // The preset value is also the answer for "signless", which no branch assigns: its
            // test is there just to keep it out of the error for unknown words.
            IntegerType::SignednessSemantics semantics = IntegerType::Signless;
            if (signedness == "signed") semantics = IntegerType::Signed;
            else if (signedness == "unsigned") semantics = IntegerType::Unsigned;
            else if (signedness != "signless")
              throw py::value_error("signedness is 'signless', 'signed' or 'unsigned', not '" + signedness + "'");
            CallScope scope(*context);
            return PyIntegerType{{context, IntegerType::get(context->get(), width, semantics)}};
          },
          py::arg("ctx"), py::arg("width"), py::arg("signedness") = "signless")
      .def_property_readonly("width",
                             [](const PyIntegerType &self) { return self.type.cast<IntegerType>().getWidth(); });

  py::class_<PyFloatType, PyType>(m, "FloatType", "A float type: f16, bf16, tf32, f32 or f64.")
      .def_static(
          "get",
          [](const ContextRef &context, const std::string &keyword) {
            // Tested first, so that FloatType::get is reached only with a keyword that isKeyword
            // accepts.
            if (!FloatType::isKeyword(keyword)) throw py::value_error("'" + keyword + "' names no float type");
            CallScope scope(*context);
            return PyFloatType{{context, FloatType::get(context->get(), keyword)}};
          },
          py::arg("ctx"), py::arg("keyword"))
      .def_property_readonly("width", [](const PyFloatType &self) { return self.type.cast<FloatType>().getWidth(); });

  py::class_<PyIndexType, PyType>(m, "IndexType", "The index type.")
      .def_static(
          "get",
          [](const ContextRef &context) {
            CallScope scope(*context);
            return PyIndexType{{context, IndexType::get(context->get())}};
          },
          py::arg("ctx"));

  py::class_<PyVectorType, PyType>(m, "VectorType", "A vector type of fixed dimensions.")
      .def_static(
          "get",
          [](const std::vector<int64_t> &shape, const PyType &element) {
            // An empty shape has to be refused here, since the loop below would pass over it with
            // a count of 1.
            if (shape.empty()) throw py::value_error("a vector type has at least one dimension");
            int64_t elements = 1;
            for (int64_t dim : shape) {
              if (dim <= 0) throw py::value_error("a vector dimension is positive, not " + std::to_string(dim));
              // Dividing the limit avoids multiplying first, which could overflow. With the limit
              // of 2^48 that the message gives, shape [2^24, 2^25] passes its first dimension with
              // elements = 2^24; for the second, 2^48 / 2^25 is 2^23, which is less than 2^24, so
              // it throws. The sign test above has to come first, as it also rules out a division
              // by zero.
              if (elements > VectorType::kMaxElements / dim)
                throw py::value_error("a vector type has at most 2^48 elements");
              elements *= dim;
            }
            if (!element.type.isIntOrIndexOrFloat() && !element.type.isa<VORN::VORNPointerType>())
              throw py::value_error("a vector's elements are integers, indices, floats or pointers");
            // There is no ctx argument: the context is taken from the element's handle, so the
            // vector is made where its element type lives.
            CallScope scope(*element.context);
            return PyVectorType{{element.context, VectorType::get(shape, element.type)}};
          },
          py::arg("shape"), py::arg("element_type"))
      .def_property_readonly("shape",
                             [](const PyVectorType &self) {
                               // The shape is a view, so its numbers are copied into a vector that
                               // pybind11 turns into a Python list. Changing that list does not
                               // change the type.
                               vorn::ArrayRef<int64_t> shape = self.type.cast<VectorType>().getShape();
                               return std::vector<int64_t>(shape.begin(), shape.end());
                             })
      .def_property_readonly("element_type", [](const PyVectorType &self) {
        // Goes through wrapType so that Python sees the element's own class, for example
        // IntegerType for a vector of i32, with the same context reference as the vector.
        return wrapType(self.context, self.type.cast<VectorType>().getElementType());
      });

  py::class_<PyFunctionType, PyType>(m, "FunctionType", "A function type: inputs and results.")
      .def_property_readonly("inputs",
                             [](const PyFunctionType &self) {
                               // A new list is built on each read, with its entries in the order
                               // of the inputs.
                               py::list list;
                               for (Type type : self.type.cast<FunctionType>().getInputs())
                                 list.append(wrapType(self.context, type));
                               return list;
                             })
      .def_property_readonly("results", [](const PyFunctionType &self) {
        py::list list;
        for (Type type : self.type.cast<FunctionType>().getResults()) list.append(wrapType(self.context, type));
        return list;
      });

  py::class_<PyPointerType, PyType>(m, "PointerType", "The VORN pointer type, !vorn.ptr<N>.")
      .def_static(
          "get",
          [](const ContextRef &context, unsigned addressSpace) {
            CallScope scope(*context);
            return PyPointerType{{context, VORN::VORNPointerType::get(context->get(), addressSpace)}};
          },
          py::arg("ctx"), py::arg("address_space") = 0)
      .def_property_readonly("address_space", [](const PyPointerType &self) {
        return self.type.cast<VORN::VORNPointerType>().getAddressSpace();
      });

  py::class_<PyAttribute>(m, "Attribute", "An attribute; str() gives its text.")
      .def("__str__", [](const PyAttribute &self) { return textOf(self.attr); })
      .def("__repr__", [](const PyAttribute &self) { return "<tazu.Attribute " + textOf(self.attr) + ">"; })
      .def("__eq__", [](const PyAttribute &self, const PyAttribute &other) { return self.attr == other.attr; })
      .def("__hash__",
           [](const PyAttribute &self) { return std::hash<const void *>()(self.attr.getAsOpaquePointer()); });

  m.def(
      "parse_type",
      [](const ContextRef &context, const std::string &text) {
        CallScope scope(*context);
        Type type = parseType(text, context->get());
        // A null type means the parse failed. It is turned into a failure for check() before
        // wrapType gets to test the type's kind.
        scope.check(type ? success() : failure(), "the text is not a type");
        return wrapType(context, type);
      },
      py::arg("ctx"), py::arg("text"));
  m.def(
      "parse_attribute",
      [](const ContextRef &context, const std::string &text) {
        CallScope scope(*context);
        Attribute attr = parseAttribute(text, context->get());
        scope.check(attr ? success() : failure(), "the text is not an attribute");
        return wrapAttribute(context, attr);
      },
      py::arg("ctx"), py::arg("text"));
}

} // namespace tazu_python
