#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds everything and runs every test:
#   1. a release build with the unit and lit tests (CTest);
#   2. a clang build with the address and undefined-behaviour sanitizers and
#      the expensive checks running the same tests, plus the fuzz-corpus
#      regression tests;
#   3. a clang build with ThreadSanitizer running the unit tests and the
#      comparison of one thread with eight;
#   4. an install, and a client project built against the installed package.
# The builds treat compiler warnings as errors (TAZU_WERROR).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${BUILD_ROOT:-$root/build-test}"
jobs="$(nproc 2>/dev/null || echo 2)"
"$root/scripts/install-deps.sh"

echo "== format"
"$root/scripts/check-format.sh"

echo "== release build and tests"
"$root/scripts/build.sh" "$out/release" -DCMAKE_BUILD_TYPE=Release -DTAZU_WERROR=ON \
  -DCMAKE_INSTALL_PREFIX="$out/install"
ctest --test-dir "$out/release" --output-on-failure -j "$jobs"

echo "== editor extension (Node)"
if command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1; then
  (cd "$root/editors/vscode" && npm ci --no-audit --no-fund >/dev/null &&
    TAZU_LSP="$out/release/tools/tazu-lsp" npm test --silent)
else
  echo "SKIPPED: the editor extension's tests need Node.js and npm, which are not installed"
fi

echo "== sanitizer build and tests"
"$root/scripts/build.sh" "$out/sanitize" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DTAZU_ENABLE_SANITIZERS=ON -DTAZU_EXPENSIVE_CHECKS=ON -DTAZU_WERROR=ON
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$out/sanitize" --output-on-failure -j "$jobs"

echo "== thread sanitizer build and tests"
"$root/scripts/build.sh" "$out/tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DTAZU_ENABLE_TSAN=ON -DTAZU_WERROR=ON
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir "$out/tsan" --output-on-failure -j "$jobs" -E '^(lit|fuzz-.*|layers\..*)$'

echo "== install and client project"
cmake --install "$out/release" >/dev/null
cmake -S "$root/test/client" -B "$out/client" -G Ninja -DCMAKE_PREFIX_PATH="$out/install" \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$out/client"
"$out/client/tazu-client"
# The installed Python package, imported from the install alone, builds and
# writes the Python GEMM example, which the installed tazu-opt reads back.
site="$out/install/lib/$(/usr/bin/python3 -c 'import sys; print("python%d.%d" % sys.version_info[:2])')/site-packages"
if [ -d "$site/tazu" ]; then
  PYTHONPATH="$site" /usr/bin/python3 "$root/examples/python/gemm.py" \
    "$out/gemm-python.omtabc" >"$out/gemm-python.omta"
  "$out/install/bin/tazu-opt" "$out/gemm-python.omtabc" | cmp - "$out/gemm-python.omta"
fi
# The tutorial's program, a project of its own against the installed package.
cmake -S "$root/examples/cpp" -B "$out/tutorial" -G Ninja -DCMAKE_PREFIX_PATH="$out/install" \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$out/tutorial"
"$out/tutorial/build-tile-copy" "$out/tutorial/copy.omtabc" >/dev/null
"$out/release/tools/tazu-opt" "$out/tutorial/copy.omtabc" >/dev/null
"$out/tutorial/build-gemm-loop" | "$out/release/tools/tazu-opt" >/dev/null
# A driver of its own with a pass of its own, against the installed package.
cmake -S "$root/examples/custom-opt" -B "$out/custom-opt" -G Ninja -DCMAKE_PREFIX_PATH="$out/install" \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$out/custom-opt"
"$out/custom-opt/custom-opt" "$root/examples/custom-opt/kernel.omta" --fix-subgroup-size=size=32 --canonicalize |
  grep -q "builtin.constant 64 : i32"
# Its target-interface implementation, reached by tazu-serialize.
rm -rf "$out/custom-opt/objects" && mkdir "$out/custom-opt/objects"
"$out/custom-opt/custom-opt" "$root/examples/custom-opt/kernel.omta" --tazu-attach-target=chip=qtx2 \
  --tazu-serialize=out-dir="$out/custom-opt/objects" >/dev/null
grep -q "// chip qtx2" "$out/custom-opt/objects/module0.0.bin"
# A lowering of its own, with the conversion layer; its lit tests run the driver.
cmake -S "$root/examples/lowering" -B "$out/lowering" -G Ninja -DCMAKE_PREFIX_PATH="$out/install" \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$out/lowering"
ctest --test-dir "$out/lowering" --output-on-failure
# A version newer than the installed one must be refused.
if cmake -S "$root/test/client" -B "$out/client-too-new" -G Ninja -DCMAKE_PREFIX_PATH="$out/install" \
  -DTAZU_CLIENT_REQUIRES=0.4 >/dev/null 2>&1; then
  echo "find_package(Tazu 0.4) accepted the installed 0.3 package" >&2
  exit 1
fi
echo "all tests passed"
