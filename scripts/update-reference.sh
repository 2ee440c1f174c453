#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Writes docs/reference/ again from the declarations (after a change to an
# operation, attribute, enumeration or verifier test):
#   scripts/update-reference.sh [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
"$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
rm -rf "$root/docs/reference"
"$build/tools/tazu-reference" "$root/docs/reference" "$root/test"
echo "docs/reference written"
