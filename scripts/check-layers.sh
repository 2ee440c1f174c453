#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Checks that each layer of the tree includes nothing from the layers above it
# (the layers are drawn in docs/architecture.md; the build's link checks catch
# calls upward, this catches the includes, inline code included).
#   scripts/check-layers.sh [ROOT]
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$root"

# folders of one layer | include prefixes they may not use
rules=(
  "host/include/vorn host/lib/Support | omta/ tazu/"
  "host/include/omta/IR host/include/omta/Interfaces host/lib/IR | omta/Parser/ omta/Bytecode/ omta/Dialect/ tazu/"
  "host/include/omta/Parser host/lib/Parser | omta/Bytecode/ omta/Dialect/ tazu/"
  "host/include/omta/Bytecode | omta/Parser/ omta/Dialect/ tazu/"
  "host/lib/Bytecode | omta/Dialect/ tazu/"
  "host/include/omta/Dialect host/lib/Dialect | tazu/"
  "host/include/omta/Pass host/include/omta/Rewrite host/include/omta/Transforms host/lib/Pass host/lib/Rewrite host/lib/Transforms | omta/Parser/ omta/Bytecode/ omta/Dialect/ tazu/"
)

status=0
for rule in "${rules[@]}"; do
  read -r -a dirs <<<"${rule%%|*}"
  read -r -a banned <<<"${rule#*|}"
  for prefix in "${banned[@]}"; do
    if found="$(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]$prefix" "${dirs[@]}")"; then
      echo "includes from a layer above (${prefix}):"
      echo "$found" | sed 's/^/  /'
      status=1
    fi
  done
done
[ "$status" -eq 0 ] && echo "layers: every include points down"
exit "$status"
