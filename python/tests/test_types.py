# SPDX-License-Identifier: Apache-2.0
"""Types and attributes: their classes, getters and text."""
import pytest

import tazu


def test_type_classes_and_getters(ctx):
    i32 = tazu.IntegerType.get(ctx, 32)
    f16 = tazu.FloatType.get(ctx, "f16")
    vec = tazu.VectorType.get([8], f16)
    ptr = tazu.PointerType.get(ctx, 1)
    assert (str(i32), i32.width) == ("i32", 32)
    assert (str(f16), f16.width) == ("f16", 16)
    assert (str(vec), vec.shape, vec.element_type) == ("vector<8xf16>", [8], f16)
    assert (str(ptr), ptr.address_space) == ("!vorn.ptr<1>", 1)
    assert str(tazu.IntegerType.get(ctx, 16, "unsigned")) == "ui16"
    assert isinstance(tazu.parse_type(ctx, "vector<8xi16>"), tazu.VectorType)
    assert tazu.parse_type(ctx, "vector<8xi16>") == tazu.VectorType.get([8], tazu.IntegerType.get(ctx, 16))


@pytest.mark.parametrize(
    "make",
    [
        lambda ctx: tazu.IntegerType.get(ctx, 0),
        lambda ctx: tazu.IntegerType.get(ctx, 65),
        lambda ctx: tazu.IntegerType.get(ctx, 8, "both"),
        lambda ctx: tazu.FloatType.get(ctx, "f8"),
        lambda ctx: tazu.VectorType.get([], tazu.IntegerType.get(ctx, 8)),
        lambda ctx: tazu.VectorType.get([0], tazu.IntegerType.get(ctx, 8)),
        lambda ctx: tazu.VectorType.get([1 << 30, 1 << 30], tazu.IntegerType.get(ctx, 8)),
    ],
)
def test_impossible_types_are_value_errors(ctx, make):
    with pytest.raises(ValueError):
        make(ctx)


def test_parse_type_and_attribute_errors(ctx):
    with pytest.raises(tazu.DiagnosticError):
        tazu.parse_type(ctx, "vector<8x")
    with pytest.raises(tazu.DiagnosticError):
        tazu.parse_attribute(ctx, "#tazu.nope<1>")
    assert str(tazu.parse_attribute(ctx, "16 : i32")) == "16 : i32"
