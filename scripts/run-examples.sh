#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The main job: builds tazu-opt and runs it on every kernel in examples/,
# printing each verified kernel back and checking the bytecode round trip.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DTAZU_ENABLE_TESTS=OFF
opt="$build/tools/tazu-opt"
for example in "$root"/examples/*.omta; do
  echo "== $(basename "$example")"
  "$opt" "$example"
  "$opt" --emit-bytecode "$example" -o "$build/example.omtabc"
  diff <("$opt" "$example") <("$opt" "$build/example.omtabc") >/dev/null \
    || { echo "bytecode round trip differs for $example" >&2; exit 1; }
done
