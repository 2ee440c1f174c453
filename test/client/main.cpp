// SPDX-License-Identifier: Apache-2.0
// Loads the dialect into a context, builds a small module with the C++ API,
// reads an attribute from text, prints both and carries the module through
// bytecode: what a client first does.
#include <cstdio>
#include <string>

#include "omta/Bytecode/Bytecode.h"
#include "omta/IR/Builders.h"
#include "omta/IR/Verifier.h"
#include "omta/Parser/Parser.h"
#include "tazu/TazuDialect.h"
#include "vorn/raw_ostream.h"
// The builtin dialect's header path of earlier releases, which forwards.
#include "omta/Dialect/Builtin/BuiltinDialect.h"

int main() {
  omta::OMTAContext context;
  context.getOrLoadDialect<omta::tazu::TazuDialect>();
  omta::Attribute attr = omta::parseAttribute("#tazu.mem_scope<workgroup>", &context);
  if (!attr) return 1;
  vorn::outs() << attr << "\n";

  omta::OwningOpRef<omta::ModuleOp> module =
      omta::parseSourceString("%0 = tazu.subgroup_size : i32\n", &context, "client");
  if (!module || omta::failed(omta::verify(module->getOperation()))) return 1;

  std::string bytes;
  vorn::raw_string_ostream bytesOs(bytes);
  if (omta::failed(omta::writeBytecode(module->getOperation(), bytesOs))) return 1;
  bytesOs.flush();
  omta::OwningOpRef<omta::ModuleOp> reread = omta::readBytecode(bytes, &context, "client.omtabc");
  if (!reread) return 1;
  reread->getOperation()->print(vorn::outs());
  vorn::outs().flush();
  return 0;
}
