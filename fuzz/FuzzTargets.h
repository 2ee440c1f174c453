// SPDX-License-Identifier: Apache-2.0
// The properties the fuzzers check, as plain functions: the libFuzzer entry
// points and the replay driver (which runs in every test build) share them.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "vorn/ArrayRef.h"

namespace omta::tazu::fuzz {

// What a broken property looks like; none when the input behaved.
using Fault = std::optional<std::string>;

class Session;

struct Target {
  std::string_view name;
  std::string_view summary;
  Fault (*run)(Session &session, std::string_view input);
};

// Runs targets on inputs one after the other, each in the same context (made
// once, with every dialect loaded) brought back to its pristine state after
// the input: one per process, or per thread that runs targets.
class Runner {
public:
  Runner();
  ~Runner();
  Runner(const Runner &) = delete;
  Runner &operator=(const Runner &) = delete;
  Fault run(const Target &target, std::string_view input);

private:
  std::unique_ptr<Session> session;
};

// Every target, in a fixed order.
vorn::ArrayRef<Target> getTargets();
const Target *findTarget(std::string_view name);

// Bytecode of the textual IR `text`, none when it does not parse or the
// writer fails. Seeds the bytecode target from the textual corpus.
std::optional<std::string> textToBytecode(std::string_view text);

// Every operation name the loaded dialects register, for the dictionary.
std::string registeredOperationNames();

} // namespace omta::tazu::fuzz
