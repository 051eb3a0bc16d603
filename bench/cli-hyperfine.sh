#!/usr/bin/env bash
# Times the cadenz tool, as a user runs it (its defaults), on a 3-minute
# 44.1 kHz stereo file, side by side in one hyperfine run with aubio's two
# beat trackers (`aubiotrack`, `aubio beat`: beat tracking alone, no audio
# written) and `sox IN OUT` (the cost of reading and writing the file
# alone), and prints the table and the time ratios.
#   bench/cli-hyperfine.sh [path/to/cadenz]   (default: build/native/bin/cadenz)
# Needs hyperfine, aubio-tools and sox (scripts/deps.sh's bench list).
# Results go to build/bench-cli/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cadenz=${1:-$root/build/native/bin/cadenz}
[ -x "$cadenz" ] || { echo "no cadenz tool at $cadenz; build it first (scripts/build.sh native)" >&2; exit 1; }
for tool in hyperfine aubio aubiotrack sox python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
done

# Beside the build the tool comes from.
out=$(cd "$(dirname "$cadenz")/.." && pwd)/bench-cli
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The demo's groove, repeated to three minutes: music-like material whose
# beats the trackers can find.
"$cadenz" -q demo "$work/demo" >/dev/null
input=$work/song-3min.wav
sox "$work/demo/groove.wav" "$input" repeat 5 trim 0 180
soxi "$input" | sed -n '/Channels/p;/Sample Rate/p;/Duration/p;/Precision/p'

# Every run writes a new file, as a user's run does: the outputs of the run
# before are removed first, outside the timing. No shell between hyperfine
# and the commands (-N); their output is discarded.
hyperfine -N --warmup 2 --runs 10 --export-json "$out/hyperfine.json" \
  --export-markdown "$out/hyperfine.md" \
  --prepare "rm -f $work/out-cadenz.wav $work/out-sox.wav" \
  -n cadenz "$cadenz -q -o $work/out-cadenz.wav $input" \
  -n aubiotrack "aubiotrack -i $input" \
  -n "aubio beat" "aubio beat $input" \
  -n "sox IN OUT" "sox $input $work/out-sox.wav"

python3 - "$out/hyperfine.json" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
names = ("cadenz", "aubiotrack", "aubio beat", "sox IN OUT")
c = results["cadenz"]["mean"]
print("| command | mean | σ | min | max |")
print("|---|---|---|---|---|")
for name in names:
    r = results[name]
    print(f"| {name} | {r['mean'] * 1000:.0f} ms | {r['stddev'] * 1000:.0f} ms "
          f"| {r['min'] * 1000:.0f} ms | {r['max'] * 1000:.0f} ms |")
print(f"aubiotrack / cadenz = {results['aubiotrack']['mean'] / c:.2f}")
print(f"aubio beat / cadenz = {results['aubio beat']['mean'] / c:.2f}")
print(f"cadenz / sox IN OUT = {c / results['sox IN OUT']['mean']:.2f}")
print(f"3 min of audio in {c:.2f} s: {180 / c:.0f}x real time")
PY
echo "tables: $out/hyperfine.md, $out/hyperfine.json"
