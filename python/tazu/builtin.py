# SPDX-License-Identifier: Apache-2.0
"""Builders of the host's builtin operations.

``constant``, ``func``, ``for_`` and ``if_`` are shaped for Python by hand: a
constant takes a Python int, bool or float; a function is made from its name
and types and handed back with its body; a loop's and a branch's bodies are
Python callables that build them and return what they yield.
"""
import typing
from typing import Callable, List, Optional, Union

from . import _tazu


def constant(b: _tazu.Builder, value: Union[int, bool, float], type: _tazu.Type, *, loc: Optional[_tazu.Location] = None) -> _tazu.Value:
    """``builtin.constant``: ``value`` of ``type`` (an int of an integer or index type, a bool of i1, a float of a
    float type); ints out of the type's range are a ValueError."""
    return _tazu._builtin_constant(b, value, type, loc)


def func(b: _tazu.Builder, name: str, arguments: typing.Sequence[_tazu.Type], *, results: typing.Sequence[_tazu.Type] = (),
         loc: Optional[_tazu.Location] = None) -> _tazu.Function:
    """``builtin.func @name``: a function taking ``arguments`` and returning ``results``, with an empty body."""
    return _tazu._builtin_func(b, name, list(arguments), list(results), loc)


def for_(b: _tazu.Builder, lb: _tazu.Value, ub: _tazu.Value, step: _tazu.Value, *,
         carry: typing.Sequence[_tazu.Value] = (),
         body: Optional[Callable[[_tazu.Builder, _tazu.Value, List[_tazu.Value]], Optional[typing.Sequence[_tazu.Value]]]]
         = None, loc: Optional[_tazu.Location] = None) -> Union[_tazu.Value, _tazu.Operation]:
    """``builtin.for %k = lb to ub step step carry(...)``: ``body(builder, iv, carried)`` builds the loop body and
    returns the values it yields (one per carried value; the yield is added for it). One carried value gives the
    loop's result, any other number the loop operation."""
    return _tazu._builtin_for(b, lb, ub, step, list(carry), body, loc)


def if_(b: _tazu.Builder, cond: _tazu.Value, *, results: typing.Sequence[_tazu.Type] = (),
        then: Optional[Callable[[_tazu.Builder], Optional[typing.Sequence[_tazu.Value]]]] = None,
        else_: Optional[Callable[[_tazu.Builder], Optional[typing.Sequence[_tazu.Value]]]] = None,
        loc: Optional[_tazu.Location] = None) -> Union[_tazu.Value, _tazu.Operation]:
    """``builtin.if cond -> results``: ``then(builder)`` and ``else_(builder)`` build the two branches and return
    what they yield (an if with results has both). One result gives its value, else the operation."""
    return _tazu._builtin_if(b, cond, list(results), then, else_, loc)
