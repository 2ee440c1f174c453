// SPDX-License-Identifier: Apache-2.0
// The tile rules of the 2D block operations, and pass pipelines.
#include <pybind11/stl.h>

#include "Handles.h"
#include "omta/Pass/PassManager.h"
#include "omta/Pass/PassRegistry.h"
#include "omta/Transforms/Passes.h"
#include "tazu/TazuPasses.h"
#include "tazu/TileRules.h"
#include "vorn/raw_ostream.h"

namespace tazu_python {

namespace {

using tazu::TileConfig;
using tazu::TileOp;

TileOp tileOpNamed(const std::string &name) {
  if (std::optional<TileOp> op = tazu::symbolizeTileOp(name)) return *op;
  throw py::value_error("'" + name + "' is not blockload2d, blockstore2d or blockprefetch2d");
}

// A configuration from keyword arguments: the keys a listing of the operation
// has. share_bits is derived from the others; it is accepted, so that a
// listed row can be passed back as it is, and not read.
TileConfig configFrom(TileOp op, const py::dict &fields) {
  TileConfig config;
  config.op = op;
  bool seen[3] = {false, false, false};
  for (auto item : fields) {
    py::handle value = item.second;
    std::string name = py::cast<std::string>(item.first);
    auto integer = [&](uint32_t &field, bool *mark) {
      if (!py::isinstance<py::int_>(value) || py::isinstance<py::bool_>(value))
        throw py::type_error("'" + name + "' takes an int");
      long long v = py::cast<long long>(value);
      if (v < 0 || v > UINT32_MAX) throw py::value_error("'" + name + "' is out of range: " + std::to_string(v));
      field = static_cast<uint32_t>(v);
      if (mark) *mark = true;
    };
    auto flag = [&](bool &field) {
      if (!py::isinstance<py::bool_>(value)) throw py::type_error("'" + name + "' takes a bool");
      field = py::cast<bool>(value);
    };
    if (name == "elem_size_in_bits") integer(config.elemSizeInBits, &seen[0]);
    else if (name == "tile_width") integer(config.tileWidth, &seen[1]);
    else if (name == "tile_height") integer(config.tileHeight, &seen[2]);
    else if (name == "v_blocks" && op != TileOp::Store) integer(config.vBlocks, nullptr);
    else if (name == "transpose" && op == TileOp::Load) flag(config.transpose);
    else if (name == "pack_register" && op == TileOp::Load) flag(config.packRegister);
    else if (name == "share_bits" && op == TileOp::Load) continue;
    else throw py::type_error("'" + name + "' is not a field of " + tazu::getTileOpName(op).str());
  }
  const char *required[3] = {"elem_size_in_bits", "tile_width", "tile_height"};
  for (int i = 0; i < 3; ++i)
    if (!seen[i]) throw py::type_error(std::string("missing field '") + required[i] + "'");
  return config;
}

// A configuration as the listing writes it: its `key=value` row as a dict.
py::dict dictOf(const TileConfig &config) {
  py::dict dict;
  std::string row = tazu::formatTileConfig(config, config.op == TileOp::Load);
  size_t start = 0;
  while (start < row.size()) {
    size_t end = row.find(' ', start);
    if (end == std::string::npos) end = row.size();
    std::string pair = row.substr(start, end - start);
    size_t eq = pair.find('=');
    std::string key = pair.substr(0, eq), value = pair.substr(eq + 1);
    if (value == "true" || value == "false") dict[py::str(key)] = py::bool_(value == "true");
    else dict[py::str(key)] = py::int_(std::stoll(value));
    start = end + 1;
  }
  return dict;
}

// The passes every context offers, registered once per pipeline: the
// registry is cheap to make, and a pipeline holds what it made from it.
const PassRegistry &standardRegistry() {
  static const PassRegistry registry = [] {
    PassRegistry r;
    registerHostPasses(r);
    tazu::registerTazuPasses(r);
    return r;
  }();
  return registry;
}

struct PyPassManager {
  ContextRef context;
  std::unique_ptr<PassManager> manager;
};

} // namespace

void bindTileRulesAndPasses(py::module_ &m) {
  m.def(
      "_tile_listing",
      [](const std::string &op) {
        std::string text;
        vorn::raw_string_ostream os(text);
        tazu::printTileConfigListing(tileOpNamed(op), /*json=*/true, os);
        os.flush();
        return text;
      },
      py::arg("op"));
  m.def(
      "_tile_check",
      [](const std::string &op, const py::dict &fields) {
        std::vector<std::string> messages;
        for (const tazu::TileViolation &violation : tazu::checkTileConfig(configFrom(tileOpNamed(op), fields)))
          messages.push_back(violation.message);
        return messages;
      },
      py::arg("op"), py::arg("fields"));
  m.def(
      "_tile_nearest",
      [](const std::string &op, const py::dict &fields) {
        return dictOf(tazu::getNearestLegalTileConfig(configFrom(tileOpNamed(op), fields)));
      },
      py::arg("op"), py::arg("fields"));

  py::class_<PyPassManager>(m, "PassManager", "A pass pipeline on a context.")
      .def_static(
          "parse",
          [](const ContextRef &context, const std::string &pipeline) {
            CallScope scope(*context);
            auto manager = std::make_unique<PassManager>(context->get());
            std::string error;
            if (failed(parsePassPipeline(pipeline, *manager, standardRegistry(), error)))
              throwDiagnosticError({DiagnosticRecord{"error", error, std::nullopt, std::nullopt, std::nullopt, {}}},
                                   error);
            LogicalResult initialized = manager->initialize();
            scope.check(initialized, "the pipeline's passes cannot be initialized");
            return PyPassManager{context, std::move(manager)};
          },
          py::arg("ctx"), py::arg("pipeline"))
      .def(
          "run",
          [](PyPassManager &self, const ModuleRef &module) {
            if (module->getContext() != self.context)
              throw py::value_error("the module belongs to another context than the pipeline");
            CallScope scope(*self.context);
            LogicalResult result = success();
            {
              py::gil_scoped_release release;
              result = self.manager->run(module->getModule());
            }
            // Passes erase and replace what they like: no handle into the
            // module but the module's own is known to be live afterwards.
            module->forgetAll();
            module->changed();
            scope.check(result, "the pipeline failed");
          },
          py::arg("module"));
}

} // namespace tazu_python
