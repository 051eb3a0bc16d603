#!/usr/bin/env bash
# Builds the native and the win32 trees: scripts/build.sh [native|win32|all] [cmake options]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/deps.sh"
cadenz_install_deps

which=${1:-all}
shift || true
jobs=${CADENZ_JOBS:-$(nproc)}  # CADENZ_JOBS: fewer when builds share the machine

build_native() {
  cmake -S "$root" -B "$root/build/native" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$root/build/native" -j"$jobs"
}
build_win32() {
  cmake -S "$root" -B "$root/build/win32" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/i686-w64-mingw32.cmake" "$@" >/dev/null
  cmake --build "$root/build/win32" -j"$jobs"
}
case "$which" in
  native) build_native "$@" ;;
  win32) build_win32 "$@" ;;
  all) build_native "$@"; build_win32 "$@" ;;
  *) echo "usage: $0 [native|win32|all]" >&2; exit 1 ;;
esac
