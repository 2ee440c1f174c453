#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Writes textual IR whose depth or size comes from aliases, for the limit
tests: each alias refers to the one before, so a short file describes deep
or exponentially large values.

usage: aliases.py KIND N
  array-chain       #a0 = unit, #aI = [#aI-1]: an attribute N levels deep
  dictionary-chain  #a0 = unit, #aI = {k = #aI-1}
  function-chain    !t0 = i1, !tI = (!tI-1) -> (): a result type N levels deep
  shared-array      #aI = [#aI-1, #aI-1]: 2^N units in full
  shared-function   !tI = (!tI-1, !tI-1) -> (): 2^N i1 in full
"""
import sys

kind, n = sys.argv[1], int(sys.argv[2])
lines = []
if kind in ("array-chain", "dictionary-chain", "shared-array"):
    form = {"array-chain": "[{0}]", "dictionary-chain": "{{k = {0}}}", "shared-array": "[{0}, {0}]"}[kind]
    last = n - 1 if kind.endswith("chain") else n
    lines.append("#a0 = unit")
    lines += ["#a%d = %s" % (i, form.format("#a%d" % (i - 1))) for i in range(1, last + 1)]
    lines.append('"t.op"() {a = #a%d} : () -> ()' % last)
elif kind in ("function-chain", "shared-function"):
    form = "({0}) -> ()" if kind == "function-chain" else "({0}, {0}) -> ()"
    last = n - 1 if kind.endswith("chain") else n
    lines.append("!t0 = i1")
    lines += ["!t%d = %s" % (i, form.format("!t%d" % (i - 1))) for i in range(1, last + 1)]
    lines.append('"t.op"() : () -> !t%d' % last)
else:
    sys.exit("unknown kind " + kind)
sys.stdout.write("\n".join(lines) + "\n")
