#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
# Copies a file with the bits of one byte inverted.
#   flip_byte.py IN OUT OFFSET      (a negative OFFSET counts from the end)
import sys

data = bytearray(open(sys.argv[1], "rb").read())
data[int(sys.argv[3])] ^= 0xFF
open(sys.argv[2], "wb").write(data)
