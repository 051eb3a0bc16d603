#!/usr/bin/env bash
# Prints the sha256 of the tool's outputs on fixed inputs, every setting
# given on the command line, so that a change meant to keep the output can
# be checked against a build from before it:
#   scripts/digests.sh [TOOL [INPUT.wav]]
# TOOL defaults to build/native/bin/cadenz; INPUT to the demo's groove.
# The inputs' digests are printed too: equal outputs mean something only
# when the inputs are equal.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tool=$(realpath "${1:-$root/build/native/bin/cadenz}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The demo with its own click given explicitly, so that no default counts.
"$tool" -q --quality 1.0 --volume 0.7 --sound 10 --no-fm demo "$work/demo" >/dev/null
if [ $# -ge 2 ]; then
  cp "$2" "$work/music16.wav"
else
  cp "$work/demo/groove.wav" "$work/music16.wav"
fi
sox "$work/music16.wav" -e floating-point -b 32 "$work/musicfloat.wav"
# A second rate, one channel and an external click: the resampling loader.
sox "$work/music16.wav" -e floating-point -b 32 -r 48000 -c 1 "$work/mono48k.wav"

"$tool" -q --quality 1.25 --volume 1.2 --sound 22 --fm "$work/music16.wav"
"$tool" -q --quality 1.5 --volume -6dB --sound 3 --fm "$work/musicfloat.wav"
"$tool" -q --quality 2.0 --volume 50% --click-file "$root/resources/sounds/11-claps.wav" --no-fm \
  "$work/mono48k.wav"

# libsndfile stamps a float file's PEAK chunk with the time of writing, so
# float files are compared by their samples.
cd "$work"
sha256sum demo/groove.wav demo/groove.cadenz.wav music16.wav music16.cadenz.wav
for f in musicfloat.wav musicfloat.cadenz.wav mono48k.wav mono48k.cadenz.wav; do
  echo "$(sox -V1 "$f" -t raw - | sha256sum | cut -d' ' -f1)  $f (samples)"
done
