// SPDX-License-Identifier: Apache-2.0
// The `tazu._tazu` extension module: the C++ half of the `tazu` package.
#include "Handles.h"

PYBIND11_MODULE(_tazu, m) {
  m.doc() = "Tazu IR from Python: the compiled half of the tazu package.";
  tazu_python::bindContextAndDiagnostics(m);
  tazu_python::bindTypesAndAttributes(m);
  tazu_python::bindTazuAttributes(m);
  tazu_python::bindIR(m);
  tazu_python::bindTileRulesAndPasses(m);
  tazu_python::bindBuilder(m);
}
