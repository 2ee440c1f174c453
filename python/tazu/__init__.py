# SPDX-License-Identifier: Apache-2.0
"""Build, read, verify, transform and write Tazu IR.

The compiled module ``tazu._tazu`` holds the bindings of the C++ library; this
package re-exports them and adds what is better written in Python.
"""
from . import enums, tile_rules
from ._tazu import (
    AddrSpaceAttr,
    ArrayAttr,
    Attribute,
    Block,
    Context,
    Diagnostic,
    DiagnosticError,
    DictionaryAttr,
    ExtfDstElemTypeAttr,
    ExtfSrcElemTypeAttr,
    FloatType,
    FunctionType,
    IndexType,
    IntegerAttr,
    IntegerType,
    InvalidatedError,
    LoadCacheControlAttr,
    Location,
    MemScopeAttr,
    MMAShapeAttr,
    MMATypesAttr,
    Module,
    Operation,
    PassManager,
    PointerType,
    Region,
    StoreCacheControlAttr,
    StringAttr,
    TargetAttr,
    TruncfDstElemTypeAttr,
    TruncfSrcElemTypeAttr,
    Type,
    Value,
    VectorType,
    parse,
    parse_attribute,
    parse_type,
    read_bytecode,
)
from .enums import (
    AddrSpace,
    ElemType,
    ExtfDstElemTypes,
    ExtfSrcElemTypes,
    LoadCacheControl,
    MemScope,
    StoreCacheControl,
    TruncfDstElemTypes,
    TruncfSrcElemTypes,
)

__all__ = [name for name in dir() if not name.startswith("_")]
