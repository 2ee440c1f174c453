# SPDX-License-Identifier: Apache-2.0
"""Every IR example of the documentation runs: each ```omta block of README.md
and of docs/ is a complete input file that verifies, or, when it carries
expected-* annotations, passes --verify-diagnostics (with --split-input-file
when it has parts). Fences carry a language tag, so that a fragment is never
mistaken for a runnable example."""
import pathlib
import re
import subprocess
import sys
import tempfile

opt, root = sys.argv[1], pathlib.Path(sys.argv[2])
pages = [root / "README.md"] + sorted((root / "docs").rglob("*.md"))
fence = re.compile(r"^(\s*)(```+|~~~+)(.*)$")
failures = 0
examples = 0


def blocks(path):
    """Yields (line, tag, text) of each fenced block of a Markdown page."""
    lines = path.read_text(encoding="utf-8").splitlines()
    i = 0
    while i < len(lines):
        m = fence.match(lines[i])
        if not m:
            i += 1
            continue
        marker, tag, start = m.group(2), m.group(3).strip(), i + 1
        body = []
        i += 1
        while i < len(lines) and not lines[i].strip().startswith(marker):
            body.append(lines[i])
            i += 1
        i += 1
        yield start, tag, "\n".join(body) + "\n"


with tempfile.TemporaryDirectory() as tmp:
    for page in pages:
        if not page.exists():
            continue
        name = page.relative_to(root)
        for line, tag, text in blocks(page):
            if not tag:
                print("%s:%d: a fenced block without a language tag (use omta for IR, text for fragments)" % (name, line))
                failures += 1
                continue
            if tag.split()[0] != "omta":
                continue
            examples += 1
            source = pathlib.Path(tmp) / ("%s-%d.omta" % (str(name).replace("/", "_"), line))
            source.write_text(text, encoding="utf-8")
            args = [opt, str(source), "-o", "/dev/null"]
            if "expected-" in text:
                args.append("--verify-diagnostics")
                if re.search(r"^// -----", text, re.M):
                    args.append("--split-input-file")
            run = subprocess.run(args, capture_output=True, text=True)
            if run.returncode != 0:
                print("%s:%d: the example does not %s:\n%s" % (
                    name, line, "pass --verify-diagnostics" if "expected-" in text else "verify", run.stderr))
                failures += 1
if examples == 0:
    sys.exit("no omta examples found under %s" % root)
sys.exit(1 if failures else 0)
