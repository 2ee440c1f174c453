# SPDX-License-Identifier: Apache-2.0
"""The dialect's attributes and enumerations."""
import enum

import pytest

import tazu

ENUMERATIONS = [
    tazu.AddrSpace, tazu.MemScope, tazu.LoadCacheControl, tazu.StoreCacheControl, tazu.ElemType,
    tazu.TruncfSrcElemTypes, tazu.TruncfDstElemTypes, tazu.ExtfSrcElemTypes, tazu.ExtfDstElemTypes,
]


def test_enumerations_are_int_enums_named_as_in_cpp():
    assert all(issubclass(e, enum.IntEnum) for e in ENUMERATIONS)
    assert (tazu.AddrSpace.GLOBAL, tazu.AddrSpace.GLOBAL.keyword) == (1, "global")
    assert (tazu.ElemType.BF16, tazu.ElemType.BF16.keyword) == (8, "bf16")
    assert tazu.LoadCacheControl.L1UC_L2C_L3C.keyword == "L1uc_L2c_L3c"
    assert tazu.TruncfDstElemTypes.from_keyword("e2m1") is tazu.TruncfDstElemTypes.E2M1
    for e in ENUMERATIONS:
        for member in e:
            assert e.from_keyword(member.keyword) is member
    with pytest.raises(ValueError):
        tazu.ElemType.from_keyword("BF16")


def test_enumeration_attributes(ctx):
    cases = [
        (tazu.LoadCacheControlAttr, tazu.LoadCacheControl.L1UC_L2C_L3C, "#tazu.load_cache_control<L1uc_L2c_L3c>"),
        (tazu.StoreCacheControlAttr, tazu.StoreCacheControl.L1WB_L2UC_L3UC, "#tazu.store_cache_control<L1wb_L2uc_L3uc>"),
        (tazu.MemScopeAttr, tazu.MemScope.DEVICE, "#tazu.mem_scope<device>"),
        (tazu.AddrSpaceAttr, tazu.AddrSpace.SHARED, "#tazu.addr_space<shared>"),
    ]
    for cls, value, text in cases:
        attr = cls.get(ctx, value)
        assert (str(attr), attr.value, type(attr.value)) == (text, value, type(value))
        assert isinstance(attr, tazu.Attribute) and tazu.parse_attribute(ctx, text) == attr
        assert isinstance(tazu.parse_attribute(ctx, text), cls)
    src = tazu.TruncfSrcElemTypeAttr.get(ctx, tazu.TruncfSrcElemTypes.BF16)
    assert (str(src), src.etype) == ("#tazu.src_etype src_etype = bf16", tazu.TruncfSrcElemTypes.BF16)


def test_matrix_attributes(ctx):
    shape = tazu.MMAShapeAttr.get(ctx, 8, 16, 16)
    assert (shape.m, shape.n, shape.k, str(shape)) == (8, 16, 16, "#tazu.mma_shape<m = 8, n = 16, k = 16>")
    E = tazu.ElemType
    with_c = tazu.MMATypesAttr.get(ctx, E.F32, E.F16, E.F16, E.F32)
    without_c = tazu.MMATypesAttr.get(ctx, E.F32, E.F16, E.F16)
    assert (with_c.d, with_c.a, with_c.b, with_c.c) == (E.F32, E.F16, E.F16, E.F32)
    assert without_c.c is None and str(without_c) == "#tazu.mma_types<d = f32, a = f16, b = f16>"


def test_target_attribute(ctx):
    target = tazu.TargetAttr.get(ctx, O=3, chip="qtx2")
    assert (target.O, target.chip, target.triple, str(target)) == (
        3, "qtx2", "spirv64-unknown-unknown", '#tazu.target<O = 3, chip = "qtx2">')
    target.verify()
    with pytest.raises(tazu.DiagnosticError, match="optimization level"):
        tazu.TargetAttr.get(ctx, O=9).verify()
    with pytest.raises(tazu.DiagnosticError):
        tazu.TargetAttr.get(ctx, link_files=["/no/such/file.bc"]).verify()


@pytest.mark.parametrize(
    "make, error",
    [
        (lambda ctx: tazu.LoadCacheControlAttr.get(ctx, 99), ValueError),
        (lambda ctx: tazu.LoadCacheControlAttr.get(ctx, "L1uc_L2c_L3c"), TypeError),
        (lambda ctx: tazu.MemScopeAttr.get(ctx, -1), ValueError),
        (lambda ctx: tazu.MMATypesAttr.get(ctx, 0, tazu.ElemType.F16, tazu.ElemType.F16), ValueError),
        (lambda ctx: tazu.TruncfSrcElemTypeAttr.get(ctx, tazu.ElemType.F32), ValueError),
    ],
)
def test_values_that_are_no_case(ctx, make, error):
    with pytest.raises(error):
        make(ctx)


def test_properties_read_back_as_their_classes(ctx, example_text):
    module = tazu.parse(ctx, example_text("mma.omta"))
    (mma, *_) = [op for op in module.operation.walk() if op.name == "tazu.mma"]
    assert isinstance(mma.properties["shape"], tazu.MMAShapeAttr)
    assert mma.properties["types"].d == tazu.ElemType.F32
    (load, *_) = [op for op in module.operation.walk() if op.name == "tazu.blockload2d"]
    assert isinstance(load.properties["tile_width"], tazu.IntegerAttr)
    assert load.properties["tile_width"].value == 16 and str(load.properties["tile_width"].type) == "i32"
