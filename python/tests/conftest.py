# SPDX-License-Identifier: Apache-2.0
import os
import pathlib

import pytest

import tazu

ROOT = pathlib.Path(__file__).resolve().parents[2]


@pytest.fixture
def ctx():
    return tazu.Context(threads=1)


@pytest.fixture
def example_text():
    def read(name):
        return (ROOT / "examples" / name).read_text()
    return read


def tool_environment():
    """The environment for running the project's own programs: without the sanitizer runtime that a sanitized
    build preloads into the interpreter, which those programs link in themselves."""
    env = dict(os.environ)
    env.pop("LD_PRELOAD", None)
    return env


@pytest.fixture
def tazu_opt():
    path = os.environ.get("TAZU_OPT")
    if not path:
        pytest.skip("TAZU_OPT names no tazu-opt to compare with")
    return path
