#!/usr/bin/env bash
# Times the cadenz tool on a 3-minute 44.1 kHz stereo file, side by side in
# one hyperfine run with `aubio beat` (beat tracking alone) and `sox IN OUT`
# (the cost of reading and writing the file alone), and prints the ratios.
#   bench/cli-hyperfine.sh [path/to/cadenz]   (default: build/native/bin/cadenz)
# Needs hyperfine, aubio-tools and sox. Results go to build/bench-cli/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cadenz=${1:-$root/build/native/bin/cadenz}
[ -x "$cadenz" ] || { echo "no cadenz tool at $cadenz; build it first (scripts/build.sh native)" >&2; exit 1; }
for tool in hyperfine aubio sox python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
done

# Beside the build the tool comes from.
out=$(cd "$(dirname "$cadenz")/.." && pwd)/bench-cli
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The demo's groove, repeated to three minutes: music-like material whose
# beats the tracker can find.
"$cadenz" -q demo "$work/demo" >/dev/null
input=$work/song-3min.wav
sox "$work/demo/groove.wav" "$input" repeat 5 trim 0 180
soxi "$input" | sed -n '/Channels/p;/Sample Rate/p;/Duration/p;/Precision/p'

hyperfine --warmup 2 --runs 10 --export-json "$out/hyperfine.json" \
  --export-markdown "$out/hyperfine.md" \
  -n cadenz "$cadenz -q -f -o $work/out-cadenz.wav $input" \
  -n "aubio beat" "aubio beat $input > /dev/null" \
  -n "sox IN OUT" "sox $input $work/out-sox.wav"

python3 - "$out/hyperfine.json" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
c, a, s = (results[k]["mean"] for k in ("cadenz", "aubio beat", "sox IN OUT"))
for name in ("cadenz", "aubio beat", "sox IN OUT"):
    r = results[name]
    print(f"{name:12s} {r['mean'] * 1000:8.1f} ms ± {r['stddev'] * 1000:5.1f} ms")
print(f"cadenz / aubio beat = {c / a:.2f}")
print(f"cadenz / sox IN OUT = {c / s:.2f}")
print(f"3 min of audio in {c:.2f} s: {180 / c:.0f}x real time")
PY
echo "tables: $out/hyperfine.md, $out/hyperfine.json"
