#!/usr/bin/env bash
# Builds everything (native and win32) and runs the command-line tool's
# built-in demo: scripts/demo.sh [DIR]
# The demo writes groove.wav, groove.cadenz.wav, groove.beats.txt and
# groove.png into DIR (default: a new cadenz-demo folder here).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh" all
exec "$root/build/native/bin/cadenz" demo "$@"
