# SPDX-License-Identifier: Apache-2.0
"""The facts the prose of the documentation restates agree with the
declarations, as the generated reference index (docs/reference/README.md,
kept current by reference.omta) lists them: a number of operations README.md
gives, and each list of operations marked in a page as
<!-- facts: PURITY --> ... <!-- /facts --> (PURITY as the index's "For
passes" column says it; `tazu.local_id.*` stands for the three dimensions)."""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1])
index = (root / "docs/reference/README.md").read_text(encoding="utf-8")
tazu = index.split("## Host operations")[0]
rows = [[cell.strip() for cell in line.strip().strip("|").split("|")] for line in tazu.splitlines()
        if line.startswith("|")]
column = rows[0].index("For passes")
purity = {}
for row in rows[2:]:
    name = re.match(r"\[`(tazu\.[^`]+)`\]", row[0])
    if name:
        purity[name.group(1)] = row[column]
failures = []

for count in re.findall(r"(\d+) (?:Tazu )?operations", (root / "README.md").read_text(encoding="utf-8")):
    if int(count) != len(purity):
        failures.append(f"README.md: the Tazu dialect has {len(purity)} operations, not {count}")

marked = re.compile(r"<!-- facts: ([^>]+?) -->(.*?)<!-- /facts -->", re.S)
for page in sorted((root / "docs").glob("*.md")):
    for m in marked.finditer(page.read_text(encoding="utf-8")):
        named = set()
        for name in re.findall(r"`(tazu\.[a-z0-9_.*]+)`", m.group(2)):
            if name.endswith(".*"):
                named |= {n for n in purity if n.startswith(name[:-1])}
            else:
                named.add(name)
        expected = {name for name, value in purity.items() if value == m.group(1)}
        if named != expected:
            failures.append(f"{page.relative_to(root)}: the operations that are '{m.group(1)}' are "
                            + ", ".join(sorted(expected)) + "; the page names " + ", ".join(sorted(named)))

for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
