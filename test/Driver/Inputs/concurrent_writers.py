#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
# Runs several tazu-opt processes at once, each with its own input, all
# writing the same output file, for a few rounds; after each round the file
# must hold exactly the whole output of one of them.
#   concurrent_writers.py TAZU_OPT WORK_DIR
import os
import subprocess
import sys

WRITERS = 8
ROUNDS = 5

tazu_opt, work = sys.argv[1], sys.argv[2]
os.makedirs(work, exist_ok=True)
output = os.path.join(work, "out.omta")

# Inputs of different sizes, so that a mix of two would show.
inputs = []
for writer in range(WRITERS):
    body = "".join(f"  %c{i} = builtin.constant {writer * 1000 + i} : i32\n" for i in range(200 * (writer + 1)))
    path = os.path.join(work, f"in{writer}.omta")
    with open(path, "w") as f:
        f.write(f"builtin.func @writer{writer}() {{\n{body}}}\n")
    inputs.append(path)
expected = {subprocess.run([tazu_opt, path], check=True, capture_output=True).stdout for path in inputs}

for round in range(ROUNDS):
    runs = [subprocess.Popen([tazu_opt, path, "-o", output]) for path in inputs]
    if any(run.wait() != 0 for run in runs):
        sys.exit(f"round {round}: a writer failed")
    with open(output, "rb") as f:
        if f.read() not in expected:
            sys.exit(f"round {round}: the output is no writer's whole output")
leftovers = [name for name in os.listdir(work) if ".tmp-" in name]
if leftovers:
    sys.exit(f"temporary files left: {leftovers}")
