# SPDX-License-Identifier: Apache-2.0
"""The checked-in reference (docs/reference) is what the generator writes from
today's declarations and tests: run it into a fresh folder and compare."""
import filecmp
import pathlib
import subprocess
import sys
import tempfile

generator, tests, checked_in = sys.argv[1], sys.argv[2], pathlib.Path(sys.argv[3])
with tempfile.TemporaryDirectory() as tmp:
    fresh = pathlib.Path(tmp) / "reference"
    subprocess.run([generator, str(fresh), tests], check=True)
    new = {p.relative_to(fresh) for p in fresh.rglob("*") if p.is_file()}
    old = {p.relative_to(checked_in) for p in checked_in.rglob("*") if p.is_file()} if checked_in.is_dir() else set()
    stale = sorted(str(p) for p in new ^ old)
    stale += sorted(str(p) for p in new & old if not filecmp.cmp(fresh / p, checked_in / p, shallow=False))
    if stale:
        print("docs/reference is out of date (run scripts/update-reference.sh); differs: " + ", ".join(stale))
        sys.exit(1)
