# SPDX-License-Identifier: Apache-2.0
"""Threads: one context is used by one thread at a time, two contexts at once; long calls let other threads run."""
import threading

import tazu

LINE = "  %v{i} = tazu.blockload %p : (!vorn.ptr<1>) -> i32\n  tazu.blockstore %p, %v{i} : (!vorn.ptr<1>, i32)\n"


def kernel(n):
    return "func @k(%p: !vorn.ptr<1>) {\n" + "".join(LINE.format(i=i) for i in range(n)) + "}\n"


def round_trip(ctx, text):
    module = tazu.parse(ctx, text)
    module.verify()
    printed = str(module)
    again = tazu.read_bytecode(ctx, module.to_bytecode())
    assert str(again) == printed
    return printed


def run_threads(count, work):
    results, errors = [None] * count, []

    def body(index):
        try:
            results[index] = work(index)
        except BaseException as error:  # reported below, in the test's thread
            errors.append(error)

    threads = [threading.Thread(target=body, args=(i,)) for i in range(count)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert not errors, errors
    return results


def test_threads_on_one_context_take_turns():
    ctx = tazu.Context(threads=2)
    text = kernel(300)
    expected = round_trip(ctx, text)
    results = run_threads(4, lambda _: [round_trip(ctx, text) for _ in range(5)])
    assert all(printed == expected for batch in results for printed in batch)


def test_threads_on_two_contexts_give_what_one_after_the_other_gives():
    texts = [kernel(200), kernel(350)]
    sequential = [round_trip(tazu.Context(threads=1), text) for text in texts]
    concurrent = run_threads(2, lambda i: round_trip(tazu.Context(threads=1), texts[i]))
    assert concurrent == sequential


def test_a_module_built_on_one_thread_is_used_on_another():
    ctx = tazu.Context(threads=1)
    module = tazu.parse(ctx, kernel(50))
    values = run_threads(1, lambda _: [op.name for op in module.operation.walk()])
    assert len(values[0]) == 102


def test_parsing_lets_other_threads_run():
    """Parse releases the GIL: this thread keeps counting while another parses."""
    ctx = tazu.Context(threads=1)
    text = kernel(40000)
    done = threading.Event()
    counted = 0

    def parse():
        tazu.parse(ctx, text)
        done.set()

    worker = threading.Thread(target=parse)
    worker.start()
    while not done.is_set():
        counted += 1
    worker.join()
    assert counted > 1000
