# SPDX-License-Identifier: Apache-2.0
"""Runs neovim.lua in a headless Neovim against tazu-lsp and fails unless
every check passed. Exits 77 (CTest's skip) when Neovim is not installed.

usage: run_neovim.py TAZU_LSP
"""
import os
import shutil
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
checks = ["filetype", "commentstring", "syntax", "diagnostics", "message", "hover", "code action", "fixed",
          "rename"]

nvim = shutil.which("nvim")
if not nvim:
    print("SKIPPED: Neovim (nvim) is not installed")
    sys.exit(77)
with tempfile.TemporaryDirectory() as work:
    kernel = os.path.join(work, "kernel.omta")
    shutil.copy(os.path.join(here, "kernel.omta"), kernel)
    results = os.path.join(work, "results")
    env = dict(os.environ, TAZU_LSP=os.path.abspath(sys.argv[1]), TAZU_RESULTS=results,
               XDG_CONFIG_HOME=work, XDG_DATA_HOME=work, XDG_STATE_HOME=work, XDG_CACHE_HOME=work)
    run = subprocess.run([nvim, "--headless", "-i", "NONE", "-u", os.path.join(here, "neovim.lua"),
                          "-c", "lua Check()", kernel], env=env, cwd=work, timeout=120,
                         stdin=subprocess.DEVNULL, capture_output=True, text=True)
    lines = open(results).read().splitlines() if os.path.exists(results) else []
print("\n".join(lines))
if run.returncode != 0 or lines != ["ok " + name for name in checks]:
    print(run.stdout + run.stderr)
    sys.exit(1)
