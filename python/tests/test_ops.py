# SPDX-License-Identifier: Apache-2.0
"""The builder functions generated from the operations' declarations."""
import inspect
import os
import pathlib
import subprocess
import sys

import pytest

import tazu
from conftest import tool_environment
from tazu import _tazu

ROOT = pathlib.Path(__file__).resolve().parents[2]
DECLARATIONS = _tazu._op_declarations()


def python_name(op_name):
    name = op_name.split(".", 1)[1].replace(".", "_")
    return name + "_" if name in ("for", "if", "yield", "return") else name


def test_one_function_per_operation():
    names = {python_name(name) for name, *_ in DECLARATIONS if name.startswith("tazu.")}
    assert len(names) == 26 and names == set(tazu.ops.__all__)
    assert "group_id_x" in names


@pytest.mark.parametrize("declaration", DECLARATIONS, ids=[d[0] for d in DECLARATIONS])
def test_rebuilding_every_example_gives_the_same_operations(ctx, declaration):
    """Each operation of the example is built again through its function, from the original's result types,
    operands and properties, right before it: the two must print alike."""
    name, *_, example = declaration
    module = tazu.parse(ctx, example)
    originals = [op for op in module.operation.walk() if op.name.startswith("tazu.")]
    assert originals
    for op in originals:
        build = getattr(tazu.ops, python_name(op.name))
        made = build(tazu.Builder.before(op), *[r.type for r in op.results], *op.operands, **op.properties)
        made_op = made.owner if isinstance(made, tazu.Value) else made
        assert str(made_op) == str(op)
    module.verify()


def test_signatures_follow_the_declarations():
    sig = inspect.signature(tazu.ops.blockload2d)
    positional = [p.name for p in sig.parameters.values() if p.kind is p.POSITIONAL_ONLY]
    assert positional == ["builder", "res_type", "ptr", "base_width", "base_height", "base_pitch", "x", "y"]
    keywords = {p.name: p.default for p in sig.parameters.values() if p.kind is p.KEYWORD_ONLY}
    assert keywords.pop("cache_control") is None and keywords.pop("loc") is None
    assert all(default is inspect.Parameter.empty for default in keywords.values())
    mma = inspect.signature(tazu.ops.mma).parameters
    assert mma["c"].default is None and "b" in mma  # an operand named b beside the builder


def test_plain_values_and_mistakes(ctx):
    module = tazu.Module.create(ctx)
    ptr = tazu.PointerType.get(ctx, 1)
    kernel = tazu.builtin.func(tazu.Builder.at_end(module.body), "k", [ptr])
    b = tazu.Builder.at_end(kernel.body)
    (p,) = kernel.arguments
    tazu.ops.prefetch(b, p, cache_control=tazu.LoadCacheControl.L1UC_L2C_L3C)
    tazu.ops.memfence(b, scope=tazu.MemScope.DEVICE)
    x = tazu.ops.local_id_x(b, tazu.IntegerType.get(ctx, 32))
    assert isinstance(x, tazu.Value) and x.owner.name == "tazu.local_id.x"
    module.verify()
    text = str(module)
    assert "#tazu.load_cache_control<L1uc_L2c_L3c>" in text and "#tazu.mem_scope<device>" in text
    with pytest.raises(TypeError, match="scope"):
        tazu.ops.memfence(b)
    with pytest.raises(TypeError, match="scop"):
        tazu.ops.memfence(b, scop=tazu.MemScope.DEVICE)
    with pytest.raises(TypeError, match="'cache_control'"):
        tazu.ops.prefetch(b, p, cache_control="L1uc_L2c_L3c")
    with pytest.raises(TypeError):
        tazu.ops.prefetch(b, "not a value")
    assert str(module) == text


def test_the_gemm_example_reads_back_in_tazu_opt(tazu_opt, tmp_path):
    out = tmp_path / "gemm.omtabc"
    env = dict(os.environ)
    printed = subprocess.run([sys.executable, str(ROOT / "examples" / "python" / "gemm.py"), str(out)],
                             check=True, capture_output=True, text=True, env=env).stdout
    assert "tazu.mma" in printed
    assert subprocess.run([tazu_opt, str(out)], check=True, env=tool_environment(), capture_output=True, text=True).stdout == printed
