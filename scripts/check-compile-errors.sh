#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Checks that each declaration mistake in test/CompileErrors fails to compile
# with the message its `// EXPECT:` lines give (the fact, and the operation's
# class in the compiler's instantiation note).
#   scripts/check-compile-errors.sh CXX ROOT GENERATED_INCLUDE_DIR
set -uo pipefail
cxx="$1" root="$2" generated="$3"
status=0
for file in "$root"/test/CompileErrors/*.cpp; do
  if output="$("$cxx" -std=c++20 -fsyntax-only -I"$root/include" -I"$root/host/include" -I"$generated" "$file" 2>&1)"; then
    echo "$(basename "$file"): compiled, but must not"
    status=1
    continue
  fi
  while IFS= read -r expected; do
    if ! grep -qF -- "$expected" <<<"$output"; then
      echo "$(basename "$file"): no '$expected' in the compiler's messages:"
      echo "$output" | head -20
      status=1
    fi
  done < <(sed -n 's|^// EXPECT: ||p' "$file")
done
[ "$status" -eq 0 ] && echo "compile errors: each mistake is refused with its message"
exit "$status"
