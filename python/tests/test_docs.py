# SPDX-License-Identifier: Apache-2.0
"""The Python blocks of docs/python.md run, in order, in one namespace."""
import pathlib
import re

PAGE = pathlib.Path(__file__).resolve().parents[2] / "docs" / "python.md"


def test_the_python_page_runs():
    blocks = re.findall(r"```python\n(.*?)```", PAGE.read_text(), re.S)
    assert len(blocks) >= 5
    namespace: dict = {}
    for index, block in enumerate(blocks):
        exec(compile(block, f"{PAGE.name} block {index + 1}", "exec"), namespace)
