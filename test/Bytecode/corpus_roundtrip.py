#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Round trip of the textual test corpus through bytecode.

For every part (see SPLIT) of every .omta file under the given folders that
tazu-opt accepts, text -> bytecode -> text must print exactly as
text -> text does (custom and generic form, with and without locations), and
writing bytecode from the bytecode must give the same bytes.

usage: corpus_roundtrip.py TAZU_OPT FOLDER...
"""
import pathlib
import re
import subprocess
import sys

# Parts are separated by `// -----` (split input files) and `//--- name`
# (files cut up by split-file).
SPLIT = re.compile(r"^(?:// -----\s*|//--- .*)$", re.MULTILINE)
FLAG_SETS = [[], ["--print-debuginfo"], ["--print-generic", "--print-debuginfo"]]


def run(tool, args, data):
    result = subprocess.run([tool, "--allow-unregistered-dialect", *args, "-"], input=data,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
    return result.returncode, result.stdout


def check_part(tool, source, where):
    """Returns None when the part is not valid IR, else a list of failures."""
    if run(tool, [], source)[0] != 0:
        return None
    rc, bytecode = run(tool, ["--emit-bytecode"], source)
    if rc != 0:
        return [f"{where}: valid IR, but writing bytecode fails"]
    failures = []
    for flags in FLAG_SETS:
        rc_text, text = run(tool, flags, source)
        rc_bc, from_bytecode = run(tool, flags, bytecode)
        if rc_text != 0 or rc_bc != 0 or text != from_bytecode:
            failures.append(f"{where} {' '.join(flags) or '(no flags)'}: bytecode prints differently\n"
                            f"--- text\n{text.decode(errors='replace')}\n"
                            f"--- via bytecode\n{from_bytecode.decode(errors='replace')}")
    rc, again = run(tool, ["--emit-bytecode"], bytecode)
    if rc != 0 or again != bytecode:
        failures.append(f"{where}: writing bytecode read from bytecode gives other bytes")
    return failures


def main():
    tool, folders = sys.argv[1], sys.argv[2:]
    checked, failures = 0, []
    for folder in folders:
        for path in sorted(pathlib.Path(folder).rglob("*.omta")):
            parts = SPLIT.split(path.read_text(encoding="utf-8", errors="replace"))
            for index, part in enumerate(parts):
                result = check_part(tool, part.encode(), f"{path} part {index + 1}")
                if result is not None:
                    checked += 1
                    failures += result
    for failure in failures:
        print(failure)
    print(f"{checked} parts round-tripped, {len(failures)} failures")
    if checked == 0:
        print("no valid IR found: is the corpus path right?")
    return 1 if failures or checked == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
