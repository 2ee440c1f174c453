// SPDX-License-Identifier: Apache-2.0
// Building IR: an insertion point (a block and the operation to insert
// before, or its end), and the generic creation of an operation by name that
// the generated functions of tazu.ops and tazu.builtin call.
#include <pybind11/stl.h>

#include "Handles.h"
#include "omta/IR/Builders.h"
#include "omta/IR/BuiltinControlOps.h"
#include "tazu/OpDeclarations.h"

namespace tazu_python {

namespace {

// Where the next operation goes: before `before`, or at the end of `block`.
struct PyBuilder {
  PyBlock block;
  std::optional<PyOperation> before;

  const ModuleRef &getOwner() const { return block.owner; }
  OpBuilder make() const {
    Block *target = block.get();
    OpBuilder builder(getOwner()->getContext()->get());
    if (before) {
      Operation *anchor = before->get();
      if (anchor->getBlock() != target) throw py::value_error("the insertion point's operation left its block");
      builder.setInsertionPoint(anchor);
    } else {
      builder.setInsertionPointToEnd(target);
    }
    return builder;
  }
};

PyBuilder atEnd(const PyBlock &block) { return PyBuilder{block, std::nullopt}; }
PyBuilder before(const PyOperation &op) {
  Block *block = op.get()->getBlock();
  if (!block) throw py::value_error("the operation is in no block");
  return PyBuilder{PyBlock::of(op.owner, block), op};
}
PyBuilder after(const PyOperation &op) {
  Operation *anchor = op.get();
  if (!anchor->getBlock()) throw py::value_error("the operation is in no block");
  PyBuilder builder{PyBlock::of(op.owner, anchor->getBlock()), std::nullopt};
  if (Operation *next = anchor->getNextNode()) builder.before = PyOperation::of(op.owner, next);
  return builder;
}

// `with b.at(...)`: moves the builder, and moves it back on leaving.
struct InsertionScope {
  PyBuilder *builder;
  PyBuilder target, saved;
};

Location locationOr(const std::optional<PyLocation> &loc, OMTAContext *context) {
  return loc ? loc->loc : Location(UnknownLoc::get(context));
}

// The attribute of a Python constant of `type`: an int of an integer or index
// type (in the range of its width, as signed or unsigned), a bool of i1, a
// float of a float type.
Attribute constantAttr(const py::handle &value, Type type) {
  if (py::isinstance<py::bool_>(value)) {
    auto integer = type.dyn_cast<IntegerType>();
    if (!integer || integer.getWidth() != 1) throw py::type_error("a bool constant is of type i1");
    return IntegerAttr::get(type, value.cast<bool>() ? 1 : 0);
  }
  if (py::isinstance<py::int_>(value)) {
    unsigned width = 64;
    if (auto integer = type.dyn_cast<IntegerType>()) width = integer.getWidth();
    else if (!type.isIndex()) throw py::type_error("an int constant is of an integer or index type");
    // In the range of the width as signed or as unsigned; held reduced to
    // the width, two's complement (255 and -1 are one i8).
    int overflow = 0;
    long long number = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
    if (overflow > 0 && width == 64) {
      unsigned long long big = PyLong_AsUnsignedLongLong(value.ptr());
      if (!PyErr_Occurred()) return IntegerAttr::get(type, static_cast<int64_t>(big));
      PyErr_Clear();
    }
    bool fits = overflow == 0 && (width == 64 || (number < 0 ? number >= -(int64_t(1) << (width - 1))
                                                             : uint64_t(number) < (uint64_t(1) << width)));
    if (!fits)
      throw py::value_error("constant " + py::str(value).cast<std::string>() + " does not fit in " +
                            std::to_string(width) + " bits");
    uint64_t raw = width == 64 ? uint64_t(number) : uint64_t(number) & ((uint64_t(1) << width) - 1);
    int64_t held = width < 64 && (raw >> (width - 1)) & 1 ? int64_t(raw | (~uint64_t(0) << width)) : int64_t(raw);
    return IntegerAttr::get(type, held);
  }
  if (py::isinstance<py::float_>(value)) {
    if (!type.isa<FloatType>()) throw py::type_error("a float constant is of a float type");
    return FloatAttr::get(type, value.cast<double>());
  }
  throw py::type_error("a constant is an int, a bool or a float");
}

// A region body written in Python: `body(builder, *arguments)` builds at the
// end of the block and returns the values it yields (None for none). If it
// raises, what it built goes with the unfinished operation, so its handles
// are forgotten first.
BodyBuilderFn pythonBody(const ModuleRef &owner, py::object body, bool splitInduction) {
  if (body.is_none()) return nullptr;
  return [owner, body = std::move(body), splitInduction](OpBuilder &builder, Location,
                                                         vorn::ArrayRef<BlockArgument> arguments) {
    Block *block = builder.getInsertionBlock();
    PyBuilder inside{PyBlock::of(owner, block), std::nullopt};
    py::list carried;
    for (size_t i = splitInduction ? 1 : 0; i < arguments.size(); ++i) carried.append(PyValue::of(owner, arguments[i]));
    py::object yielded;
    try {
      yielded = splitInduction ? body(inside, PyValue::of(owner, arguments[0]), carried) : body(inside);
    } catch (...) {
      for (Operation &op : *block) owner->forget(&op);
      throw;
    }
    vorn::SmallVector<Value, 4> values;
    if (!yielded.is_none())
      for (py::handle item : yielded) {
        if (!py::isinstance<PyValue>(item)) throw py::type_error("a body returns the tazu.Value list it yields");
        const PyValue &value = item.cast<const PyValue &>();
        if (value.getOwner() != owner) throw py::value_error("a yielded value belongs to another module");
        values.push_back(value.get());
      }
    return values;
  };
}

// What a builder hands back: a one-result operation's value, else the operation.
py::object resultOf(const ModuleRef &owner, Operation *op) {
  if (op->getNumResults() == 1) return py::cast(PyValue{PyOperation::of(owner, op), std::nullopt, 0});
  return py::cast(PyOperation::of(owner, op));
}

Value operandOf(const ModuleRef &owner, const PyValue &value) {
  if (value.getOwner() != owner) throw py::value_error("an operand belongs to another module");
  return value.get();
}

// builtin.func's handle: the operation, with its body and arguments.
struct PyFunction : PyOperation {};

} // namespace

void bindBuilder(py::module_ &m) {
  py::class_<PyBuilder>(m, "Builder", "An insertion point: where the operations built next go.")
      .def_static("at_end", &atEnd, py::arg("block"))
      .def_static("before", &before, py::arg("op"))
      .def_static("after", &after, py::arg("op"))
      .def_property_readonly("block", [](const PyBuilder &self) { return self.block; })
      .def_property_readonly("context", [](const PyBuilder &self) { return self.getOwner()->getContext(); })
      .def(
          "at",
          [](PyBuilder &self, const py::object &where) {
            PyBuilder target =
                py::isinstance<PyBlock>(where) ? atEnd(where.cast<PyBlock>())
                : py::isinstance<PyOperation>(where)
                    ? before(where.cast<PyOperation>())
                    : throw py::type_error("Builder.at takes a Block (its end) or an Operation (before it)");
            return InsertionScope{&self, target, self};
          },
          py::arg("where"), py::keep_alive<0, 1>(),
          "A context manager that builds at the end of a block or before an operation, then goes back.");

  py::class_<InsertionScope>(m, "_InsertionScope")
      .def(
          "__enter__",
          [](InsertionScope &self) {
            self.saved = *self.builder;
            *self.builder = self.target;
            return self.builder;
          },
          py::return_value_policy::reference)
      .def("__exit__", [](InsertionScope &self, const py::args &) {
        *self.builder = self.saved;
        return false;
      });

  // What the generated builder functions call. A property takes an
  // attribute, an enumeration member (its attribute; an ElemType is an i32),
  // a bool (i1) or an int (i32); None leaves it, or an optional operand, out.
  // A one-result operation gives its Value, any other its Operation.
  m.def(
      "_create",
      [](const PyBuilder &builder, const std::string &name, const py::list &resultTypes, const py::list &operands,
         const py::dict &properties, const std::optional<PyLocation> &loc) -> py::object {
        const ModuleRef &owner = builder.getOwner();
        ContextRef context = owner->getContext();
        CallScope scope(*context);
        OMTAContext *ctx = context->get();
        OperationState state(locationOr(loc, ctx), name);
        if (!state.name.isRegistered()) throw py::value_error("no registered operation '" + name + "'");
        for (size_t i = 0; i < resultTypes.size(); ++i) {
          py::handle item = resultTypes[i];
          if (!py::isinstance<PyType>(item))
            throw py::type_error("'" + name + "': result type #" + std::to_string(i) + " is not a tazu.Type");
          const PyType &type = item.cast<const PyType &>();
          if (type.context != context) throw py::value_error("a result type belongs to another context");
          state.types.push_back(type.type);
        }
        for (py::handle item : operands) {
          if (item.is_none()) continue;
          if (!py::isinstance<PyValue>(item)) throw py::type_error("'" + name + "': an operand is not a tazu.Value");
          const PyValue &operand = item.cast<const PyValue &>();
          if (operand.getOwner() != owner) throw py::value_error("an operand belongs to another module");
          state.operands.push_back(operand.get());
        }
        vorn::SmallVector<NamedAttribute, 8> entries;
        for (auto item : properties) {
          if (item.second.is_none()) continue;
          std::string key = item.first.cast<std::string>();
          entries.emplace_back(StringAttr::get(ctx, key), propertyAttribute(context, key, item.second));
        }
        if (!entries.empty()) state.propertiesAttr = DictionaryAttr::get(ctx, entries);
        owner->changed();
        Operation *op = builder.make().create(state);
        scope.check(op ? success() : failure(), ("'" + name + "' cannot be built from these arguments").c_str());
        if (op->getNumResults() == 1) return py::cast(PyValue{PyOperation::of(owner, op), std::nullopt, 0});
        return py::cast(PyOperation::of(owner, op));
      },
      py::arg("builder"), py::arg("name"), py::arg("result_types"), py::arg("operands"), py::arg("properties"),
      py::arg("loc"));

  // The operations' declarations, from which the package's build writes the
  // functions of tazu.ops: name, summary, operands (name, constraint,
  // optional), results (name, constraint), properties (name, constraint,
  // required, defaulted) and an example input.
  m.def("_op_declarations", [] {
    py::list list;
    for (const tazu::OpDeclaration &op : tazu::getOpDeclarations()) {
      py::list operands, results, properties;
      for (const tazu::OperandDeclaration &operand : op.operands)
        operands.append(py::make_tuple(operand.name.str(), operand.constraint.str(), operand.optional));
      for (const tazu::ResultDeclaration &result : op.results)
        results.append(py::make_tuple(result.name.str(), result.constraint.str()));
      for (const tazu::PropertyDeclaration &property : op.properties)
        properties.append(py::make_tuple(property.name.str(), property.constraint.str(), property.required,
                                         property.makeDefault != nullptr));
      list.append(py::make_tuple(op.name.str(), op.summary.str(), operands, results, properties, op.example.str()));
    }
    return list;
  });

  m.def(
      "_builtin_constant",
      [](const PyBuilder &builder, const py::object &value, const PyType &type, const std::optional<PyLocation> &loc) {
        ContextRef context = builder.getOwner()->getContext();
        if (type.context != context) throw py::value_error("the type belongs to another context");
        CallScope scope(*context);
        Attribute attr = constantAttr(value, type.type);
        OpBuilder b = builder.make();
        builder.getOwner()->changed();
        auto op = b.create<ConstantOp>(locationOr(loc, context->get()), attr, type.type);
        return PyValue::of(builder.getOwner(), op.getOperation()->getResult(0));
      },
      py::arg("builder"), py::arg("value"), py::arg("type"), py::arg("loc") = py::none());

  py::class_<PyFunction, PyOperation>(m, "Function", "A builtin.func: the operation, with its body and arguments.")
      .def_property_readonly("body",
                             [](const PyFunction &self) {
                               CallScope scope(*self.owner->getContext());
                               return PyBlock::of(self.owner, &self.get()->getRegion(0).front());
                             })
      .def_property_readonly("arguments", [](const PyFunction &self) {
        CallScope scope(*self.owner->getContext());
        std::vector<PyValue> values;
        for (BlockArgument argument : self.get()->getRegion(0).front().getArguments())
          values.push_back(PyValue::of(self.owner, argument));
        return values;
      });

  m.def(
      "_builtin_for",
      [](const PyBuilder &builder, const PyValue &lb, const PyValue &ub, const PyValue &step,
         const std::vector<PyValue> &carry, const py::object &body, const std::optional<PyLocation> &loc) {
        const ModuleRef &owner = builder.getOwner();
        CallScope scope(*owner->getContext());
        std::vector<Value> inits;
        for (const PyValue &value : carry) inits.push_back(operandOf(owner, value));
        OpBuilder b = builder.make();
        owner->changed();
        auto op =
            b.create<ForOp>(locationOr(loc, owner->getContext()->get()), operandOf(owner, lb), operandOf(owner, ub),
                            operandOf(owner, step), ValueRange(inits), pythonBody(owner, body, true));
        return resultOf(owner, op.getOperation());
      },
      py::arg("builder"), py::arg("lb"), py::arg("ub"), py::arg("step"), py::arg("carry"), py::arg("body"),
      py::arg("loc") = py::none());

  m.def(
      "_builtin_if",
      [](const PyBuilder &builder, const PyValue &cond, const std::vector<PyType> &results, const py::object &then,
         const py::object &otherwise, const std::optional<PyLocation> &loc) {
        const ModuleRef &owner = builder.getOwner();
        CallScope scope(*owner->getContext());
        std::vector<Type> types;
        for (const PyType &type : results) {
          if (type.context != owner->getContext()) throw py::value_error("a result type belongs to another context");
          types.push_back(type.type);
        }
        OpBuilder b = builder.make();
        owner->changed();
        auto op = b.create<IfOp>(locationOr(loc, owner->getContext()->get()), TypeRange(types), operandOf(owner, cond),
                                 pythonBody(owner, then, false), pythonBody(owner, otherwise, false));
        return resultOf(owner, op.getOperation());
      },
      py::arg("builder"), py::arg("cond"), py::arg("results"), py::arg("then"), py::arg("else_"),
      py::arg("loc") = py::none());

  m.def(
      "_builtin_func",
      [](const PyBuilder &builder, const std::string &name, const std::vector<PyType> &inputs,
         const std::vector<PyType> &results, const std::optional<PyLocation> &loc) {
        ContextRef context = builder.getOwner()->getContext();
        std::vector<Type> inputTypes, resultTypes;
        for (const PyType &type : inputs) inputTypes.push_back(type.type);
        for (const PyType &type : results) resultTypes.push_back(type.type);
        for (const PyType &type : inputs)
          if (type.context != context) throw py::value_error("an argument type belongs to another context");
        for (const PyType &type : results)
          if (type.context != context) throw py::value_error("a result type belongs to another context");
        CallScope scope(*context);
        OpBuilder b = builder.make();
        builder.getOwner()->changed();
        auto func = b.create<FuncOp>(locationOr(loc, context->get()), name,
                                     FunctionType::get(context->get(), inputTypes, resultTypes));
        return PyFunction{PyOperation::of(builder.getOwner(), func.getOperation())};
      },
      py::arg("builder"), py::arg("name"), py::arg("inputs"), py::arg("results"), py::arg("loc") = py::none());
}

} // namespace tazu_python
