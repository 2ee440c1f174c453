#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Runs a command with a pass pipeline nested COUNT levels below the module.

usage: nested_pipeline.py COUNT ANCHOR COMMAND [ARGUMENTS...]
The last argument given to COMMAND is
  --pass-pipeline=builtin.module(ANCHOR(ANCHOR(...(cse)...)))
with ANCHOR( written COUNT times.
"""
import os
import sys

count, anchor, command = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
pipeline = "builtin.module(" + (anchor + "(") * count + "cse" + ")" * (count + 1)
os.execvp(command[0], command + ["--pass-pipeline=" + pipeline])
