# SPDX-License-Identifier: Apache-2.0
"""Random sequences of building, erasing, rewiring, running passes and using what may be stale, misuse included:
the package answers each step with a result or one of its documented exceptions, never a crash, and what
verifies prints text that reads back the same."""
import pytest

hypothesis = pytest.importorskip("hypothesis")
from hypothesis import HealthCheck, given, settings  # noqa: E402
from hypothesis import strategies as st  # noqa: E402

import tazu  # noqa: E402

EXPECTED = (tazu.InvalidatedError, tazu.DiagnosticError, ValueError, TypeError, IndexError)

STEP = st.one_of(
    st.tuples(st.just("constant"), st.integers(-300, 300)),
    st.tuples(st.just("query"), st.sampled_from(["local_id_x", "group_id_y", "subgroup_size"])),
    st.tuples(st.just("load"), st.integers(0, 50)),
    st.tuples(st.just("store"), st.integers(0, 50), st.integers(0, 50)),
    st.tuples(st.just("prefetch"), st.integers(0, 50)),
    st.tuples(st.just("erase"), st.integers(0, 50)),
    st.tuples(st.just("erase_func"),),
    st.tuples(st.just("rauw"), st.integers(0, 50), st.integers(0, 50)),
    st.tuples(st.just("use_stale"), st.integers(0, 50)),
    st.tuples(st.just("pipeline"), st.sampled_from(["builtin.module(builtin.func(cse,canonicalize))",
                                                      "builtin.module(cse)", "builtin.module(nope)"])),
    st.tuples(st.just("verify"),),
)


def run(steps):
    ctx = tazu.Context(threads=1)
    module = tazu.Module.create(ctx)
    ptr = tazu.PointerType.get(ctx, 1)
    i8 = tazu.IntegerType.get(ctx, 8)
    i32 = tazu.IntegerType.get(ctx, 32)
    func = tazu.builtin.func(tazu.Builder.at_end(module.body), "k", [ptr, i32])
    body = func.body
    ops, values = [], list(func.arguments)

    def pick(items, index):
        return items[index % len(items)] if items else None

    for step in steps:
        kind = step[0]
        try:
            b = tazu.Builder.at_end(body)
            if kind == "constant":
                values.append(tazu.builtin.constant(b, step[1], i8 if -128 <= step[1] < 128 else i32))
            elif kind == "query":
                values.append(getattr(tazu.ops, step[1])(b, i32))
            elif kind == "load":
                values.append(tazu.ops.blockload(b, i32, pick(values, step[1])))
            elif kind == "store":
                ops.append(tazu.ops.blockstore(b, pick(values, step[1]), pick(values, step[2])))
            elif kind == "prefetch":
                ops.append(tazu.ops.prefetch(b, pick(values, step[1])))
            elif kind == "erase":
                target = pick(ops + [v.owner for v in values], step[1])
                if isinstance(target, tazu.Operation):
                    target.erase()
            elif kind == "erase_func":
                func.erase()
            elif kind == "rauw":
                a, c = pick(values, step[1]), pick(values, step[2])
                if a is not None and c is not None:
                    a.replace_all_uses_with(c)
            elif kind == "use_stale":
                item = pick(ops + values, step[1])
                if isinstance(item, tazu.Value):
                    str(item.type), item.uses
                elif item is not None:
                    item.name, item.operands
            elif kind == "pipeline":
                tazu.PassManager.parse(ctx, step[1]).run(module)
            elif kind == "verify":
                module.verify()
        except EXPECTED:
            pass
    text = str(module)
    try:
        module.verify()
    except tazu.DiagnosticError:
        return
    assert str(tazu.parse(ctx, text)) == text
    assert str(tazu.read_bytecode(ctx, module.to_bytecode())) == text


@settings(max_examples=300, deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(st.lists(STEP, max_size=40))
def test_random_sequences_never_crash(steps):
    run(steps)
