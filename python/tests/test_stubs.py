# SPDX-License-Identifier: Apache-2.0
"""The package's type stubs agree with the package, and the examples type-check against them."""
import os
import pathlib
import subprocess
import sys

import pytest

import tazu

HERE = pathlib.Path(__file__).resolve().parent
PACKAGE_ROOT = pathlib.Path(tazu.__file__).resolve().parents[1]


def run(*args):
    env = dict(os.environ, PYTHONPATH=str(PACKAGE_ROOT))
    return subprocess.run([sys.executable, "-m", *args], env=env, capture_output=True, text=True, cwd=PACKAGE_ROOT)


def test_stubtest_finds_no_difference():
    pytest.importorskip("mypy.stubtest")
    result = run("mypy.stubtest", "tazu", "--allowlist", str(HERE.parent / "stubtest-allowlist.txt"))
    assert result.returncode == 0, result.stdout + result.stderr


def test_examples_type_check():
    pytest.importorskip("mypy")
    examples = sorted((HERE.parents[1] / "examples" / "python").glob("*.py"))
    assert examples
    result = run("mypy", "--strict", "--no-incremental", "--cache-dir=/dev/null", *map(str, examples))
    assert result.returncode == 0, result.stdout + result.stderr
