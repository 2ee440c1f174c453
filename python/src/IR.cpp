// SPDX-License-Identifier: Apache-2.0
// Reading, writing and walking IR: parse, bytecode, Module, Operation,
// Region, Block, Value, Location.
#include <pybind11/stl.h>

#include "Handles.h"
#include "omta/Bytecode/Bytecode.h"
#include "omta/IR/Verifier.h"
#include "omta/Parser/Parser.h"
#include "tazu/TazuLint.h"
#include "vorn/raw_ostream.h"

namespace tazu_python {

namespace {

// The UTF-8 text of a Python string, borrowed from the string object (which
// the caller's frame keeps alive), so that a large input is not copied.
vorn::StringRef borrowText(const py::str &text) {
  Py_ssize_t size = 0;
  // The size is in bytes, not characters: "é" counts as 2. A string with a lone surrogate has no
  // UTF-8 form; the call then returns null with a Python error set, which is passed on.
  const char *data = PyUnicode_AsUTF8AndSize(text.ptr(), &size);
  if (!data) throw py::error_already_set();
  return vorn::StringRef(data, static_cast<size_t>(size));
}

// The new owner starts out as not verified: `changes` is 0 and `verifiedAt` is all ones, so
// isVerified() is false until a check of the whole module succeeds.
ModuleRef adopt(const ContextRef &context, OwningOpRef<ModuleOp> module) {
  return std::make_shared<PyModuleOwner>(context, std::move(module));
}

// What the printer writes, straight into the Python string it becomes: an
// ASCII string grown in place (a large one is remapped, not copied), so that
// a large module's text is written once. IR text is nearly always ASCII;
// anything else is decoded as UTF-8 at the end. The printer runs without the
// GIL, which growing the string takes back for a moment.
class PythonText final : public vorn::raw_ostream {
public:
  // This allocates a Python string, so the object must be constructed while the GIL is held,
  // before printing releases it. The first 65536 characters then fit without growing.
  PythonText() { grow(size_t(1) << 16); }

  // Ends the writing and hands over the text. It needs the GIL and can be called once, since the
  // ASCII path gives the string away.
  py::str take() {
    size_t size = static_cast<size_t>(tell());
    // Bytes that went straight into the buffer since the last writeImpl() have not been looked at
    // yet, so they are added before the test.
    high |= highBits(takeBuffered());
    // The mask picks the top bit of each of the eight bytes, which ASCII never sets. "é" is C3 A9
    // in UTF-8, so it sets the bit and the text goes through the decoder, which replaces malformed
    // bytes instead of failing.
    if (high & 0x8080808080808080ull)
      return py::reinterpret_steal<py::str>(PyUnicode_DecodeUTF8(data(), static_cast<Py_ssize_t>(size), "replace"));
    // Cuts the unused capacity off, so that the string's length is what was written.
    if (PyUnicode_Resize(&text, static_cast<Py_ssize_t>(size)) != 0) throw py::error_already_set();
    // The reference moves to the result and `text` becomes null, which leaves the destructor
    // nothing to release.
    return py::reinterpret_steal<py::str>(std::exchange(text, nullptr));
  }
  // Releases the string when take() was not reached, as after a failed print, or when it returned
  // a decoded copy. The GIL must be held here.
  ~PythonText() override { Py_XDECREF(text); }

private:
  // Growing may move the string, so the address is computed anew each time and must not be kept
  // across grow().
  char *data() const { return reinterpret_cast<char *>(PyUnicode_1BYTE_DATA(text)); }
  // ORs all the bytes together, eight at a time: 20 bytes make two words and four single bytes. A
  // top bit set in one byte survives in the result, and empty input gives 0.
  static uint64_t highBits(vorn::StringRef bytes) {
    uint64_t bits = 0;
    size_t words = bytes.size() / 8;
    for (size_t i = 0; i < words; ++i) {
      uint64_t word;
      // Copying avoids an unaligned read, as the bytes may start at any address.
      std::memcpy(&word, bytes.data() + 8 * i, 8);
      bits |= word;
    }
    // The remaining bytes all fall into the lowest byte of `bits`, which the mask in take() covers
    // too.
    for (size_t i = 8 * words; i < bytes.size(); ++i) bits |= static_cast<unsigned char>(bytes[i]);
    return bits;
  }
  void grow(size_t capacity) {
    if (!text) {
      // A maximum character of 127 asks for a string that stores one byte per character, so raw
      // output can be written directly into its storage.
      text = PyUnicode_New(static_cast<Py_ssize_t>(capacity), 127);
    } else if (PyUnicode_Resize(&text, static_cast<Py_ssize_t>(capacity)) != 0) {
      text = nullptr;
    }
    if (!text) throw std::bad_alloc();
    this->capacity = capacity;
  }
  // Called when the stream passes bytes on instead of buffering them. It appends them to the
  // string and then lends the free rest of the string to the stream as its buffer.
  void writeImpl(const char *bytes, size_t size) override {
    // The buffer is about to be replaced, so what it holds is checked for non-ASCII bytes now.
    high |= highBits(takeBuffered());
    // Everything written so far, buffered bytes included, already lies in the string, so the total
    // is also the offset for the new bytes.
    size_t used = static_cast<size_t>(tell());
    if (used + size > capacity) {
      // This thread holds the context's lock while it waits for the GIL. That works because
      // ContextLock gives up the GIL before it blocks.
      py::gil_scoped_acquire gil;
      // At least doubling keeps the number of resizes low. With capacity 65536 and 65000 used,
      // 1000 more bytes give 131072, while 200000 more give exactly 265000.
      grow(std::max(used + size, 2 * capacity));
    }
    std::memcpy(data() + used, bytes, size);
    high |= highBits(vorn::StringRef(bytes, size));
    // Later small writes land in the string directly, without a call to writeImpl(). The pointers
    // must be set after grow(), which may have moved the storage.
    setBuffer(data() + used + size, data() + capacity);
  }

