// SPDX-License-Identifier: Apache-2.0
// tazu-gen: writes a benchmark workload (Workload.h) as text or bytecode.
//
//   tazu-gen N [SEED] [--one-function] [--emit-bytecode] [-o OUT]
//
// The module is verified before it is written, so a generator that drifts
// from the operations' rules fails here rather than in a measurement.
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <unistd.h>

#include "Workload.h"
#include "omta/Bytecode/Bytecode.h"
#include "omta/IR/Diagnostics.h"
#include "omta/IR/Verifier.h"
#include "vorn/raw_ostream.h"

using namespace omta;
using namespace omta::tazu::bench;

namespace {

bool parseNumber(std::string_view text, uint64_t &out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

int usage() {
  vorn::errs() << "usage: tazu-gen N [SEED] [--one-function] [--emit-bytecode] [-o OUT]\n"
                  "writes a verified module of N operations (at least "
               << kMinWorkloadOps << ") made from SEED (default 1)\n";
  return 1;
}

} // namespace

int main(int argc, char **argv) {
  WorkloadOptions options;
  bool emitBytecode = false;
  std::string output = "-";
  unsigned positional = 0;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    uint64_t number = 0;
    if (arg == "--one-function") options.shape = WorkloadShape::OneFunction;
    else if (arg == "--emit-bytecode") emitBytecode = true;
    else if (arg == "-o" && i + 1 < argc) output = argv[++i];
    else if (!arg.starts_with("-") && parseNumber(arg, number) && positional < 2) {
      if (positional++ == 0) options.numOps = number;
      else options.seed = number;
    } else return usage();
  }
  if (positional == 0 || options.numOps < kMinWorkloadOps) return usage();

  OMTAContext context;
  OwningOpRef<ModuleOp> module = buildWorkload(context, options);
  if (failed(verify(module.get().getOperation()))) {
    vorn::errs() << "tazu-gen: the generated module does not verify\n";
    return 1;
  }

  int fd = output == "-" ? 1 : ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    vorn::errs() << "tazu-gen: cannot open '" << output << "': " << std::strerror(errno) << '\n';
    return 1;
  }
  vorn::raw_fd_ostream os(fd, /*ownsFd=*/fd != 1);
  if (emitBytecode) {
    if (failed(writeBytecode(module.get().getOperation(), os))) return 1;
  } else {
    OpPrintingFlags flags;
    module.get().getOperation()->print(os, flags.assumeVerified());
  }
  os.flush();
  if (os.hasError()) {
    vorn::errs() << "tazu-gen: cannot write '" << output << "'\n";
    return 1;
  }
  return 0;
}
