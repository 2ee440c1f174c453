#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Whole-run ratios of one tazu-opt against another (today's against a new
one) on the reference workload, and a thread-scaling table of the new one.

Usage: ratios.py OLD_TAZU_OPT NEW_TAZU_OPT WORK_DIR [--runs N] [--ops N]

Writes the workloads into WORK_DIR (bench/workload.py), times each command
with /usr/bin/time -v, old and new in turn, and prints Markdown tables of the
medians: wall seconds, peak resident memory and the old/new ratio of each
pair; then, for the 1000-function workload, the phases of --timing at 1, 2,
4, 8 and all cores. Output goes to /dev/null.
"""
import os
import re
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def timed(command):
    """Wall seconds and peak resident MiB of one run."""
    result = subprocess.run(["/usr/bin/time", "-v"] + command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                            text=True)
    wall = re.search(r"Elapsed \(wall clock\) time.*: (?:(\d+):)?(\d+):([\d.]+)", result.stderr)
    hours, minutes, seconds = wall.groups()
    elapsed = int(hours or 0) * 3600 + int(minutes) * 60 + float(seconds)
    peak = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", result.stderr).group(1)) / 1024
    return elapsed, peak


def phases(command):
    result = subprocess.run(command + ["--timing"], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    found = {}
    for line in result.stderr.splitlines():
        match = re.match(r"\s+(\S.*?)\s+([\d.]+)\s+[\d.]+%$", line)
        if match:
            found[match.group(1)] = float(match.group(2))
    return found


def main(argv):
    args = argv[1:]
    runs, ops = 5, 1000000
    if "--runs" in args:
        i = args.index("--runs")
        runs = int(args[i + 1])
        del args[i:i + 2]
    if "--ops" in args:
        i = args.index("--ops")
        ops = int(args[i + 1])
        del args[i:i + 2]
    old, new, work = args
    os.makedirs(work, exist_ok=True)
    generator = os.path.join(HERE, "workload.py")
    one = os.path.join(work, "one.omta")
    many = os.path.join(work, "many.omta")
    small = os.path.join(work, "one-tenth.omta")
    subprocess.run([sys.executable, generator, str(ops), one], check=True)
    subprocess.run([sys.executable, generator, str(ops), many, "--funcs", "1000"], check=True)
    subprocess.run([sys.executable, generator, str(ops // 10), small], check=True)
    # Each tazu-opt reads bytecode it wrote itself (the format may differ).
    one_bc, many_bc, small_bc = one + "bc", many + "bc", small + "bc"
    for tool, suffix in ((old, ".old"), (new, "")):
        for text, bytecode in ((one, one_bc), (many, many_bc), (small, small_bc)):
            subprocess.run([tool, text, "--emit-bytecode", "-o", bytecode + suffix], check=True)

    rows = [
        ("text, one function", [one]),
        ("text, 1000 functions", [many]),
        ("bytecode to text, one function", [one_bc]),
        ("bytecode to bytecode, one function", [one_bc, "--emit-bytecode"]),
        ("bytecode to text, 1000 functions", [many_bc]),
        ("bytecode to bytecode, 1000 functions", [many_bc, "--emit-bytecode"]),
    ]
    print("| run (%d ops) | today s | new s | today/new | today MiB | new MiB |" % ops)
    print("|---|---|---|---|---|---|")
    for name, arguments in rows:
        pairs = []
        old_arguments = [a + ".old" if a.endswith("bc") else a for a in arguments]
        for _ in range(runs):
            a = timed([old] + old_arguments + ["-o", "/dev/null"])
            b = timed([new] + arguments + ["-o", "/dev/null"])
            pairs.append((a, b))
        ratio = statistics.median(a[0] / b[0] for a, b in pairs)
        med = lambda values: statistics.median(values)
        print("| %s | %.2f | %.2f | %.2f | %.0f | %.0f |" %
              (name, med(a[0] for a, _ in pairs), med(b[0] for _, b in pairs), ratio,
               med(a[1] for a, _ in pairs), med(b[1] for _, b in pairs)))

    print()
    print("| growth, one function, %d to %d ops (new) | phase ms small | phase ms large | ratio |" % (ops // 10, ops))
    print("|---|---|---|---|")
    small_phases = phases([new, small, "-o", "/dev/null", "--threads=1"])
    large_phases = phases([new, one, "-o", "/dev/null", "--threads=1"])
    # The bytecode run adds its own phases; verify and reading the input stay the text run's.
    for found, arguments in ((small_phases, small_bc), (large_phases, one_bc)):
        for phase, ms in phases([new, arguments, "--emit-bytecode", "-o", "/dev/null", "--threads=1"]).items():
            found.setdefault(phase, ms)
    for phase in ("read input", "parse text", "read bytecode", "verify", "print text", "write bytecode"):
        if phase in small_phases and phase in large_phases and small_phases[phase] > 0:
            print("| %s | %.1f | %.1f | %.1f |" % (phase, small_phases[phase], large_phases[phase],
                                                 large_phases[phase] / small_phases[phase]))

    print()
    cores = os.cpu_count() or 1
    counts = sorted({1, 2, 4, 8, cores})
    print("| 1000 functions, phase (ms, median of %d) | %s |" % (runs, " | ".join("%d threads" % n for n in counts)))
    print("|---|%s" % ("---|" * len(counts)))
    table = {}
    for n in counts:
        samples = [phases([new, many, "-o", "/dev/null", "--threads=%d" % n]) for _ in range(runs)]
        samples += [phases([new, many_bc, "-o", "/dev/null", "--emit-bytecode", "--threads=%d" % n])
                    for _ in range(runs)]
        for sample in samples:
            for phase, ms in sample.items():
                table.setdefault(phase, {}).setdefault(n, []).append(ms)
    for phase in ("parse text", "read bytecode", "verify", "print text", "write bytecode"):
        if phase in table:
            cells = ["%.0f" % statistics.median(table[phase][n]) if n in table[phase] else "-" for n in counts]
            print("| %s | %s |" % (phase, " | ".join(cells)))
    for n in counts:
        walls = [timed([new, many, "-o", "/dev/null", "--threads=%d" % n])[0] for _ in range(runs)]
        table.setdefault("whole run, text (s)", {})[n] = statistics.median(walls)
    print("| whole run, text (s) | %s |" % " | ".join("%.2f" % table["whole run, text (s)"][n] for n in counts))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
