# SPDX-License-Identifier: Apache-2.0
"""Builds one sub-group's tile of a GEMM, D = A * B + C, with the tazu builders.

The sub-group owns an 8x16 f32 tile of D at (row, col); A and B are f16, and
a builtin.for loop covers K in steps of 16, carrying the accumulator, A's tile
loaded as it is and B's packed for the matrix engine. The tile configurations are asked
of the tile rules first; the kernel is verified, cleaned up by cse and
canonicalize, and written as bytecode.

    python3 gemm.py OUT.omtabc [K]
"""
import sys
from typing import Any, Dict, List

import tazu
from tazu import ops
from tazu.builtin import constant, for_, func


def legal(op: str, **config: Any) -> Dict[str, Any]:
    """The configuration itself when the tile rules accept it; a clear stop otherwise."""
    broken = tazu.tile_rules.check(op, **config)
    if broken:
        raise SystemExit(f"{op} {config}: {'; '.join(broken)}; nearest: {tazu.tile_rules.nearest(op, **config)}")
    return config


def build_gemm_tile(ctx: tazu.Context, k: int) -> tazu.Module:
    module = tazu.Module.create(ctx)
    ptr = tazu.PointerType.get(ctx, 1)
    i32 = tazu.IntegerType.get(ctx, 32)
    i16 = tazu.IntegerType.get(ctx, 16)
    f32 = tazu.FloatType.get(ctx, "f32")
    kernel = func(tazu.Builder.at_end(module.body), "gemm_tile", [ptr, ptr, ptr, ptr, i32, i32])
    a, b_mat, c, d, row, col = kernel.arguments
    b = tazu.Builder.at_end(kernel.body)

    # Surfaces, row-major, widths and pitches in bytes: A is 64 x k f16, B k x 64 f16, C and D 64 x 64 f32.
    rows = constant(b, 64, i32)
    depth = constant(b, k, i32)
    a_width = constant(b, 2 * k, i32)
    b_width = constant(b, 128, i32)
    c_width = constant(b, 256, i32)

    a_tile = legal("blockload2d", elem_size_in_bits=16, tile_width=16, tile_height=8, v_blocks=1,
                   transpose=False, pack_register=False)
    b_tile = legal("blockload2d", elem_size_in_bits=16, tile_width=16, tile_height=16, v_blocks=1,
                   transpose=False, pack_register=True)
    c_tile = legal("blockload2d", elem_size_in_bits=32, tile_width=16, tile_height=8, v_blocks=1,
                   transpose=False, pack_register=False)
    legal("blockstore2d", elem_size_in_bits=32, tile_width=16, tile_height=8)

    acc_type = tazu.VectorType.get([8], f32)
    acc = ops.blockload2d(b, acc_type, c, c_width, rows, c_width, col, row, **c_tile)
    shape = tazu.MMAShapeAttr.get(ctx, 8, 16, 16)
    E = tazu.ElemType
    types = tazu.MMATypesAttr.get(ctx, E.F32, E.F16, E.F16, E.F32)
    # The K loop, carrying the accumulator: step 16 elements of K at a time.
    def k_step(body: tazu.Builder, kk: tazu.Value, carried: List[tazu.Value]) -> List[tazu.Value]:
        a_part = ops.blockload2d(body, tazu.VectorType.get([8], i16), a, a_width, rows, a_width, kk, row, **a_tile)
        b_part = ops.blockload2d(body, tazu.VectorType.get([8], i32), b_mat, b_width, depth, b_width, col, kk,
                                 **b_tile)
        return [ops.mma(body, acc_type, a_part, b_part, carried[0], shape=shape, types=types)]

    zero, sixteen = constant(b, 0, i32), constant(b, 16, i32)
    loop = for_(b, zero, depth, sixteen, carry=[acc], body=k_step)
    assert isinstance(loop, tazu.Value)  # one carried value: the loop's result
    ops.blockstore2d(b, d, c_width, rows, c_width, col, row, loop, elem_size_in_bits=32, tile_width=16, tile_height=8)
    return module


def main(argv: List[str]) -> int:
    if len(argv) not in (2, 3):
        print(__doc__, file=sys.stderr)
        return 2
    ctx = tazu.Context()
    module = build_gemm_tile(ctx, int(argv[2]) if len(argv) == 3 else 32)
    module.verify()
    tazu.PassManager.parse(ctx, "builtin.module(builtin.func(cse,canonicalize))").run(module)
    module.verify()
    with open(argv[1], "wb") as out:
        out.write(module.to_bytecode())
    sys.stdout.write(str(module))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
