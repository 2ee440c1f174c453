# SPDX-License-Identifier: Apache-2.0
# lit configuration of the textual tests. Run through the generated
# lit.site.cfg.py in the build tree, which says where the tools are.
import os
import re

import lit.formats

config.name = "Tazu"
config.test_format = lit.formats.ShTest(execute_external=False)
config.suffixes = [".omta"]
# The client project and the harness itself are not tests.
config.excludes = ["client", "CMakeLists.txt", "lit.cfg.py", "lit.site.cfg.py.in"]

if not hasattr(config, "tazu_opt"):
    lit_config.fatal("run lit on the build tree's test folder (lit.site.cfg.py), not on the sources")


def tool(name, path):
    # The bare word only: not a part of a longer name or of a path.
    return (r"(?<![\w./-])" + re.escape(name) + r"(?![\w./-])", path)


# Sanitized builds of tazu-opt free the IR before exiting by default, so the
# bare tool is leak-checked too, and scripts can be given its path alone.
config.substitutions.append(tool("tazu-opt", config.tazu_opt))
config.substitutions.append(tool("FileCheck", config.filecheck))
config.substitutions.append(tool("not", config.not_tool))

# The LLVM tools directory also provides count and split-file if a test wants them.
tool_dirs = [os.path.dirname(config.tazu_opt), os.path.dirname(config.filecheck)]
config.environment["PATH"] = os.pathsep.join(tool_dirs + [config.environment.get("PATH", os.environ.get("PATH", ""))])
