#!/usr/bin/env bash
# Long run of one stream through the native plug-in's exports (not part of
# CI): HOURS of a pulse train at RATE Hz (defaults: 10 hours at 44 100 Hz).
# Prints the resident memory at the start, middle and end and where the
# clicks land; exits 1 when the memory grew or the clicks left the pulses.
#   scripts/soak.sh [HOURS] [RATE]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh" native >/dev/null
exec "$root/build/native/bin/cadenz_soak" "${1:-10}" "${2:-44100}"
