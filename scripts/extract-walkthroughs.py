#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Writes the C++ of the walk-throughs of docs/architecture.md, for the test
that compiles them: the ```cpp blocks of the section "Adding an operation"
into tazu-walkthrough.inc, those of "Declaring a host operation" into
host-walkthrough.inc.
    extract-walkthroughs.py ARCHITECTURE_MD OUT_DIR"""
import pathlib
import re
import sys

page, out = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
sections = {"Adding an operation": "tazu-walkthrough.inc", "Declaring a host operation": "host-walkthrough.inc"}
code = {name: [] for name in sections.values()}
current, block, indent = None, None, ""
for number, line in enumerate(page.read_text(encoding="utf-8").splitlines(), 1):
    if line.startswith("## "):
        current = sections.get(line[3:].strip())
        continue
    fence = re.match(r"^(\s*)```(\w*)", line)
    if fence and block is None:
        if current and fence.group(2) == "cpp":
            block, indent = [f'#line {number + 1} "{page.name}"'], fence.group(1)
        else:
            block, indent = False, fence.group(1)  # another language: skipped
        continue
    if fence and block is not None:
        if block:
            code[current] += block
        block = None
        continue
    if block:
        block.append(line[len(indent):] if line.startswith(indent) else line)
out.mkdir(parents=True, exist_ok=True)
for name, lines in code.items():
    if not lines:
        sys.exit(f"{page}: no C++ block in the section that {name} comes from")
    text = "// Generated from " + page.name + " by extract-walkthroughs.py.\n" + "\n".join(lines) + "\n"
    target = out / name
    if not target.exists() or target.read_text(encoding="utf-8") != text:
        target.write_text(text, encoding="utf-8")
