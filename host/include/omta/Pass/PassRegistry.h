// SPDX-License-Identifier: Apache-2.0
// PassRegistry: the passes a tool offers, by argument name, each with a line
// of help and a factory. A driver is given one, so that a downstream tool can
// add its own passes to the standard ones.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "vorn/StringRef.h"

namespace omta {

class Pass;

class PassRegistry {
public:
  using PassFactory = std::function<std::unique_ptr<Pass>()>;

  struct Entry {
    std::string argument;
    std::string description;
    PassFactory factory;
  };

  // Registers `factory` under `argument`; a second registration of the same
  // argument replaces the first, so that a tool can override a standard pass.
  void registerPass(vorn::StringRef argument, vorn::StringRef description, PassFactory factory);

  // Null when no pass has that argument.
  const Entry *lookup(vorn::StringRef argument) const;

  // Every registered pass, sorted by argument name.
  const std::map<std::string, Entry, std::less<>> &entries() const { return passes; }

private:
  std::map<std::string, Entry, std::less<>> passes;
};

} // namespace omta
