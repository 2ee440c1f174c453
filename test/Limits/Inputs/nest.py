#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Writes textual IR nested DEPTH levels deep, for the nesting limit tests.

usage: nest.py KIND DEPTH
  region      operations each holding the next in a region
  func        builtin.func each holding the next (the custom form's regions)
  array       an attribute of arrays within arrays
  dictionary  an attribute of dictionaries within dictionaries
  function    a result type of function types within function types
"""
import sys

kind, depth = sys.argv[1], int(sys.argv[2])
if kind == "region":
    text = '"t.op"() ({\n' * depth + "}) : () -> ()\n" * depth
elif kind == "func":
    text = "builtin.func @f() {\n" * depth + "}\n" * depth
elif kind == "array":
    text = '"t.op"() {a = ' + "[" * depth + "]" * depth + "} : () -> ()\n"
elif kind == "dictionary":
    text = '"t.op"() {a = ' + "{a = " * (depth - 1) + "{}" + "}" * (depth - 1) + "} : () -> ()\n"
elif kind == "function":
    text = '"t.op"() : () -> ' + "(() -> " * depth + "i1" + ")" * depth + "\n"
else:
    sys.exit("unknown kind " + kind)
sys.stdout.write(text)
