#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Writes bytecode (docs/bytecode.md) nested DEPTH levels deep, for the
nesting limit tests: bytecode tables refer back to earlier entries, so a
small file can describe very deep nesting.

usage: deep_bytecode.py KIND DEPTH
  attribute  one operation "t.op" whose attribute `a` holds DEPTH arrays within
             arrays around a unit (its dictionary is one level more)
  region     DEPTH operations "t.op", each holding the next in a region (the
             last one empty)
"""
import sys


def varint(n):
    out = bytearray()
    while True:
        low, n = n & 0x7F, n >> 7
        out.append(low | (0x80 if n else 0))
        if not n:
            return bytes(out)


def section(ident, payload):
    return bytes([ident]) + varint(len(payload)) + payload


kind, depth = sys.argv[1], int(sys.argv[2])
strings = [b"t.op", b"a"]
attrs = [bytes([7])]  # 0: loc(unknown)
if kind == "attribute":
    attrs.append(bytes([6]))  # 1: unit
    for _ in range(depth):
        attrs.append(bytes([3]) + varint(1) + varint(len(attrs)))  # an array of the entry before
    attrs.append(bytes([4]) + varint(1) + varint(1) + varint(len(attrs)))  # {a = the deepest}
    op = varint(0) + bytes([0x01]) + varint(1) + varint(len(attrs))
elif kind == "region":
    # The innermost region is empty, as in the textual tests' files.
    wrapper = varint(0) + bytes([0x10]) + varint(1) + varint(1) + varint(1) + varint(0) + varint(1)
    op = wrapper * (depth - 1) + varint(0) + bytes([0x10]) + varint(1) + varint(1) + varint(0)
else:
    sys.exit("unknown kind " + kind)

payloads = [
    varint(len(strings)) + b"".join(varint(len(s)) for s in strings) + b"".join(strings),
    varint(0),  # dialects
    varint(1) + varint(0),  # operation names: "t.op"
    varint(0),  # types
    varint(len(attrs)) + b"".join(attrs),
    varint(0) + varint(1) + op,  # no values, one top-level operation
]
sys.stdout.buffer.write(b"OMTB\xfe" + varint(1) + b"".join(section(i, p) for i, p in enumerate(payloads)))
