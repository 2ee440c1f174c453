# SPDX-License-Identifier: Apache-2.0
"""The IR objects: navigation, identity, erasure and what outlives what."""
import gc

import pytest

import tazu

KERNEL = """\
func @k(%p: !vorn.ptr<1>) {
  %v = tazu.blockload %p : (!vorn.ptr<1>) -> i32
  tazu.blockstore %p, %v : (!vorn.ptr<1>, i32)
  tazu.prefetch %p : (!vorn.ptr<1>)
}
"""


def test_navigation(ctx):
    module = tazu.parse(ctx, KERNEL, filename="k.omta")
    names = [op.name for op in module.operation.walk()]
    assert names == ["builtin.module", "builtin.func", "tazu.blockload", "tazu.blockstore", "tazu.prefetch"]
    func = module.body.operations[0]
    assert func.parent == module.operation and func.block == module.body
    assert module.body.parent == module.operation
    (region,) = func.regions
    (body,) = region.blocks
    (p,) = body.arguments
    load, store, prefetch = body.operations
    assert p.owner == body and str(p.type) == "!vorn.ptr<1>"
    assert load.operands == [p] and store.operands == [p, load.results[0]]
    assert load.results[0].uses == [(store, 1)]
    assert p.uses == [(load, 0), (store, 0), (prefetch, 0)]
    assert (load.location.file, load.location.line, load.location.column) == ("k.omta", 2, 3)
    assert module.operation.parent is None


def test_identity_and_hashing(ctx):
    module = tazu.parse(ctx, KERNEL)
    first = module.body.operations[0]
    again = module.body.operations[0]
    assert first == again and hash(first) == hash(again) and len({first, again}) == 1
    assert first.regions[0] == again.regions[0]


def test_erased_operation_and_its_values_are_invalidated(ctx):
    module = tazu.parse(ctx, KERNEL)
    load, store, prefetch = module.body.operations[0].regions[0].blocks[0].operations
    value = load.results[0]
    prefetch.erase()
    store.erase()
    load.erase()
    for use in (lambda: load.name, lambda: value.type, lambda: store.operands, lambda: prefetch.erase()):
        with pytest.raises(tazu.InvalidatedError):
            use()
    assert [op.name for op in module.operation.walk()] == ["builtin.module", "builtin.func"]


def test_erasing_a_used_operation_is_refused(ctx):
    module = tazu.parse(ctx, KERNEL)
    load = module.body.operations[0].regions[0].blocks[0].operations[0]
    with pytest.raises(ValueError, match="still used by 'tazu.blockstore'"):
        load.erase()
    with pytest.raises(ValueError, match="module's own operation"):
        module.operation.erase()
    module.verify()


def test_erasing_a_function_invalidates_what_it_holds(ctx):
    module = tazu.parse(ctx, KERNEL)
    func = module.body.operations[0]
    body = func.regions[0].blocks[0]
    arg = body.arguments[0]
    func.erase()
    for use in (lambda: body.operations, lambda: arg.uses, lambda: func.regions):
        with pytest.raises(tazu.InvalidatedError):
            use()


def test_replace_all_uses_with(ctx):
    module = tazu.parse(ctx, "func @k(%a: !vorn.ptr<1>, %b: !vorn.ptr<1>) {\n  tazu.prefetch %a : (!vorn.ptr<1>)\n}\n")
    a, b = module.body.operations[0].regions[0].blocks[0].arguments
    a.replace_all_uses_with(b)
    assert a.uses == [] and len(b.uses) == 1
    module.verify()


def test_objects_keep_their_module_and_context_alive(ctx):
    value = tazu.parse(tazu.Context(), KERNEL).body.operations[0].regions[0].blocks[0].arguments[0]
    gc.collect()
    assert str(value.type) == "!vorn.ptr<1>" and len(value.uses) == 3


def test_wrong_argument_types_are_type_errors(ctx):
    with pytest.raises(TypeError):
        tazu.parse(ctx, b"bytes are not text")
    with pytest.raises(TypeError):
        tazu.read_bytecode(ctx, "text is not bytes")
    with pytest.raises(TypeError):
        tazu.parse("no context", KERNEL)
