#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Runs tazu-opt on the examples and on generated multi-function workloads
with --threads=1 and --threads=8, printing and through function passes, and checks that standard output (text and
bytecode), standard error and the exit status are the same byte for byte.

Usage: compare-threads.py TAZU_OPT EXAMPLES_DIR WORKLOAD_PY WORK_DIR [EXTRA_FLAG ...]
"""
import os
import subprocess
import sys

MODES = [[], ["--emit-bytecode"], ["--print-generic"], ["--print-debuginfo"],
         # Function passes run on the threads too.
         ["--pass-pipeline=builtin.module(builtin.func(cse,canonicalize))", "--pass-statistics"],
         ["--canonicalize", "--cse", "--strip-debuginfo", "--print-debuginfo"]]


def generated_inputs(workload, work_dir):
    """A workload of many functions; the same with faults in some functions
    and a use of a module-level value in others; with aliases, comments and
    strings holding brackets; and with a syntax error."""
    clean = os.path.join(work_dir, "many.omta")
    subprocess.run([sys.executable, workload, "50000", clean, "--funcs", "200"], check=True)
    with open(clean) as f:
        text = f.read()
    faulty_parts = ["%outer = builtin.constant 5 : i32\n"]
    for index, part in enumerate(text.split("builtin.func ")[1:]):
        body = "builtin.func " + part
        if index % 17 == 3:
            body = body.replace(": i32\n", ": i16\n", 1)  # a result type its operation refuses
        if index % 23 == 5:
            body = body.replace("{\n", "{\n  %use = builtin.addi %outer, %outer : i32\n", 1)
        faulty_parts.append(body)
    faulty = os.path.join(work_dir, "faulty.omta")
    with open(faulty, "w") as f:
        f.write("".join(faulty_parts))
    # Text the parser reads a function at a time: aliases first, brackets in
    # strings and comments, a function whose body starts on its own line.
    functions = ["builtin.func " + part for part in text.split("builtin.func ")[1:]]
    decorated = ["!ptr = !vorn.ptr<1>\n#seven = 7 : i32\n"]
    for index, body in enumerate(functions):
        if index % 5 == 1:
            body = body.replace("{\n", "{\n  // a } in a comment {\n  %s = \"builtin.constant\"() "
                                "{value = 1 : i32, note = \"} {\\\"( ]\"} : () -> i32\n", 1)
        if index % 7 == 2:
            body = body.replace(" {\n", "\n{\n  %seven = builtin.constant #seven\n", 1).replace("(!vorn.ptr<1>)", "(!ptr)")
        decorated.append(body)
    parallel = os.path.join(work_dir, "parallel.omta")
    with open(parallel, "w") as f:
        f.write("".join(decorated))
    # A syntax error in one function, an unknown operation in a later one:
    # the first is reported, as on one thread.
    broken = list(decorated)
    broken[7] = broken[7].replace(" : i32\n", " i32\n", 1)
    broken[150] = broken[150].replace("tazu.prefetch", "tazu.prefetsh", 1)
    broken_path = os.path.join(work_dir, "syntax-error.omta")
    with open(broken_path, "w") as f:
        f.write("".join(broken))
    return [clean, faulty, parallel, broken_path]


def damaged_copies(bytecode, data):
    """The bytecode with a byte changed in the frame of one function or of
    two, and cut short: each fails at the checksum, before any frame is read
    (the unit tests of frames make the checksum right to reach the frames)."""
    copies = []
    def change(d, *fractions):
        for fraction in fractions:
            at = int(len(d) * fraction)
            d = d[:at] + b"\xff" + d[at + 1:]
        return d
    # The tables fill the first part of the file, the IR section the rest.
    for name, damage in (("changed", lambda d: change(d, 0.93)), ("changed-twice", lambda d: change(d, 0.85, 0.97)),
                         ("cut", lambda d: d[:len(d) * 9 // 10])):
        path = bytecode + "." + name
        with open(path, "wb") as f:
            f.write(damage(data))
        copies.append(path)
    return copies


def run(tazu_opt, args):
    result = subprocess.run([tazu_opt] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return result.returncode, result.stdout, result.stderr


def main(argv):
    tazu_opt, examples, workload, work_dir = argv[1:5]
    extra = argv[5:]
    os.makedirs(work_dir, exist_ok=True)
    inputs = sorted(os.path.join(examples, name) for name in os.listdir(examples) if name.endswith(".omta"))
    generated = generated_inputs(workload, work_dir)
    inputs += generated
    # The printed form, one module around the functions, is read in parallel too.
    status, data, _ = run(tazu_opt, extra + ["--threads=1", generated[0], "-o", "-"])
    if status == 0:
        printed = os.path.join(work_dir, "many-printed.omta")
        with open(printed, "wb") as f:
            f.write(data)
        inputs.append(printed)
    # The bytecode of every input that verifies is read back in parallel too.
    for path in list(inputs):
        status, data, _ = run(tazu_opt, extra + ["--threads=1", "--emit-bytecode", path, "-o", "-"])
        if status == 0:
            bytecode = os.path.join(work_dir, os.path.basename(path) + "bc")
            with open(bytecode, "wb") as f:
                f.write(data)
            inputs.append(bytecode)
            if path.endswith("many.omta"):
                inputs += damaged_copies(bytecode, data)
    mismatches = 0
    for path in inputs:
        for mode in MODES:
            one = run(tazu_opt, extra + ["--threads=1"] + mode + [path])
            eight = run(tazu_opt, extra + ["--threads=8"] + mode + [path])
            what = " ".join(mode + [path])
            for name, a, b in zip(("exit status", "standard output", "standard error"), one, eight):
                if a != b:
                    print("mismatch in %s: %s" % (name, what))
                    mismatches += 1
    print("%d inputs, %d modes: %d mismatches" % (len(inputs), len(MODES), mismatches))
    return 1 if mismatches else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
