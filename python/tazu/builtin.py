# SPDX-License-Identifier: Apache-2.0
"""Builders of the host's builtin operations.

``constant`` and ``func`` are shaped for Python by hand: a constant takes a
Python int, bool or float, and a function is made from its name and types and
handed back with its body. The others are generated from the operations'
declarations.
"""
from typing import Optional, Sequence, Union

from . import _tazu
from ._tazu import Builder, Function, Location, Type, Value


def constant(b: Builder, value: Union[int, bool, float], type: Type, *, loc: Optional[Location] = None) -> Value:
    """``builtin.constant``: ``value`` of ``type`` (an int of an integer or index type, a bool of i1, a float of a
    float type); ints out of the type's range are a ValueError."""
    return _tazu._builtin_constant(b, value, type, loc)


def func(b: Builder, name: str, arguments: Sequence[Type], *, results: Sequence[Type] = (),
         loc: Optional[Location] = None) -> Function:
    """``builtin.func @name``: a function taking ``arguments`` and returning ``results``, with an empty body."""
    return _tazu._builtin_func(b, name, list(arguments), list(results), loc)
