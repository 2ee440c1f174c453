# SPDX-License-Identifier: Apache-2.0
# lit configuration of the lowering example's tests: the paths of the
# example's driver, FileCheck and not, and the build folder, come as --param
# from CMake.
import re

import lit.formats

config.name = "Lowering"
config.test_format = lit.formats.ShTest(execute_external=False)
config.suffixes = [".omta"]
# What lit writes (its record of test times) goes to the build tree.
config.test_exec_root = lit_config.params.get("exec_root", config.test_source_root)

for name, param in (("lowering-opt", "lowering_opt"), ("FileCheck", "filecheck"), ("not", "not_tool")):
    path = lit_config.params.get(param)
    if not path:
        lit_config.fatal("run through ctest, which gives --param " + param)
    config.substitutions.append((r"(?<![\w./-])" + re.escape(name) + r"(?![\w./-])", path))