  PyObject *text = nullptr;
  size_t capacity = 0;
  uint64_t high = 0; // the OR of the bytes written, to tell whether all are ASCII
};

// The text of `op`. A module that verified and has not changed since is
// printed as verified IR, as tazu-opt prints what it verified.
py::str printOperation(PyModuleOwner &owner, Operation *op, bool generic, bool debugInfo) {
  // The lock is held for the whole print, while the GIL is released only around the printer, so
  // other Python threads can run in the meantime.
  CallScope scope(*owner.getContext());
  PythonText os;
  LogicalResult result = success();
  {
    py::gil_scoped_release release;
    result = op->printChecked(
        os, OpPrintingFlags().printGenericForm(generic).enableDebugInfo(debugInfo).assumeVerified(owner.isVerified()));
  }
  // The GIL is back by now, which raising needs. On failure the partial text is dropped with `os`.
  scope.check(result, "the operation cannot be printed");
  return os.take();
}

void verifyOperation(PyModuleOwner &owner, Operation *op) {
  CallScope scope(*owner.getContext());
  LogicalResult result = success();
  {
    py::gil_scoped_release release;
    result = verify(op);
  }
  scope.check(result, "the operation does not verify");
  // check() throws on failure, so this line means success. Only the module's own operation counts:
  // a nested operation that verifies says nothing about the rest of the module.
  if (op == owner.getModule().getOperation()) owner.verified();
}

py::bytes writeBytecodeOf(PyContext &context, Operation *op) {
  CallScope scope(context);
  // The output is gathered in a C++ string because it is written without the GIL; the Python
  // object is made from it once the GIL is held again.
  std::string bytes;
  LogicalResult result = success();
  {
    py::gil_scoped_release release;
    vorn::raw_string_ostream os(bytes);
    result = writeBytecode(op, os);
    os.flush();
  }
  scope.check(result, "the operation cannot be written as bytecode");
  return py::bytes(bytes);
}

// A location as Python sees it: file, line and column, or None.
py::object locationOf(const ContextRef &context, Location loc) {
  // An operation without a file position shows None as its location, not a Location object with
  // empty fields.
  if (!loc.getFilePosition()) return py::none();
  return py::cast(PyLocation{context, loc});
}

// The operations under `root`, in pre-order, `root` first; iterative, so
// that deep IR made through the API cannot exhaust the stack.
std::vector<PyOperation> preorder(const ModuleRef &owner, Operation *root) {
  std::vector<PyOperation> order;
  std::vector<Operation *> pending{root};
  while (!pending.empty()) {
    Operation *op = pending.back();
    pending.pop_back();
    // Each operation visited gets an entry in the owner's table, so the handles can tell later
    // whether it was erased.
    order.push_back(PyOperation::of(owner, op));
    std::vector<Operation *> children;
    for (Region &region : op->getRegions())
      for (const std::unique_ptr<Block> &block : region)
        for (Operation &nested : *block) children.push_back(&nested);
    // The last element is popped first, so children are pushed in reverse. If the root holds A and
    // B, and A holds C, the stack becomes B, A, and the order is root, A, C, B.
    pending.insert(pending.end(), children.rbegin(), children.rend());
  }
  return order;
}

// Whether a result of `root` or of an operation nested in it is used outside
// it: erasing it then would leave a use of freed memory.
std::optional<std::string> findOutsideUse(Operation *root) {
  // Uses by operations in this set do no harm, because those operations go away together with
  // `root`.
  absl::flat_hash_set<Operation *> inside;
  root->walk([&](Operation *op) { inside.insert(op); });
  // The set has no fixed order, so when several results are used outside, which of them the
  // message names can vary.
  for (Operation *op : inside)
    for (Value result : op->getResults())
      for (OpOperand *use = result.getFirstUse(); use; use = use->getNextUse())
        if (!inside.contains(use->getOwner()))
          return "result #" + std::to_string(result.dyn_cast<OpResult>().getResultNumber()) + " of '" +
                 op->getName().getStringRef().str() + "' is still used by '" +
                 use->getOwner()->getName().getStringRef().str() + "'";
  return std::nullopt;
}

} // namespace

// Sets either `op` or `block` and leaves the other empty; get() and getOwner() choose by that. The
// value has no serial of its own and is live as long as its operation or block is.
PyValue PyValue::of(const ModuleRef &owner, Value value) {
  if (auto result = value.dyn_cast<OpResult>())
    return PyValue{PyOperation::of(owner, result.getOwner()), std::nullopt, result.getResultNumber()};
  auto argument = value.dyn_cast<BlockArgument>();
  return PyValue{std::nullopt, PyBlock::of(owner, argument.getOwner()), argument.getArgNumber()};
}

Value PyValue::get() const {
  if (op) return op->get()->getResult(index);
  Block *owner = block->get();
  // The block can be live and yet have fewer arguments than when the handle was made: index 2 with
  // two arguments left raises InvalidatedError instead of reading past the end.
  if (index >= owner->getNumArguments()) throwInvalidated("block argument");
  return owner->getArgument(index);
}

void bindIR(py::module_ &m) {
  // Python shares ownership with the handles, each of which holds a ModuleRef: an Operation or a
  // Block keeps the module alive after the Module object itself is dropped.
  py::class_<PyModuleOwner, ModuleRef>(m, "Module", "A builtin.module and everything in it.")
      .def_static(
          "create",
          [](const ContextRef &context) {
            CallScope scope(*context);
            OwningOpRef<ModuleOp> module = ModuleOp::create(UnknownLoc::get(context->get()));
            return adopt(context, std::move(module));
          },
          py::arg("ctx"))
      .def_property_readonly("context", &PyModuleOwner::getContext)
      .def_property_readonly("operation",
                             [](const ModuleRef &self) { return PyOperation::of(self, self->getModule()); })
      .def_property_readonly("body",
                             [](const ModuleRef &self) { return PyBlock::of(self, self->getModule().getBody()); })
      .def("verify", [](const ModuleRef &self) { verifyOperation(*self, self->getModule()); })
      .def(
          "print",
          [](const ModuleRef &self, bool generic, bool debugInfo) {
            return printOperation(*self, self->getModule(), generic, debugInfo);
          },
          py::kw_only(), py::arg("generic") = false, py::arg("debuginfo") = false)
      .def("__str__", [](const ModuleRef &self) { return printOperation(*self, self->getModule(), false, false); })
      .def("to_bytecode", [](const ModuleRef &self) { return writeBytecodeOf(*self->getContext(), self->getModule()); })
      .def(
          "lint",
          [](const ModuleRef &self, bool asErrors) {
            // Lint reads verified IR: the module is verified first.
            verifyOperation(*self, self->getModule());
            PyContext &context = *self->getContext();
            CallScope scope(context);
            // Counted after the scope is open, because opening it may move older diagnostics into
            // the kept list, and those are not findings of this run.
            size_t before = context.getKept().size();
            LogicalResult result = success();
            {
              py::gil_scoped_release release;
              result = tazu::lintOperations(self->getModule(), asErrors);
            }
            scope.check(result, "lint found likely mistakes");
            // With 3 records kept before and 2 findings, the records at index 3 and 4 are
            // returned. They are copies; the originals stay in the kept list.
            return std::vector<DiagnosticRecord>(context.getKept().begin() + before, context.getKept().end());
          },
          py::kw_only(), py::arg("as_errors") = false,
          "Verifies, then warns of likely mistakes the verifier accepts; the warnings are returned and kept in "
          "ctx.diagnostics. With as_errors, findings raise DiagnosticError.");

  m.def(
      "parse",
      [](const ContextRef &context, const py::str &text, const std::string &filename) {
        // The text is borrowed before the lock is taken, since this may raise. The argument holds
        // the string during the call, so the pointer stays valid while the GIL is released.
        vorn::StringRef source = borrowText(text);
        CallScope scope(*context);
        OwningOpRef<ModuleOp> module;
        {
          py::gil_scoped_release release;
          module = parseSourceString(source, context->get(), filename);
        }
        // A null module is how the parser signals failure. On success check() still runs, to keep
        // the warnings.
        scope.check(module ? success() : failure(), "the text does not parse");
        return adopt(context, std::move(module));
      },
      py::arg("ctx"), py::arg("text"), py::arg("filename") = "<string>",
      "Parses textual IR into a module (not verified); raises DiagnosticError.");

  m.def(
      "read_bytecode",
      [](const ContextRef &context, const py::bytes &data, const std::string &filename) {
        char *buffer = nullptr;
        Py_ssize_t size = 0;
        // Passing a size pointer lets the data contain zero bytes. `buffer` points into the bytes
        // object, which the argument keeps alive while the reader runs without the GIL.
        if (PyBytes_AsStringAndSize(data.ptr(), &buffer, &size) != 0) throw py::error_already_set();
        CallScope scope(*context);
        OwningOpRef<ModuleOp> module;
        {
          py::gil_scoped_release release;
          module = readBytecode(vorn::StringRef(buffer, static_cast<size_t>(size)), context->get(), filename);
        }
        scope.check(module ? success() : failure(), "the bytecode cannot be read");
        return adopt(context, std::move(module));
      },
      py::arg("ctx"), py::arg("data"), py::arg("filename") = "<bytecode>",
      "Reads a module from bytecode; raises DiagnosticError.");

  py::class_<PyOperation>(m, "Operation", "An operation of a module held by Python.")
      .def_property_readonly("name", [](const PyOperation &self) { return self.get()->getName().getStringRef().str(); })
      .def_property_readonly("operands",
                             [](const PyOperation &self) {
                               // The lock covers both the reading of the IR and the owner's table,
                               // which PyValue::of() may extend.
                               CallScope scope(*self.owner->getContext());
                               std::vector<PyValue> values;
                               for (Value value : self.get()->getOperands())
                                 values.push_back(PyValue::of(self.owner, value));
                               return values;
                             })
      .def_property_readonly("results",
                             [](const PyOperation &self) {
                               CallScope scope(*self.owner->getContext());
                               std::vector<PyValue> values;
                               for (Value value : self.get()->getResults())
                                 values.push_back(PyValue::of(self.owner, value));
                               return values;
                             })
      .def_property_readonly("attributes",
                             [](const PyOperation &self) {
                               CallScope scope(*self.owner->getContext());
                               py::dict dict;
                               // These are the discardable attributes only; the operation's own
                               // properties are returned by `properties`.
                               for (const NamedAttribute &entry : self.get()->getDiscardableAttrDictionary())
                                 dict[py::str(entry.getName().str())] =
                                     wrapAttribute(self.owner->getContext(), entry.getValue());
                               return dict;
                             })
      .def_property_readonly("properties",
                             [](const PyOperation &self) {
                               CallScope scope(*self.owner->getContext());
                               py::dict dict;
                               // When the properties are not a dictionary the result is an empty
                               // dict, not an error.
                               if (auto props = self.get()->getPropertiesAsAttribute().dyn_cast<DictionaryAttr>())
                                 for (const NamedAttribute &entry : props)
                                   dict[py::str(entry.getName().str())] =
                                       wrapAttribute(self.owner->getContext(), entry.getValue());
                               return dict;
                             })
      .def_property_readonly(
          "location",
          [](const PyOperation &self) { return locationOf(self.owner->getContext(), self.get()->getLoc()); })
      .def_property_readonly("regions",
                             [](const PyOperation &self) {
                               CallScope scope(*self.owner->getContext());
                               std::vector<PyRegion> regions;
                               // A region handle is the operation's handle and an index, so it
                               // becomes stale together with the operation and needs no table
                               // entry.
                               for (unsigned i = 0, e = self.get()->getNumRegions(); i != e; ++i)
                                 regions.push_back(PyRegion{self, i});
                               return regions;
                             })
      .def_property_readonly("parent",
                             [](const PyOperation &self) -> std::optional<PyOperation> {
                               Operation *parent = self.get()->getParentOp();
                               // An operation at the top, such as the module's own, has no parent
                               // and gives None.
                               if (!parent) return std::nullopt;
                               return PyOperation::of(self.owner, parent);
                             })
      .def_property_readonly("block",
                             [](const PyOperation &self) -> std::optional<PyBlock> {
                               Block *block = self.get()->getBlock();
                               if (!block) return std::nullopt;
                               return PyBlock::of(self.owner, block);
                             })
      .def(
          "walk",
          [](const PyOperation &self) {
            CallScope scope(*self.owner->getContext());
            // The whole list is built before the iteration starts, so Python may erase operations
            // while looping. A handle to an erased one is still yielded and raises
            // InvalidatedError when it is used.
            return py::iter(py::cast(preorder(self.owner, self.get())));
          },
          "The operation and every operation nested in it, in pre-order.")
      .def("erase",
           [](const PyOperation &self) {
             CallScope scope(*self.owner->getContext());
             // A second erase() of the same handle stops here with InvalidatedError.
             Operation *op = self.get();
             // The owner holds this operation and destroys it itself, so erasing it here would
             // leave the owner with a dangling pointer.
             if (op == self.owner->getModule().getOperation())
               throw py::value_error("the module's own operation cannot be erased: drop the Module instead");
             if (std::optional<std::string> use = findOutsideUse(op))
               throw py::value_error("the operation cannot be erased: " + *use);
             // Must come before the erasure, because it walks the nested operations and blocks to
             // find their entries.
             self.owner->forget(op);
             // From here the module no longer counts as verified: if both counters stood at 4,
             // `changes` is now 5 and printing stops assuming valid IR.
             self.owner->changed();
             op->erase();
           })
      .def("verify", [](const PyOperation &self) { verifyOperation(*self.owner, self.get()); })
      .def("__str__", [](const PyOperation &self) { return printOperation(*self.owner, self.get(), false, false); })
      .def("__eq__", [](const PyOperation &self, const PyOperation &other) { return self == other; })
      .def("__hash__", [](const PyOperation &self) { return std::hash<const void *>()(self.op) ^ self.serial; });

  py::class_<PyRegion>(m, "Region", "A region of an operation.")
      .def_property_readonly("blocks",
                             [](const PyRegion &self) {
                               CallScope scope(*self.parent.owner->getContext());
                               std::vector<PyBlock> blocks;
                               for (const std::unique_ptr<Block> &block : self.get())
                                 blocks.push_back(PyBlock::of(self.parent.owner, block.get()));
                               return blocks;
                             })
      .def_property_readonly("parent", [](const PyRegion &self) { return self.parent; })
      .def("__eq__", [](const PyRegion &self, const PyRegion &other) { return self == other; })
      .def("__hash__", [](const PyRegion &self) {
        // Uses the same fields as ==, so equal handles hash alike. Liveness is not checked, so a
        // stale handle can still be looked up in a set or dict.
        return std::hash<const void *>()(self.parent.op) ^ self.parent.serial ^ self.index;
      });

  py::class_<PyBlock>(m, "Block", "A block of a region.")
      .def_property_readonly("operations",
                             [](const PyBlock &self) {
                               CallScope scope(*self.owner->getContext());
                               std::vector<PyOperation> ops;
                               for (Operation &op : *self.get()) ops.push_back(PyOperation::of(self.owner, &op));
                               return ops;
                             })
      .def_property_readonly("arguments",
                             [](const PyBlock &self) {
                               CallScope scope(*self.owner->getContext());
                               std::vector<PyValue> values;
                               for (BlockArgument argument : self.get()->getArguments())
                                 values.push_back(PyValue::of(self.owner, argument));
                               return values;
                             })
      .def_property_readonly("parent",
                             [](const PyBlock &self) -> std::optional<PyOperation> {
                               Operation *parent = self.get()->getParentOp();
                               if (!parent) return std::nullopt;
                               return PyOperation::of(self.owner, parent);
                             })
      .def("__eq__", [](const PyBlock &self, const PyBlock &other) { return self == other; })
      .def("__hash__", [](const PyBlock &self) { return std::hash<const void *>()(self.block) ^ self.serial; });

  py::class_<PyValue>(m, "Value", "A result of an operation or an argument of a block.")
      .def_property_readonly(
          "type", [](const PyValue &self) { return wrapType(self.getOwner()->getContext(), self.get().getType()); })
      .def_property_readonly("owner",
                             [](const PyValue &self) -> py::object {
                               // Called only for its check: it raises if the operation or block
                               // was erased, before a handle to it is returned.
                               self.get();
                               if (self.op) return py::cast(*self.op);
                               return py::cast(*self.block);
                             })
      .def_property_readonly("uses",
                             [](const PyValue &self) {
                               CallScope scope(*self.getOwner()->getContext());
                               std::vector<std::pair<PyOperation, unsigned>> uses;
                               // The list has one entry per operand, so an operation that takes
                               // the value twice appears twice, as (op, 0) and (op, 1).
                               for (OpOperand *use = self.get().getFirstUse(); use; use = use->getNextUse())
                                 uses.emplace_back(PyOperation::of(self.getOwner(), use->getOwner()),
                                                   use->getOperandNumber());
                               std::reverse(uses.begin(), uses.end()); // the list grows at its front
                               return uses;
                             })
      .def("replace_all_uses_with",
           [](const PyValue &self, const PyValue &other) {
             // Both handles are checked before anything is altered, so a stale one leaves the IR
             // as it was.
             Value from = self.get(), to = other.get();
             // Each module is destroyed on its own, so a use that crosses from one to another
             // could outlive the value it refers to.
             if (self.getOwner() != other.getOwner())
               throw py::value_error("the two values belong to different modules");
             self.getOwner()->changed();
             from.replaceAllUsesWith(to);
           })
      .def("__str__",
           [](const PyValue &self) {
             CallScope scope(*self.getOwner()->getContext());
             std::string text;
             vorn::raw_string_ostream os(text);
             // This must precede the next line, which dereferences the stored operation pointer
             // without a check of its own.
             Value value = self.get();
             if (self.op) os << "result #" << self.index << " of '" << self.op->op->getName().getStringRef() << "'";
             else os << "argument #" << self.index;
             os << ": " << value.getType();
             os.flush();
             return text;
           })
      .def("__eq__", [](const PyValue &self, const PyValue &other) { return self == other; })
      .def("__hash__", [](const PyValue &self) {
        CallScope scope(*self.getOwner()->getContext());
        // The serial is left out, so a stale handle and a new one at the same address may collide;
        // == still tells them apart by the serial.
        const void *object = self.op ? static_cast<const void *>(self.op->op) : self.block->block;
        // The index is mixed in so that the results of one operation differ: index 0 leaves the
        // hash as it is, index 3 flips it with 6.
        return std::hash<const void *>()(object) ^ (size_t(self.index) << 1);
      });

  py::class_<PyLocation>(m, "Location", "A place in a file, or an unknown place.")
      // `file` is both Location.file(ctx, ...) and a location's file: the
      // package's Python layer joins the two under one name.
      .def_static(
          "_at_file",
          [](const ContextRef &context, const std::string &file, unsigned line, unsigned column) {
            return PyLocation{context, FileLineColLoc::get(context->get(), file, line, column)};
          },
          py::arg("ctx"), py::arg("file"), py::arg("line"), py::arg("column"))
      .def_static(
          "unknown",
          [](const ContextRef &context) {
            return PyLocation{context, UnknownLoc::get(context->get())};
          },
          py::arg("ctx"))
      .def_property_readonly("_file",
                             [](const PyLocation &self) -> std::optional<std::string> {
                               // A location without a file position gives None here, and likewise
                               // for `line` and `column`.
                               if (auto position = self.loc.getFilePosition())
                                 return position->filename.getValue().str();
                               return std::nullopt;
                             })
      .def_property_readonly("line",
                             [](const PyLocation &self) -> std::optional<unsigned> {
                               if (auto position = self.loc.getFilePosition()) return position->line;
                               return std::nullopt;
                             })
      .def_property_readonly("column", [](const PyLocation &self) -> std::optional<unsigned> {
        if (auto position = self.loc.getFilePosition()) return position->column;
        return std::nullopt;
      });
}

} // namespace tazu_python
