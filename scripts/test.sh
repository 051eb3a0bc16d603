#!/usr/bin/env bash
# Builds both builds and runs every test: native, then win32 under Wine.
# scripts/test.sh [native|win32|all]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
which=${1:-all}
jobs=${CADENZ_JOBS:-$(nproc)}  # CADENZ_JOBS: fewer when builds share the machine
status=0

if [ "$which" != win32 ]; then
  "$root/scripts/build.sh" native
  start=$(date +%s)
  (cd "$root/build/native" && ctest --output-on-failure -j"$jobs") || status=1
  echo "native tests: $(( $(date +%s) - start )) s"
fi

if [ "$which" != native ]; then
  "$root/scripts/build.sh" win32
  . "$root/scripts/wine-env.sh"
  start=$(date +%s)
  cadenz_wine_start "$root/build/win32"
  trap cadenz_wine_stop EXIT
  (cd "$root/build/win32" && ctest --output-on-failure -j"$jobs") || status=1
  cadenz_wine_stop
  trap - EXIT
  echo "win32 tests under Wine: $(( $(date +%s) - start )) s"
fi
exit $status
