#!/usr/bin/env bash
# Builds the command-line tool (the native side only: no Wine, mingw or
# Xvfb needed) and runs its built-in demo: scripts/demo.sh [DIR]
# The demo writes groove.wav, groove.cadenz.wav, groove.beats.txt and
# groove.png into DIR (default: a new cadenz-demo folder here).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/deps.sh"
cadenz_install_deps native
cmake -S "$root" -B "$root/build/native" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build/native" -j"$(nproc)" --target cadenz_cli
exec "$root/build/native/bin/cadenz" demo "$@"
