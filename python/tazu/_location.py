# SPDX-License-Identifier: Apache-2.0
"""``Location.file``: on the class, the maker of a file location; on a location, its file name."""
from typing import Any


class LocationFile:
    """``Location.file(ctx, name, line, column)`` makes a location; ``loc.file`` is a location's file name, or
    None for an unknown place."""

    def __get__(self, obj: Any, objtype: Any = None) -> Any:
        if obj is None:
            return objtype._at_file
        return obj._file
