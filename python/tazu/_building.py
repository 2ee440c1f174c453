# SPDX-License-Identifier: Apache-2.0
"""What the generated builder functions share: turning keyword values into
properties, and the value or operation a builder hands back."""
import typing
from typing import Any, Callable, Dict, Optional, Union

from . import _tazu, enums

# The attribute class of each enumeration that has one of its own; the
# matrix element types (ElemType) are i32 integers.
_ENUM_ATTRIBUTES: Dict[type, Callable[[_tazu.Context, Any], _tazu.Attribute]] = {
    enums.LoadCacheControl: _tazu.LoadCacheControlAttr.get,
    enums.StoreCacheControl: _tazu.StoreCacheControlAttr.get,
    enums.MemScope: _tazu.MemScopeAttr.get,
    enums.AddrSpace: _tazu.AddrSpaceAttr.get,
    enums.TruncfSrcElemTypes: _tazu.TruncfSrcElemTypeAttr.get,
    enums.TruncfDstElemTypes: _tazu.TruncfDstElemTypeAttr.get,
    enums.ExtfSrcElemTypes: _tazu.ExtfSrcElemTypeAttr.get,
    enums.ExtfDstElemTypes: _tazu.ExtfDstElemTypeAttr.get,
}


def property_attribute(ctx: _tazu.Context, name: str, value: Any) -> _tazu.Attribute:
    """The attribute a property keyword's value stands for: an attribute as it is, an enumeration member as its
    attribute, a bool as an i1 and an int as an i32 integer."""
    if isinstance(value, _tazu.Attribute):
        return value
    if isinstance(value, enums.KeywordEnum):
        maker = _ENUM_ATTRIBUTES.get(type(value))
        if maker is not None:
            return maker(ctx, value)
        return _tazu.IntegerAttr.get(_tazu.IntegerType.get(ctx, 32), int(value))
    if isinstance(value, bool):
        return _tazu.IntegerAttr.get(_tazu.IntegerType.get(ctx, 1), int(value))
    if isinstance(value, int):
        return _tazu.IntegerAttr.get(_tazu.IntegerType.get(ctx, 32), value)
    raise TypeError(f"property '{name}' takes an int, a bool, an enumeration member or an attribute, "
                    f"not {type(value).__name__}")


def build(b: _tazu.Builder, name: str, result_types: typing.Sequence[_tazu.Type], operands: typing.Sequence[Optional[_tazu.Value]],
          properties: Dict[str, Any], loc: Optional[_tazu.Location]) -> Union[_tazu.Value, _tazu.Operation]:
    """Builds ``name`` at ``b``; an absent optional operand (None) or property (None) is left out. A one-result
    operation gives its Value, any other its Operation."""
    for index, result_type in enumerate(result_types):
        if not isinstance(result_type, _tazu.Type):
            raise TypeError(f"'{name}': result type #{index} is a {type(result_type).__name__}, not a tazu.Type")
    present = [operand for operand in operands if operand is not None]
    for operand in present:
        if not isinstance(operand, _tazu.Value):
            raise TypeError(f"'{name}': an operand is a {type(operand).__name__}, not a tazu.Value")
    ctx = b.context
    attributes = {key: property_attribute(ctx, key, value) for key, value in properties.items() if value is not None}
    op = _tazu._create(b, name, list(result_types), present, attributes, loc)
    results = op.results
    return results[0] if len(results) == 1 else op
