# SPDX-License-Identifier: Apache-2.0
"""Building IR: insertion points, constants and functions."""
import pytest

import tazu


@pytest.fixture
def types(ctx):
    class T:
        ptr = tazu.PointerType.get(ctx, 1)
        i1 = tazu.IntegerType.get(ctx, 1)
        i8 = tazu.IntegerType.get(ctx, 8)
        i32 = tazu.IntegerType.get(ctx, 32)
        index = tazu.IndexType.get(ctx)
        f16 = tazu.FloatType.get(ctx, "f16")
    return T


def test_insertion_points(ctx, types):
    module = tazu.Module.create(ctx)
    func = tazu.builtin.func(tazu.Builder.at_end(module.body), "k", [types.i32])
    b = tazu.Builder.at_end(func.body)
    first = tazu.builtin.constant(b, 1, types.i32).owner
    third = tazu.builtin.constant(b, 3, types.i32).owner
    tazu.builtin.constant(tazu.Builder.after(first), 2, types.i32)
    tazu.builtin.constant(tazu.Builder.before(first), 0, types.i32)
    with b.at(first):
        tazu.builtin.constant(b, 10, types.i32)
    tazu.builtin.constant(b, 4, types.i32)  # back at the end
    values = [op.attributes["value"].value for op in func.body.operations]
    assert values == [0, 10, 1, 2, 3, 4]
    assert third in func.body.operations
    module.verify()


@pytest.mark.parametrize(
    "value, type_name, text",
    [
        (2048, "i32", "builtin.constant 2048 : i32"),
        (-128, "i8", "builtin.constant -128 : i8"),
        (255, "i8", "builtin.constant -1 : i8"),
        (True, "i1", "builtin.constant true"),
        (1.5, "f16", "builtin.constant 1.5 : f16"),
        (1 << 40, "index", "builtin.constant 1099511627776 : index"),
    ],
)
def test_constants(ctx, types, value, type_name, text):
    module = tazu.Module.create(ctx)
    func = tazu.builtin.func(tazu.Builder.at_end(module.body), "k", [])
    tazu.builtin.constant(tazu.Builder.at_end(func.body), value, getattr(types, type_name))
    assert text in str(module)
    module.verify()


@pytest.mark.parametrize(
    "value, type_name, error",
    [(256, "i8", ValueError), (-129, "i8", ValueError), (1, "f16", TypeError), (1.0, "i32", TypeError),
     ("1", "i32", TypeError), (True, "i8", TypeError)],
)
def test_impossible_constants(ctx, types, value, type_name, error):
    module = tazu.Module.create(ctx)
    func = tazu.builtin.func(tazu.Builder.at_end(module.body), "k", [])
    with pytest.raises(error):
        tazu.builtin.constant(tazu.Builder.at_end(func.body), value, getattr(types, type_name))
    assert func.body.operations == []


def test_functions_and_locations(ctx, types):
    module = tazu.Module.create(ctx)
    loc = tazu.Location.file(ctx, "gen.py", 12, 4)
    func = tazu.builtin.func(tazu.Builder.at_end(module.body), "copy", [types.ptr, types.i32], loc=loc)
    assert [str(a.type) for a in func.arguments] == ["!vorn.ptr<1>", "i32"]
    assert func == module.body.operations[0] and func.name == "builtin.func"
    assert (func.location.file, func.location.line, func.location.column) == ("gen.py", 12, 4)
    assert "builtin.func @copy(%arg0: !vorn.ptr<1>, %arg1: i32)" in str(module)
    assert tazu.Location.unknown(ctx).file is None


def test_a_builder_into_an_erased_block_is_invalidated(ctx, types):
    module = tazu.Module.create(ctx)
    func = tazu.builtin.func(tazu.Builder.at_end(module.body), "k", [])
    b = tazu.Builder.at_end(func.body)
    func.erase()
    with pytest.raises(tazu.InvalidatedError):
        tazu.builtin.constant(b, 1, types.i32)


def test_loops_and_branches(ctx, types):
    module = tazu.Module.create(ctx)
    f32 = tazu.FloatType.get(ctx, "f32")
    func = tazu.builtin.func(tazu.Builder.at_end(module.body), "k", [types.i32])
    b = tazu.Builder.at_end(func.body)
    lb, ub, step = (tazu.builtin.constant(b, v, types.i32) for v in (0, 64, 16))
    zero = tazu.builtin.constant(b, 0.0, f32)
    seen = []

    def body(inner, iv, carried):
        seen.append((iv.type, len(carried)))
        return [carried[0]]

    total = tazu.builtin.for_(b, lb, ub, step, carry=[zero], body=body)
    assert isinstance(total, tazu.Value) and total.owner.name == "builtin.for"
    assert seen == [(types.i32, 1)]
    flag = tazu.builtin.constant(b, True, types.i1)
    chosen = tazu.builtin.if_(b, flag, results=[f32], then=lambda inner: [total], else_=lambda inner: [zero])
    assert chosen.owner.name == "builtin.if"
    plain = tazu.builtin.for_(b, lb, ub, step, body=lambda inner, iv, carried: None)
    assert isinstance(plain, tazu.Operation) and plain.results == []
    module.verify()
    assert str(tazu.parse(ctx, str(module))) == str(module)


def test_a_body_that_raises_leaves_nothing_behind(ctx, types):
    module = tazu.Module.create(ctx)
    func = tazu.builtin.func(tazu.Builder.at_end(module.body), "k", [])
    b = tazu.Builder.at_end(func.body)
    lb, ub, step = (tazu.builtin.constant(b, v, types.i32) for v in (0, 4, 1))
    made = []

    def body(inner, iv, carried):
        made.append(tazu.builtin.constant(inner, 1, types.i32))
        raise RuntimeError("stop")

    with pytest.raises(RuntimeError, match="stop"):
        tazu.builtin.for_(b, lb, ub, step, body=body)
    with pytest.raises(tazu.InvalidatedError):
        made[0].type
    assert len(func.body.operations) == 3
    module.verify()


def test_a_yield_that_does_not_match_is_a_verifier_error(ctx, types):
    module = tazu.Module.create(ctx)
    func = tazu.builtin.func(tazu.Builder.at_end(module.body), "k", [])
    b = tazu.Builder.at_end(func.body)
    lb, ub, step = (tazu.builtin.constant(b, v, types.i32) for v in (0, 4, 1))
    init = tazu.builtin.constant(b, 0, types.i8)
    tazu.builtin.for_(b, lb, ub, step, carry=[init], body=lambda inner, iv, carried: [iv])
    with pytest.raises(tazu.DiagnosticError):
        module.verify()
    with pytest.raises(TypeError):
        tazu.builtin.for_(b, lb, ub, step, carry=[init], body=lambda inner, iv, carried: [1])
