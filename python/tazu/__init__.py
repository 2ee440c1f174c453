# SPDX-License-Identifier: Apache-2.0
"""Build, read, verify, transform and write Tazu IR.

The compiled module ``tazu._tazu`` holds the bindings of the C++ library; this
package re-exports them and adds what is better written in Python.
"""
from ._tazu import (
    Attribute,
    Block,
    Context,
    Diagnostic,
    DiagnosticError,
    FloatType,
    FunctionType,
    IndexType,
    IntegerType,
    InvalidatedError,
    Location,
    Module,
    Operation,
    PassManager,
    PointerType,
    Region,
    Type,
    Value,
    VectorType,
    parse,
    parse_attribute,
    parse_type,
    read_bytecode,
)
from . import tile_rules

__all__ = [
    "Attribute",
    "Block",
    "Context",
    "Diagnostic",
    "DiagnosticError",
    "FloatType",
    "FunctionType",
    "IndexType",
    "IntegerType",
    "InvalidatedError",
    "Location",
    "Module",
    "Operation",
    "PassManager",
    "PointerType",
    "Region",
    "Type",
    "Value",
    "VectorType",
    "parse",
    "parse_attribute",
    "parse_type",
    "read_bytecode",
    "tile_rules",
]
