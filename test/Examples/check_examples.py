# SPDX-License-Identifier: Apache-2.0
"""Every kernel in examples/ parses, verifies, prints back stably and
survives the bytecode round trip unchanged."""
import pathlib
import subprocess
import sys

opt, examples = sys.argv[1], pathlib.Path(sys.argv[2])
failures = 0
files = sorted(examples.glob("*.omta"))
if not files:
    sys.exit("no examples found in %s" % examples)
for path in files:
    text = subprocess.run([opt, str(path)], capture_output=True, text=True)
    if text.returncode != 0:
        print("%s: does not verify:\n%s" % (path.name, text.stderr))
        failures += 1
        continue
    again = subprocess.run([opt, "-"], input=text.stdout, capture_output=True, text=True)
    bc = subprocess.run([opt, "--emit-bytecode", str(path), "-o", "-"], capture_output=True)
    back = subprocess.run([opt, "-"], input=bc.stdout, capture_output=True)
    if again.stdout != text.stdout:
        print("%s: printing is not stable" % path.name)
        failures += 1
    if back.returncode != 0 or back.stdout.decode() != text.stdout:
        print("%s: bytecode round trip differs:\n%s" % (path.name, back.stderr.decode()))
        failures += 1
sys.exit(1 if failures else 0)
