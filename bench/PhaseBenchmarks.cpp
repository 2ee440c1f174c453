// SPDX-License-Identifier: Apache-2.0
// The cost of each phase of handling a module, per operation and per byte,
// at every workload size and shape (BenchSupport.h):
//
//   lower_bound    one pass over the text's bytes (memchr for newlines)
//   parse_text     text to IR, not verified
//   verify         the verifier over a loaded module
//   print_text     IR to text
//   write_bytecode IR to bytecode
//   read_bytecode  bytecode to IR, not verified
//   build          the same module made through the C++ builders
//   destroy        freeing a loaded module
//   parse_verify_print, read_bytecode_verify
//                  the pipelines the targets in docs/performance.md name
//
// Each iteration works in a fresh context, made and torn down off the clock,
// so that no iteration finds the attributes of the one before.
#include <cstring>

#include "BenchSupport.h"
#include "omta/Bytecode/Bytecode.h"
#include "omta/IR/Verifier.h"
#include "omta/Parser/Parser.h"
#include "vorn/raw_ostream.h"

using namespace omta;
using namespace omta::tazu::bench;

namespace {

[[noreturn]] void broken(benchmark::State &state, const char *what) {
  state.SkipWithError(what);
  std::fprintf(stderr, "%s\n", what);
  std::exit(1);
}

OwningOpRef<ModuleOp> parse(benchmark::State &state, OMTAContext &context, const Workload &workload) {
  OwningOpRef<ModuleOp> module = parseSourceString(workload.text, &context, "workload.omta");
  if (!module) broken(state, "the workload does not parse");
  return module;
}

OwningOpRef<ModuleOp> read(benchmark::State &state, OMTAContext &context, const Workload &workload) {
  OwningOpRef<ModuleOp> module = readBytecode(workload.bytecode, &context, "workload.omtabc");
  if (!module) broken(state, "the workload's bytecode does not read");
  return module;
}

void checkVerifies(benchmark::State &state, ModuleOp module) {
  if (failed(verify(module.getOperation()))) broken(state, "the workload does not verify");
}

std::string print(ModuleOp module) {
  std::string out;
  vorn::raw_string_ostream os(out);
  OpPrintingFlags flags;
  module.getOperation()->print(os, flags.assumeVerified());
  os.flush();
  return out;
}

// Runs `phase` once per iteration in a fresh context. What it returns (the
// module it made, the text it printed) is dropped off the clock, and so is
// the context.
template <typename Phase> void runInFreshContext(benchmark::State &state, Phase phase) {
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<OMTAContext> context = makeContext();
    state.ResumeTiming();
    auto made = phase(*context);
    benchmark::DoNotOptimize(made);
    state.PauseTiming();
    { auto dropped = std::move(made); }
    context.reset();
    state.ResumeTiming();
  }
}

void registerAll() {
  registerOverWorkloads("lower_bound", [](benchmark::State &state, const Workload &w) {
    for (auto _ : state) {
      size_t lines = 0;
      const char *p = w.text.data(), *end = p + w.text.size();
      while (const void *nl = std::memchr(p, '\n', static_cast<size_t>(end - p))) {
        ++lines;
        p = static_cast<const char *>(nl) + 1;
      }
      benchmark::DoNotOptimize(lines);
    }
    reportPerOp(state, w, w.text.size());
  });

  registerOverWorkloads("parse_text", [](benchmark::State &state, const Workload &w) {
    runInFreshContext(state, [&](OMTAContext &context) { return parse(state, context, w); });
    reportPerOp(state, w, w.text.size());
  });

  registerOverWorkloads("verify", [](benchmark::State &state, const Workload &w) {
    std::unique_ptr<OMTAContext> context = makeContext();
    OwningOpRef<ModuleOp> module = parse(state, *context, w);
    for (auto _ : state) checkVerifies(state, module.get());
    reportPerOp(state, w, w.text.size());
  });

  registerOverWorkloads("print_text", [](benchmark::State &state, const Workload &w) {
    std::unique_ptr<OMTAContext> context = makeContext();
    OwningOpRef<ModuleOp> module = parse(state, *context, w);
    for (auto _ : state) {
      std::string text = print(module.get());
      benchmark::DoNotOptimize(text.data());
      state.PauseTiming();
      if (text != w.text) broken(state, "printing the parsed workload changed it");
      text = std::string();
      state.ResumeTiming();
    }
    reportPerOp(state, w, w.text.size());
  });

  registerOverWorkloads("write_bytecode", [](benchmark::State &state, const Workload &w) {
    std::unique_ptr<OMTAContext> context = makeContext();
    OwningOpRef<ModuleOp> module = parse(state, *context, w);
    for (auto _ : state) {
      std::string out;
      vorn::raw_string_ostream os(out);
      if (failed(writeBytecode(module.get().getOperation(), os))) broken(state, "bytecode writing failed");
      os.flush();
      benchmark::DoNotOptimize(out.data());
      state.PauseTiming();
      out = std::string();
      state.ResumeTiming();
    }
    reportPerOp(state, w, w.bytecode.size());
  });

  registerOverWorkloads("read_bytecode", [](benchmark::State &state, const Workload &w) {
    runInFreshContext(state, [&](OMTAContext &context) { return read(state, context, w); });
    reportPerOp(state, w, w.bytecode.size());
  });

  registerOverWorkloads("build", [](benchmark::State &state, const Workload &w) {
    runInFreshContext(state, [&](OMTAContext &context) {
      return buildWorkload(context, {w.numOps, /*seed=*/1, w.shape});
    });
    reportPerOp(state, w, w.text.size());
  });

  registerOverWorkloads("destroy", [](benchmark::State &state, const Workload &w) {
    for (auto _ : state) {
      state.PauseTiming();
      std::unique_ptr<OMTAContext> context = makeContext();
      OwningOpRef<ModuleOp> module = parse(state, *context, w);
      state.ResumeTiming();
      module.reset();
      state.PauseTiming();
      context.reset();
      state.ResumeTiming();
    }
    reportPerOp(state, w, w.text.size());
  });

  registerOverWorkloads("parse_verify_print", [](benchmark::State &state, const Workload &w) {
    runInFreshContext(state, [&](OMTAContext &context) {
      OwningOpRef<ModuleOp> module = parse(state, context, w);
      checkVerifies(state, module.get());
      return std::make_pair(std::move(module), print(module.get()));
    });
    reportPerOp(state, w, w.text.size());
  });

  registerOverWorkloads("parse_verify", [](benchmark::State &state, const Workload &w) {
    runInFreshContext(state, [&](OMTAContext &context) {
      OwningOpRef<ModuleOp> module = parse(state, context, w);
      checkVerifies(state, module.get());
      return module;
    });
    reportPerOp(state, w, w.text.size());
  });

  registerOverWorkloads("read_bytecode_verify", [](benchmark::State &state, const Workload &w) {
    runInFreshContext(state, [&](OMTAContext &context) {
      OwningOpRef<ModuleOp> module = read(state, context, w);
      checkVerifies(state, module.get());
      return module;
    });
    reportPerOp(state, w, w.bytecode.size());
  });
}

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  registerAll();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
