// SPDX-License-Identifier: Apache-2.0
// The body of the tazu-opt driver, as a library function, so that a project
// with passes of its own can build its own driver around it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace omta {
class OMTAContext;
class PassRegistry;
} // namespace omta

namespace omta::tazu {

// What a driver built on tazuOptMain adds to it.
struct TazuOptConfig {
  // The name its messages and reports begin with ("custom-opt: ..."); empty:
  // the last component of argv[0].
  std::string toolName;
  // Called with every context the driver makes (one per input, or per part
  // of a split input), after the standard dialects are loaded and before
  // anything is read into it or any pass is initialized there: the place to
  // load a dialect of one's own or attach interface implementations.
  std::function<void(OMTAContext &)> setUpContext;
  // A flag of the driver's own: `--name` or `--name=VALUE`, listed in --help.
  struct Flag {
    std::string name;
    std::string help;
    // Takes the value (nothing for a bare `--name`); returns what is wrong
    // with it, which the driver reports before it stops, or nothing.
    std::function<std::optional<std::string>(std::optional<std::string_view> value)> handle;
  };
  std::vector<Flag> flags;
};

// Runs the driver on the command line `argc`/`argv`, offering the passes of
// `registry`, and returns the process exit status. Meant to be returned from
// main: unless --free-on-exit is given, the IR it read is left for the
// process exit to reclaim.
int tazuOptMain(int argc, char **argv, PassRegistry &registry);
// The same, with what `config` adds.
int tazuOptMain(int argc, char **argv, PassRegistry &registry, const TazuOptConfig &config);

} // namespace omta::tazu
