# SPDX-License-Identifier: Apache-2.0
"""Build, read, verify, transform and write Tazu IR.

The compiled module ``tazu._tazu`` holds the bindings of the C++ library; this
package re-exports them and adds what is better written in Python.
"""
from . import builtin, enums, tile_rules
from ._tazu import (
    AddrSpaceAttr,
    ArrayAttr,
    Attribute,
    Block,
    Builder,
    Context,
    Diagnostic,
    DiagnosticError,
    DictionaryAttr,
    ExtfDstElemTypeAttr,
    ExtfSrcElemTypeAttr,
    FloatType,
    Function,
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



class _FileOrConstructor:
    """``Location.file(ctx, name, line, column)`` makes a location; ``loc.file`` is a location's file name (or
    None)."""

    def __get__(self, obj, objtype=None):
        if obj is None:
            return objtype._at_file
        return obj._file


Location.file = _FileOrConstructor()  # type: ignore[assignment]

__all__ = [name for name in dir() if not name.startswith("_")]
