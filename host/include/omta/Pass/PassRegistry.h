// SPDX-License-Identifier: Apache-2.0
// PassRegistry: the passes a tool offers, by argument name, each with a line
// of help and a factory, and what dialect libraries add to the standard
// passes. A driver is given one, so that a downstream tool can add its own
// passes to the standard ones.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vorn/StringRef.h"

namespace omta {

class OMTAContext;
class Pass;
class RewritePatternSet;
class SideEffectTable;

// What dialect libraries contribute to the standard passes without
// registering anything on their operations: patterns for canonicalize and
// the side effects of their operations for every pass that asks.
class PassExtensions {
public:
  using PatternFn = std::function<void(RewritePatternSet &, OMTAContext *)>;
  using SideEffectFn = std::function<void(SideEffectTable &, OMTAContext *)>;

  void addCanonicalizationPatterns(PatternFn fn) { patternFns.push_back(std::move(fn)); }
  void addSideEffects(SideEffectFn fn) { sideEffectFns.push_back(std::move(fn)); }

  void populateCanonicalizationPatterns(RewritePatternSet &patterns, OMTAContext *context) const;
  // The host's own effects, then every contribution.
  void populateSideEffects(SideEffectTable &table, OMTAContext *context) const;

private:
  std::vector<PatternFn> patternFns;
  std::vector<SideEffectFn> sideEffectFns;
};

class PassRegistry {
public:
  using PassFactory = std::function<std::unique_ptr<Pass>()>;

  struct Entry {
    std::string argument;
    std::string description;
    PassFactory factory;
  };

  PassRegistry() : extensions(std::make_shared<PassExtensions>()) {}

  // Registers `factory` under `argument`; a second registration of the same
  // argument replaces the first, so that a tool can override a standard pass.
  void registerPass(vorn::StringRef argument, vorn::StringRef description, PassFactory factory);
  // Registers `factory` under the argument and description of the passes it
  // makes.
  void registerPass(PassFactory factory);
  template <typename T> void registerPass() {
    registerPass([] { return std::unique_ptr<Pass>(std::make_unique<T>()); });
  }

  // Null when no pass has that argument.
  const Entry *lookup(vorn::StringRef argument) const;

  // Every registered pass, sorted by argument name.
  const std::map<std::string, Entry, std::less<>> &entries() const { return passes; }

  // Shared with the passes the registry makes, which keep it alive.
  PassExtensions &getExtensions() { return *extensions; }
  std::shared_ptr<const PassExtensions> shareExtensions() const { return extensions; }

private:
  std::map<std::string, Entry, std::less<>> passes;
  std::shared_ptr<PassExtensions> extensions;
};

} // namespace omta
