#!/usr/bin/env bash
# Builds everything and runs the main job on its built-in demo.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh" all
if [ -x "$root/build/native/bin/cadenz" ]; then
  "$root/build/native/bin/cadenz" demo "$@"
else
  echo "native plug-in: $root/build/native/bin/cadenz.so"
  echo "win32 plug-in:  $root/build/win32/bin/cadenz.dll"
fi
