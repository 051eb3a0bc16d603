#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan + UBSan) and runs each one for
# SECONDS (default 3600), several at once, then prints a table of
# executions and findings. Exits 1 when a target found something.
#   scripts/fuzz.sh [SECONDS]
# The steps one by one, for a scheduler of one's own (CI runs the targets
# in one pool with other jobs), with SECONDS from CADENZ_FUZZ_SECONDS:
#   scripts/fuzz.sh --build-only | --list | --run TARGET | --report
# CADENZ_FUZZ_PARALLEL: targets run at once (default: half the cores).
# CADENZ_FUZZ_BUILD: a tree with the targets built already (CI's sanitizer
#   tree) instead of build/fuzz.
# CADENZ_FUZZ_KEEP_GOING=1: a target carries on after a finding (libFuzzer's
#   fork mode), to collect several in one long run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mode=all
case "${1:-}" in
  --build-only|--list|--run|--report) mode=${1#--}; shift ;;
esac
if [ "$mode" = all ]; then
  seconds=${1:-3600}
else
  seconds=${CADENZ_FUZZ_SECONDS:-3600}
fi
build=${CADENZ_FUZZ_BUILD:-$root/build/fuzz}

build_targets() {
  . "$root/scripts/deps.sh"
  cadenz_install_deps
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCADENZ_FUZZ=ON -DCADENZ_TESTS=OFF -DCADENZ_BENCH=OFF >/dev/null
  cmake --build "$build" -j"$(nproc)" --target fuzzers
}

cores=$(nproc)
parallel=${CADENZ_FUZZ_PARALLEL:-$(( cores > 1 ? cores / 2 : 1 ))}
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions="$root/.ci/lsan.supp":print_suppressions=0

run_target() {
  local name=$1 dir="$root/fuzz/$1"
  local work="$build/corpus/$name" findings="$build/findings/$name"
  rm -rf "$findings"
  mkdir -p "$work" "$findings"
  # Defaults for every target; a target's flags file may override them.
  # -timeout only tells a hung input from a slow one: minutes, so that a
  # machine ten times slower with busy cores reports no slow input as hung.
  local flags=(-max_total_time="$seconds" -timeout=600 -print_final_stats=1
               -artifact_prefix="$findings/")
  [ -f "$dir/dict" ] && flags+=(-dict="$dir/dict")
  [ -f "$dir/flags" ] && read -r -a extra < "$dir/flags" && flags+=("${extra[@]}")
  [ "${CADENZ_FUZZ_KEEP_GOING:-0}" = 1 ] &&
    flags+=(-fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
  "$build/bin/fuzz_$name" "${flags[@]}" "$work" "$dir/corpus" > "$build/$name.log" 2>&1 || true
}

targets=()
for dir in "$root"/fuzz/*/corpus; do
  targets+=("$(basename "$(dirname "$dir")")")
done

run_all() {
  echo "== ${#targets[@]} fuzz targets, $seconds s each, $parallel at a time"
  local running=0 name
  for name in "${targets[@]}"; do
    if [ "$running" -ge "$parallel" ]; then
      wait -n || true
      running=$((running - 1))
    fi
    run_target "$name" &
    running=$((running + 1))
  done
  wait
}

report() {
  local status=0 name log runs rate found
  printf '%-10s %14s %10s  %s\n' target executions exec/s findings
  for name in "${targets[@]}"; do
    log="$build/$name.log"
    # Plain runs end with libFuzzer's statistics; fork mode reports "#N" lines.
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    [ -n "$runs" ] || runs=$(grep -ao '^#[0-9]*' "$log" | tail -1 | tr -d '#')
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
    [ -n "$rate" ] || [ -z "$runs" ] || rate=$(( runs / seconds ))
    # Slow inputs are kept as slow-unit-* for a look, not counted as findings.
    found=$(find "$build/findings/$name" -type f ! -name 'slow-unit-*' | wc -l)
    printf '%-10s %14s %10s  %s\n' "$name" "${runs:-?}" "${rate:--}" \
      "$([ "$found" -eq 0 ] && echo none || echo "$found in build/fuzz/findings/$name")"
    if [ "$found" -ne 0 ] || ! grep -q '^Done\|^INFO: fuzzed for\|^#[0-9].*time:' "$log"; then
      status=1
      grep -a -m1 -A3 'ERROR:\|property failed\|runtime error' "$log" | sed 's/^/    /' || true
    fi
  done
  return $status
}

case "$mode" in
  build-only) build_targets ;;
  list) printf '%s\n' "${targets[@]}" ;;
  run) run_target "$1" ;;
  report) report ;;
  all) build_targets; run_all; report ;;
esac
