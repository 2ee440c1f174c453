#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Fails when a C++ file of the tree is not formatted with the project's .clang-format
# (clang-format-14, Debian's), or lacks its SPDX line.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
format="$(command -v clang-format-14 || command -v clang-format)"
mapfile -t files < <(git ls-files '*.cpp' '*.h')
status=0
"$format" --dry-run -Werror "${files[@]}" || status=1
for f in "${files[@]}"; do
  if ! head -3 "$f" | grep -q 'SPDX-License-Identifier: Apache-2.0'; then
    echo "$f: missing the SPDX line" >&2
    status=1
  fi
done
exit $status
