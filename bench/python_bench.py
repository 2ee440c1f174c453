#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""What the Python package costs next to the C++ it wraps.

    python_bench.py builders N [--repeat K]
        Builds the reference workload's five-operation mix (local id, constant,
        1D load, store, prefetch), N operations in one function, through the
        generated builders; prints processor nanoseconds per operation (the
        median of K runs). tazu-bench-builders builds the same mix through the C++ builders.

    python_bench.py phases FILE [--threads T] [--repeat K]
        tazu.parse, Module.verify and str() of FILE, each the median of K runs,
        in milliseconds; `tazu-opt --timing --threads=T FILE -o /dev/null`
        reports the same phases of the driver.

Run with the build's package on PYTHONPATH (PYTHONPATH=build/python).
"""
import argparse
import statistics
import time

import tazu


def build_mix(n):
    ctx = tazu.Context(threads=1)
    module = tazu.Module.create(ctx)
    ptr = tazu.PointerType.get(ctx, 1)
    i32 = tazu.IntegerType.get(ctx, 32)
    kernel = tazu.builtin.func(tazu.Builder.at_end(module.body), "kernel", [ptr, ptr])
    src, dst = kernel.arguments
    b = tazu.Builder.at_end(kernel.body)
    local_id_x, constant = tazu.ops.local_id_x, tazu.builtin.constant
    blockload, blockstore, prefetch = tazu.ops.blockload, tazu.ops.blockstore, tazu.ops.prefetch
    start = time.process_time()  # processor time, as the C++ benchmark counts it
    for i in range(n // 5):
        local_id_x(b, i32)
        constant(b, i % 1024, i32)
        v = blockload(b, i32, src)
        blockstore(b, dst, v)
        prefetch(b, src)
    elapsed = time.process_time() - start
    module.verify()
    return elapsed / n * 1e9


def phases(path, threads):
    ctx = tazu.Context(threads=threads)
    with open(path) as f:
        text = f.read()
    t0 = time.perf_counter()
    module = tazu.parse(ctx, text, filename=path)
    t1 = time.perf_counter()
    module.verify()
    t2 = time.perf_counter()
    printed = str(module)
    t3 = time.perf_counter()
    assert printed
    return (t1 - t0) * 1e3, (t2 - t1) * 1e3, (t3 - t2) * 1e3


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("what", choices=["builders", "phases"])
    parser.add_argument("arg")
    parser.add_argument("--threads", type=int, default=1)
    parser.add_argument("--repeat", type=int, default=5)
    args = parser.parse_args()
    if args.what == "builders":
        runs = [build_mix(int(args.arg)) for _ in range(args.repeat)]
        print(f"build_mix/python/{args.arg}: {statistics.median(runs):.0f} ns per operation (median of {args.repeat})")
    else:
        runs = [phases(args.arg, args.threads) for _ in range(args.repeat)]
        for index, name in enumerate(["parse", "verify", "print"]):
            print(f"{name:8} {statistics.median(run[index] for run in runs):10.1f} ms (median of {args.repeat})")


if __name__ == "__main__":
    main()
