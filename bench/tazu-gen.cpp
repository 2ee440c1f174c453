// SPDX-License-Identifier: Apache-2.0
// tazu-gen: writes a benchmark workload (Workload.h) as text or bytecode.
//
//   tazu-gen N [SEED] [--one-function] [--emit-bytecode] [-o OUT]
//   tazu-gen --kernels N [--emit-bytecode] [-o OUT]
//
// --kernels writes the loop-heavy workload instead: N copies of a GEMM
// kernel (a K loop carrying the accumulator, prefetches, loads and mma in its
// body, an edge-tile if and the f32 epilogue), each with the function it
// calls for its number of K steps.
//
// The module is verified before it is written, so a generator that drifts
// from the operations' rules fails here rather than in a measurement.
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>

#include "Workload.h"
#include "omta/Bytecode/Bytecode.h"
#include "omta/IR/Diagnostics.h"
#include "omta/IR/Verifier.h"
#include "omta/Parser/Parser.h"
#include "vorn/raw_ostream.h"

using namespace omta;
using namespace omta::tazu::bench;

namespace {

// Accepts text only when the whole of it is a decimal number that fits 64 unsigned bits.
// from_chars takes no leading space or sign, so "12" passes while "", "+12", "-1", "12x" and an
// overflowing value fail. Use `out` only on true: for "12x" it has already been set to 12.
bool parseNumber(std::string_view text, uint64_t &out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

// Returns the exit status as well as printing, so main can leave with `return usage()` from any
// bad argument.
int usage() {
  vorn::errs() << "usage: tazu-gen N [SEED] [--one-function] [--emit-bytecode] [-o OUT]\n"
                  "       tazu-gen --kernels N [--emit-bytecode] [-o OUT]\n"
                  "writes a verified module of N operations (at least "
               << kMinWorkloadOps << ") made from SEED (default 1), or N GEMM kernels with loops\n";
  return 1;
}

// One kernel of the loop-heavy workload; @K stands for its number.
constexpr std::string_view kKernel = R"(  builtin.func @steps_K(%k: i32) -> i32 {
    %c16 = builtin.constant 16 : i32
    %steps = builtin.divui %k, %c16 : i32
    builtin.return %steps : i32
  }
  builtin.func @gemm_K(%a: !vorn.ptr<1>, %b: !vorn.ptr<1>, %c: !vorn.ptr<1>, %m: i32, %n: i32, %k: i32, %alpha: f32, %beta: f32) {
    %c0 = builtin.constant 0 : i32
    %c1 = builtin.constant 1 : i32
    %c2 = builtin.constant 2 : i32
    %c8 = builtin.constant 8 : i32
    %c16 = builtin.constant 16 : i32
    %zero = builtin.constant 0.0 : f32
    %init = builtin.splat %zero : vector<8xf32>
    %steps = builtin.call @steps_K(%k) : (i32) -> i32
    %gx = tazu.group_id.x : i32
    %gy = tazu.group_id.y : i32
    %row = builtin.muli %gy, %c8 : i32
    %col = builtin.muli %gx, %c16 : i32
    %a_width = builtin.muli %k, %c2 : i32
    %b_width = builtin.muli %n, %c2 : i32
    %acc = builtin.for %s = %c0 to %steps step %c1 carry(%d = %init) -> vector<8xf32> {
      %kk = builtin.muli %s, %c16 : i32
      %next = builtin.addi %kk, %c16 : i32
      tazu.blockprefetch2d %a, %a_width, %m, %a_width, %next, %row <{cache_control = #tazu.load_cache_control<L1c_L2c_L3c>, elem_size_in_bits = 16 : i32, tile_height = 8 : i32, tile_width = 16 : i32, v_blocks = 1 : i32}> : (!vorn.ptr<1>, i32, i32, i32, i32, i32)
      tazu.blockprefetch2d %b, %b_width, %k, %b_width, %col, %next <{cache_control = #tazu.load_cache_control<L1c_L2c_L3c>, elem_size_in_bits = 16 : i32, tile_height = 16 : i32, tile_width = 16 : i32, v_blocks = 1 : i32}> : (!vorn.ptr<1>, i32, i32, i32, i32, i32)
      %at = tazu.blockload2d %a, %a_width, %m, %a_width, %kk, %row <{elem_size_in_bits = 16 : i32, pack_register = false, tile_height = 8 : i32, tile_width = 16 : i32, transpose = false, v_blocks = 1 : i32}> : (!vorn.ptr<1>, i32, i32, i32, i32, i32) -> vector<8xi16>
      %bt = tazu.blockload2d %b, %b_width, %k, %b_width, %col, %kk <{elem_size_in_bits = 16 : i32, pack_register = true, tile_height = 16 : i32, tile_width = 16 : i32, transpose = false, v_blocks = 1 : i32}> : (!vorn.ptr<1>, i32, i32, i32, i32, i32) -> vector<8xi32>
      %dn = tazu.mma %at, %bt, %d {shape = <m = 8, n = 16, k = 16>, types = <d = f32, a = f16, b = f16, c = f32>} : (vector<8xi16>, vector<8xi32>, vector<8xf32>) -> vector<8xf32>
      builtin.yield %dn : vector<8xf32>
    }
    %inside = builtin.cmpi slt, %col, %n : i32
    builtin.if %inside {
      %c_width = builtin.muli %n, %c2 : i32
      %old_bits = tazu.blockload2d %c, %c_width, %m, %c_width, %col, %row <{cache_control = #tazu.load_cache_control<L1uc_L2c_L3c>, elem_size_in_bits = 16 : i32, pack_register = false, tile_height = 8 : i32, tile_width = 16 : i32, transpose = false, v_blocks = 1 : i32}> : (!vorn.ptr<1>, i32, i32, i32, i32, i32) -> vector<8xi16>
      %old_half = builtin.bitcast %old_bits : vector<8xi16> to vector<8xf16>
      %old = builtin.fpext %old_half : vector<8xf16> to vector<8xf32>
      %va = builtin.splat %alpha : vector<8xf32>
      %vb = builtin.splat %beta : vector<8xf32>
      %scaled = builtin.mulf %acc, %va : vector<8xf32>
      %kept = builtin.mulf %old, %vb : vector<8xf32>
      %sum = builtin.addf %scaled, %kept : vector<8xf32>
      %half = builtin.fptrunc %sum : vector<8xf32> to vector<8xf16>
      %bits = builtin.bitcast %half : vector<8xf16> to vector<8xi16>
      tazu.blockstore2d %c, %c_width, %m, %c_width, %col, %row, %bits <{cache_control = #tazu.store_cache_control<L1uc_L2wb_L3wb>, elem_size_in_bits = 16 : i32, tile_height = 8 : i32, tile_width = 16 : i32}> : (!vorn.ptr<1>, i32, i32, i32, i32, i32, vector<8xi16>)
    }
  }
)";

// N kernels in one module, read from their text (which the parser checks).
OwningOpRef<ModuleOp> buildKernels(OMTAContext &context, uint64_t count) {
  // The dialects have to be in the context before the parser meets their operations and types in
  // the text.
  loadWorkloadDialects(context);
  std::string text = "builtin.module {\n";
  // The index becomes part of both function names, which keeps the symbols of the module distinct:
  // a count of 2 gives @steps_0, @gemm_0, @steps_1 and @gemm_1.
  for (uint64_t i = 0; i < count; ++i) {
    std::string number = std::to_string(i);
    // Copies the template piece by piece, replacing each K that stands between "_" and "(". That
    // matches the two function definitions and the call of @steps_K, and leaves value names such
    // as %k and %kk alone. A new symbol in the template needs the same "_K(" spelling to be
    // numbered.
    for (size_t at = 0; at < kKernel.size();) {
      size_t mark = kKernel.find("_K(", at);
      if (mark == std::string_view::npos) {
        // No mark is left, so the rest of the template is copied as it stands.
        text.append(kKernel.substr(at));
        break;
      }
      // The piece runs through the underscore (mark + 1), then come the number and the
      // parenthesis. With i = 12, "@gemm_K(" becomes "@gemm_12(", and `at` resumes after the three
      // characters of the mark.
      text.append(kKernel.substr(at, mark + 1 - at)).append(number).append("(");
      at = mark + 3;
    }
  }
  text += "}\n";
  // A parse failure comes back as a null module, which main tests for before it verifies.
  return parseSourceString(text, &context);
}

} // namespace

// Works in a fixed order: read the arguments, build the module, verify it, and only then open the
// output. A module that fails to build or verify therefore leaves an existing output file
// untouched, since opening is what truncates it.
int main(int argc, char **argv) {
  WorkloadOptions options;
  bool emitBytecode = false;
  std::string output = "-";
  unsigned positional = 0;
  // Set only by --kernels; whether it holds a value picks the generator and which positional
  // arguments are allowed.
  std::optional<uint64_t> kernels;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    uint64_t number = 0;
    // A missing, malformed or zero count makes this condition false. The argument then matches no
    // later branch, because it starts with "-", and ends in usage().
    if (arg == "--kernels" && i + 1 < argc && parseNumber(argv[i + 1], number) && number > 0) {
      kernels = number;
      // Steps over the count so that the next round does not take it for a positional N.
      ++i;
    } else if (arg == "--one-function") options.shape = WorkloadShape::OneFunction;
    else if (arg == "--emit-bytecode") emitBytecode = true;
    else if (arg == "-o" && i + 1 < argc) output = argv[++i];
    else if (!arg.starts_with("-") && parseNumber(arg, number) && positional < 2) {
      // The first plain number is N and the second is the seed; a third fails the `positional < 2`
      // test and gets the usage text.
      if (positional++ == 0) options.numOps = number;
      else options.seed = number;
    } else return usage();
  }
  // The conditional binds looser than ||, so the size test belongs to the second arm only. With
  // --kernels, any positional number is refused; without it, N is required and must reach the
  // minimum. "tazu-gen 63" is thus rejected here, although buildWorkload would raise 63 to 64.
  if (kernels ? positional != 0 : positional == 0 || options.numOps < kMinWorkloadOps) return usage();

  // Declared before the module so that it is destroyed after it: the module's types and attributes
  // live in the context.
  OMTAContext context;
  OwningOpRef<ModuleOp> module = kernels ? buildKernels(context, *kernels) : buildWorkload(context, options);
  // The null test must come first, as verify needs an operation to look at.
  if (!module || failed(verify(module.get().getOperation()))) {
    vorn::errs() << "tazu-gen: the generated module does not verify\n";
    return 1;
  }

  // "-" selects standard output, descriptor 1. Any other name is created if absent, with mode 0644
  // less the umask, or emptied if it exists.
  int fd = output == "-" ? 1 : ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    vorn::errs() << "tazu-gen: cannot open '" << output << "': " << std::strerror(errno) << '\n';
    return 1;
  }
  // The stream closes a file opened above but leaves standard output open.
  vorn::raw_fd_ostream os(fd, /*ownsFd=*/fd != 1);
  if (emitBytecode) {
    if (failed(writeBytecode(module.get().getOperation(), os))) return 1;
  } else {
    OpPrintingFlags flags;
    // assumeVerified lets the printer rely on the verify call above, so this must stay after it.
    module.get().getOperation()->print(os, flags.assumeVerified());
  }
  // Output is buffered, so a failed write, on a full disk for instance, may show only once the
  // buffer is flushed. Checking hasError before the flush could miss it and report success for a
  // truncated file.
  os.flush();
  if (os.hasError()) {
    vorn::errs() << "tazu-gen: cannot write '" << output << "'\n";
    return 1;
  }
  return 0;
}
