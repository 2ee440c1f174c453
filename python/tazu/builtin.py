# SPDX-License-Identifier: Apache-2.0
"""Builders of the host's builtin operations.

``constant`` and ``func`` are shaped for Python by hand: a constant takes a
Python int, bool or float, and a function is made from its name and types and
handed back with its body. The others are generated from the operations'
declarations.
"""
import typing
from typing import Optional, Union

from . import _tazu


def constant(b: _tazu.Builder, value: Union[int, bool, float], type: _tazu.Type, *, loc: Optional[_tazu.Location] = None) -> _tazu.Value:
    """``builtin.constant``: ``value`` of ``type`` (an int of an integer or index type, a bool of i1, a float of a
    float type); ints out of the type's range are a ValueError."""
    return _tazu._builtin_constant(b, value, type, loc)


def func(b: _tazu.Builder, name: str, arguments: typing.Sequence[_tazu.Type], *, results: typing.Sequence[_tazu.Type] = (),
         loc: Optional[_tazu.Location] = None) -> _tazu.Function:
    """``builtin.func @name``: a function taking ``arguments`` and returning ``results``, with an empty body."""
    return _tazu._builtin_func(b, name, list(arguments), list(results), loc)
