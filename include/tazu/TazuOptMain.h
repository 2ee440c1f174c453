// SPDX-License-Identifier: Apache-2.0
// The body of the tazu-opt driver, as a library function, so that a project
// with passes of its own can build its own driver around it.
#pragma once

namespace omta {
class PassRegistry;
}

namespace omta::tazu {

// Runs the driver on the command line `argc`/`argv`, offering the passes of
// `registry`, and returns the process exit status. Meant to be returned from
// main: unless --free-on-exit is given, the IR it read is left for the
// process exit to reclaim.
int tazuOptMain(int argc, char **argv, PassRegistry &registry);

} // namespace omta::tazu
