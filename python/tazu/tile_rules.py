# SPDX-License-Identifier: Apache-2.0
"""The tile rules of blockload2d, blockstore2d and blockprefetch2d.

A configuration is a dict of the keys ``tazu-opt --list-tile-configs --json``
writes for the operation: elem_size_in_bits, tile_width, tile_height, then
v_blocks (load and prefetch), transpose and pack_register (load) and the
load's derived share_bits.
"""
import json
from typing import Any, Dict, List

from . import _tazu


def configs(op: str) -> List[Dict[str, Any]]:
    """Every legal configuration of ``op``, in the listing's order."""
    result: List[Dict[str, Any]] = json.loads(_tazu._tile_listing(op))
    return result


def check(op: str, **config: Any) -> List[str]:
    """The verifier's message for every rule ``config`` breaks; empty when legal."""
    return _tazu._tile_check(op, config)


def nearest(op: str, **config: Any) -> Dict[str, Any]:
    """The legal configuration nearest to ``config`` (``config`` itself when legal)."""
    return _tazu._tile_nearest(op, config)
