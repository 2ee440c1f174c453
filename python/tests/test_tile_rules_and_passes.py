# SPDX-License-Identifier: Apache-2.0
"""Tile rules and pass pipelines from Python."""
import json
import subprocess

import pytest

import tazu
from conftest import tool_environment


def test_configs_are_the_listing(tazu_opt):
    for op in ("blockload2d", "blockstore2d", "blockprefetch2d"):
        listed = subprocess.run([tazu_opt, f"--list-tile-configs={op}", "--json"], check=True, env=tool_environment(),
                                capture_output=True, text=True).stdout
        assert tazu.tile_rules.configs(op) == json.loads(listed)


def test_every_listed_configuration_checks_legal_and_is_its_own_nearest():
    for op in ("blockload2d", "blockstore2d", "blockprefetch2d"):
        for row in tazu.tile_rules.configs(op)[::37]:
            assert tazu.tile_rules.check(op, **row) == []
            assert tazu.tile_rules.nearest(op, **row) == row


def test_broken_rules_and_the_nearest_legal_configuration():
    broken = dict(elem_size_in_bits=16, tile_width=64, tile_height=8)
    assert tazu.tile_rules.check("blockload2d", **broken) == [
        "expecting tile_width to be between 2 and 32",
        "tile_width * v_blocks should be less than or equal to 32 for 16 bit elements",
    ]
    assert tazu.tile_rules.nearest("blockload2d", **broken) == {
        "elem_size_in_bits": 16, "tile_width": 32, "tile_height": 8, "v_blocks": 1,
        "transpose": False, "pack_register": False, "share_bits": 256,
    }


@pytest.mark.parametrize(
    "op, fields, error",
    [
        ("blockstore2d", dict(elem_size_in_bits=8, tile_width=16, tile_height=1, v_blocks=2), TypeError),
        ("blockload2d", dict(elem_size_in_bits=8, tile_width=16), TypeError),
        ("blockload2d", dict(elem_size_in_bits="8", tile_width=16, tile_height=1), TypeError),
        ("blockload2d", dict(elem_size_in_bits=8, tile_width=16, tile_height=1, transpose=1), TypeError),
        ("blockload2d", dict(elem_size_in_bits=-8, tile_width=16, tile_height=1), ValueError),
        ("blockload", dict(elem_size_in_bits=8, tile_width=16, tile_height=1), ValueError),
    ],
)
def test_misspelt_or_mistyped_fields(op, fields, error):
    with pytest.raises(error):
        tazu.tile_rules.check(op, **fields)


KERNEL = """\
func @k(%p: !vorn.ptr<1>) {
  %a = tazu.local_id.x : i32
  %b = tazu.local_id.x : i32
  tazu.prefetch %p : (!vorn.ptr<1>)
}
"""


def test_a_pipeline_runs_and_invalidates_what_it_may_have_erased(ctx):
    module = tazu.parse(ctx, KERNEL)
    stale = module.body.operations[0].regions[0].blocks[0].operations[1]
    tazu.PassManager.parse(ctx, "builtin.module(builtin.func(cse,canonicalize))").run(module)
    with pytest.raises(tazu.InvalidatedError):
        stale.name
    assert [op.name for op in module.operation.walk()] == ["builtin.module", "builtin.func", "tazu.prefetch"]
    assert module.operation.name == "builtin.module" and len(module.body.operations) == 1


def test_malformed_pipelines_and_foreign_modules(ctx):
    with pytest.raises(tazu.DiagnosticError, match="unknown pass 'nope'"):
        tazu.PassManager.parse(ctx, "builtin.module(nope)")
    pm = tazu.PassManager.parse(ctx, "builtin.module(cse)")
    with pytest.raises(ValueError):
        pm.run(tazu.parse(tazu.Context(), KERNEL))
