#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the libFuzzer targets (clang, address and undefined-behaviour
# sanitizers) and runs each for a while.
#
#   scripts/fuzz.sh [-t SECONDS] [-j WORKERS] [-l BYTES] [-p] [TARGET[:WORKERS]...]
#
#   -t SECONDS   how long each target runs (default 60)
#   -j WORKERS   parallel fuzzing processes per target (default 1)
#   -l BYTES     the longest input the fuzzers make (default 65536)
#   -p           run the targets at the same time rather than one after another
#   TARGET       text, bytecode, text-bytecode-text, lsp (default: all), each
#                with its own number of workers when given as TARGET:WORKERS
#
# Environment: FUZZ_BUILD is the build tree (default build-fuzz in the
# repository); FUZZ_FLAGS adds libFuzzer flags.
#
# Each target starts from the seed corpus (the parts of test/ and examples/,
# and their bytecode) and the saved regressions, and grows its own corpus in
# FUZZ_BUILD/corpus/TARGET, kept between runs. Whatever breaks a target
# (crash, broken round trip, sanitizer report, leak, timeout, memory limit)
# is saved in FUZZ_BUILD/artifacts/TARGET/; reproduce it with
#   FUZZ_BUILD/fuzz/tazu-fuzz-TARGET FILE
# and, once fixed, add it to fuzz/regressions/TARGET/. The script fails when
# any target left an artifact. The workers' logs are FUZZ_BUILD/logs/TARGET/;
# each target's line of summary gives the executions of all its workers.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath -m "${FUZZ_BUILD:-$root/build-fuzz}")"
seconds=60
workers=1
max_len=65536
together=0
all_targets=(text bytecode text-bytecode-text lsp)

while getopts "t:j:l:ph" opt; do
  case "$opt" in
    t) seconds="$OPTARG" ;;
    j) workers="$OPTARG" ;;
    l) max_len="$OPTARG" ;;
    p) together=1 ;;
    *) sed -n '2,26p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all_targets[@]}")
for target in "${targets[@]}"; do
  case " ${all_targets[*]} " in
    *" ${target%%:*} "*) ;;
    *) echo "fuzz.sh: unknown target '${target%%:*}' (targets: ${all_targets[*]})" >&2; exit 2 ;;
  esac
  case "$target" in
    *:*) [[ "${target#*:}" =~ ^[1-9][0-9]*$ ]] || { echo "fuzz.sh: '$target': workers must be a positive number" >&2; exit 2; } ;;
  esac
done

echo "== building the fuzzers in $build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DTAZU_ENABLE_FUZZERS=ON -DTAZU_ENABLE_SANITIZERS=ON -DTAZU_ENABLE_TESTS=OFF >/dev/null
ninja -C "$build" tazu-fuzz $(printf 'tazu-fuzz-%s ' "${all_targets[@]}")

# Seeds and dictionaries are rewritten on every run, so that they follow the
# tests and the dialects.
seeds="$build/seeds"
rm -rf "$seeds"
"$build/fuzz/tazu-fuzz" seeds "$seeds" "$root/test" "$root/examples"
cat "$root/fuzz/omta.dict" "$seeds/operations.dict" > "$seeds/text.dict"
cat "$root/fuzz/bytecode.dict" "$seeds/operations.dict" > "$seeds/bytecode.dict"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# Runs one target; fails when it left an artifact or libFuzzer failed.
fuzz_one() {
  local target="${1%%:*}" workers="$workers" corpus artifacts logs dict seed_dirs rc found runs largest
  [[ "$1" == *:* ]] && workers="${1#*:}"
  corpus="$build/corpus/$target"
  artifacts="$build/artifacts/$target"
  logs="$build/logs/$target"
  rm -rf "$logs"
  mkdir -p "$corpus" "$artifacts" "$logs"
  case "$target" in
    bytecode) seed_dirs=("$seeds/bytecode"); dict="$seeds/bytecode.dict" ;;
    # Message streams: the saved sessions (regressions, below) are the seeds.
    lsp) seed_dirs=(); dict="$root/fuzz/lsp.dict" ;;
    *) seed_dirs=("$seeds/text"); dict="$seeds/text.dict" ;;
  esac
  [ -d "$root/fuzz/regressions/$target" ] && seed_dirs+=("$root/fuzz/regressions/$target")
  echo "== $target: ${seconds}s, $workers worker(s), inputs up to $max_len bytes; logs in $logs"
  set +e
  # Each worker is a fuzzer of its own, writing fuzz-N.log in the current
  # folder; they share the first corpus folder (the one that grows, reloaded
  # as others add to it), the other folders are read only.
  # shellcheck disable=SC2086
  (cd "$logs" && "$build/fuzz/tazu-fuzz-$target" -jobs="$workers" -workers="$workers" -max_total_time="$seconds" \
    -timeout=10 -rss_limit_mb=2048 -max_len="$max_len" -dict="$dict" -artifact_prefix="$artifacts/" -print_final_stats=1 \
    ${FUZZ_FLAGS:-} "$corpus" "${seed_dirs[@]}" >driver.log 2>&1)
  rc=$?
  set -e
  runs=$(cat "$logs"/fuzz-*.log 2>/dev/null | awk '/stat::number_of_executed_units/ { n += $2 } END { print n + 0 }')
  largest=$(find "$corpus" -type f -printf '%s\n' | sort -n | tail -n 1)
  echo "$target: $runs executions in ${seconds}s by $workers worker(s); corpus of $(find "$corpus" -type f | wc -l) inputs, the largest ${largest:-0} bytes"
  found=$(find "$artifacts" -type f | wc -l)
  if [ "$rc" -ne 0 ] || [ "$found" -ne 0 ]; then
    echo "!! $target: exit status $rc, $found artifact(s) in $artifacts" >&2
    cat "$logs"/fuzz-*.log | grep -aE 'ERROR|fuzz target|SUMMARY' | head -n 20 >&2 || true
    return 1
  fi
}

mkdir -p "$build/logs"
status=0
if [ "$together" -eq 1 ]; then
  pids=()
  for target in "${targets[@]}"; do
    fuzz_one "$target" > "$build/logs/${target%%:*}.summary" 2>&1 &
    pids+=($!)
  done
  for i in "${!pids[@]}"; do
    wait "${pids[$i]}" || status=1
    cat "$build/logs/${targets[$i]%%:*}.summary"
  done
else
  for target in "${targets[@]}"; do
    fuzz_one "$target" || status=1
  done
fi
exit $status
