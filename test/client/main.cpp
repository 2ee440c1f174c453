// SPDX-License-Identifier: Apache-2.0
// Loads the dialect into a context, builds a small module with the C++ API,
// reads an attribute from text and prints both: what a client first does.
#include <cstdio>

#include "omta/IR/Builders.h"
#include "omta/IR/Verifier.h"
#include "omta/Parser/Parser.h"
#include "tazu/TazuDialect.h"
#include "vorn/raw_ostream.h"

int main() {
  omta::OMTAContext context;
  context.getOrLoadDialect<omta::tazu::TazuDialect>();
  omta::Attribute attr = omta::parseAttribute("#tazu.mem_scope<workgroup>", &context);
  if (!attr) return 1;
  vorn::outs() << attr << "\n";

  omta::OwningOpRef<omta::ModuleOp> module =
      omta::parseSourceString("%0 = tazu.subgroup_size : i32\n", &context, "client");
  if (!module || omta::failed(omta::verify(module->getOperation()))) return 1;
  module->getOperation()->print(vorn::outs());
  vorn::outs().flush();
  return 0;
}
