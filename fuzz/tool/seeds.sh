#!/usr/bin/env bash
# Writes the seed corpus of the tool's input target: a short pulse in each
# file type the tool reads that sox can write, each followed by the option
# bytes the target reads from the end (source, name, outputs).
#   fuzz/tool/seeds.sh   (needs sox; rewrites fuzz/tool/corpus/)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rm -rf "$here/corpus"
mkdir -p "$here/corpus"
# A quarter of a second at 8 kHz: a click every 60 ms, enough to reach the
# analysis, short enough for thousands of runs a minute.
sox -n -r 8000 -c 1 -b 16 "$work/base.wav" synth 0.25 square 16.7 gain -6
n=0
for type in wav flac ogg aiff aifc au w64 voc htk wve sph caf; do
  sox "$work/base.wav" -t "$type" "$work/seed" 2>/dev/null || continue
  for options in '\x00\x00\x01\x00\x01\x02\x01\x00\x00' '\x01\x01\x00\x01\x00\x00\x03\x01\x01' \
                 '\x02\x00\x03\x00\x01\x01\x04\x00\x00'; do
    n=$((n + 1))
    { cat "$work/seed"; printf "$options"; } >"$here/corpus/$(printf '%02d' $n)-$type"
  done
done
echo "wrote $n seeds in $here/corpus"
