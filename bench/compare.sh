#!/usr/bin/env bash
# The tool against aubio's beat tracker, side by side in one run, pinned with
# taskset to 7, 2 and 1 cores: a 180 s song (audio out at the defaults, and
# --no-audio) against `aubiotrack`, and a batch of 64 files of 90 s with -j
# at its default against `parallel -j N aubiotrack`. Wall time and CPU time
# (user + sys of every thread, as hyperfine takes them from the kernel) for
# each; prints the two tables of docs/performance.md.
#   bench/compare.sh [path/to/cadenz]   (default: build/native/bin/cadenz)
# ROUNDS (default 5): each round runs every command of a table once, in an
# order rotated from round to round, so that a change in the machine's load
# falls on all of them alike; the tables show the medians.
# The song is the demo's groove (`cadenz demo`) repeated to 180 s, 44.1 kHz
# 16-bit stereo WAV; the batch files are 90 s cut from it at 64 offsets.
# Needs hyperfine, aubio-tools, parallel and sox (scripts/deps.sh installs
# them as root). Results go beside the tool's build: build/native/bench-compare/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/deps.sh"
cadenz_install_deps bench
cadenz=$(realpath "${1:-$root/build/native/bin/cadenz}")
[ -x "$cadenz" ] || { echo "no cadenz tool at $cadenz; build it first (scripts/build.sh native)" >&2; exit 1; }
rounds=${ROUNDS:-5}

out=$(cd "$(dirname "$cadenz")/.." && pwd)/bench-compare
rm -rf "$out"
mkdir -p "$out"
work=$(mktemp -d "${TMPDIR:-/tmp}/cadenz-compare.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The first N CPUs this script may run on, as taskset lists them.
cpus() {
  python3 -c 'import os, sys
n = int(sys.argv[1]); c = sorted(os.sched_getaffinity(0))
print(",".join(map(str, c[:n])) if len(c) >= n else "")' "$1"
}

"$cadenz" -q demo "$work/demo" >/dev/null
song=$work/song.wav
sox "$work/demo/groove.wav" "$song" repeat 5 trim 0 180
mkdir -p "$work/batch" "$work/beats"
batch=()
for i in $(seq 0 63); do
  f=$work/batch/f$i.wav
  sox "$song" "$f" trim "$(( i * 7 % 89 )).$(( i % 10 ))" 90
  batch+=("$f")
done

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc --all) cores"
# One table's commands for `rounds` rounds; $1 names the table, then pairs
# of name and command line.
measure() {
  local table=$1
  shift
  local names=() commands=() i r
  while [ $# -gt 0 ]; do names+=("$1"); commands+=("$2"); shift 2; done
  local n=${#names[@]}
  # What earlier tables wrote goes to disk first, not during this one.
  sync
  for r in $(seq 0 "$rounds"); do
    local args=()
    for i in $(seq 0 $((n - 1))); do
      local k=$(( (i + r) % n ))
      args+=(-n "${names[$k]}" "${commands[$k]}")
    done
    # Round 0 warms the page cache and is not counted.
    hyperfine -N --runs 1 --style none --export-json "$out/$table-$r.json" "${args[@]}" >/dev/null
  done
  rm -f "$out/$table-0.json"
}

for cores in 7 2 1; do
  list=$(cpus "$cores")
  [ -n "$list" ] || { echo "fewer than $cores cores here: skipped" >&2; continue; }
  pin="taskset -c $list"
  measure "song-$cores" \
    cadenz "$pin $cadenz -q -f -o $work/out.wav $song" \
    "cadenz --no-audio" "$pin $cadenz -q -f --no-audio --beats $work/beats.txt $song" \
    aubiotrack "$pin aubiotrack -i $song"
  [ "$cores" -eq 1 ] && continue
  measure "batch-$cores" \
    "cadenz --no-audio" "$pin $cadenz -q -f --no-audio --beats $work/beats/ ${batch[*]}" \
    cadenz "$pin $cadenz -q -f ${batch[*]}" \
    aubiotrack "$pin parallel --will-cite -j $cores aubiotrack -i {} ::: ${batch[*]}"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

python3 - "$out" <<'PY'
import glob, json, os, statistics, sys
out = sys.argv[1]

def medians(table):
    runs = {}
    for path in glob.glob(os.path.join(out, table + "-*.json")):
        for r in json.load(open(path))["results"]:
            wall = r["times"][0]
            cpu = r["user"] + r["system"]
            runs.setdefault(r["command"], []).append((wall, cpu))
    return {name: (statistics.median(w for w, _ in v), statistics.median(c for _, c in v))
            for name, v in runs.items()}

song = {c: medians(f"song-{c}") for c in (7, 2, 1)}
song = {c: m for c, m in song.items() if m}
print("\n180 s song (medians; wall s / CPU s)\n")
print("| command | " + " | ".join(f"{c} core{'s' if c > 1 else ''}" for c in song) + " |")
print("|---|" + "---|" * len(song))
for name in ("cadenz", "cadenz --no-audio", "aubiotrack"):
    print(f"| {name} | " + " | ".join(f"{m[name][0]:.3f} / {m[name][1]:.3f}" for m in song.values()) + " |")
print("\n| 180 s song | " + " | ".join(f"{c} core{'s' if c > 1 else ''}" for c in song) + " |")
print("|---|" + "---|" * len(song))
rows = (("aubiotrack / cadenz, wall (audio out, defaults)", "cadenz", 0),
        ("aubiotrack / cadenz, CPU", "cadenz", 1),
        ("aubiotrack / cadenz `--no-audio`, wall", "cadenz --no-audio", 0),
        ("aubiotrack / cadenz `--no-audio`, CPU", "cadenz --no-audio", 1))
for label, name, k in rows:
    print(f"| {label} | " + " | ".join(f"{m['aubiotrack'][k] / m[name][k]:.2f}" for m in song.values()) + " |")

batch = {c: medians(f"batch-{c}") for c in (7, 2)}
batch = {c: m for c, m in batch.items() if m}
audio = 64 * 90.0
labels = {"cadenz --no-audio": "cadenz `--no-audio --beats DIR/` (-j default)",
          "cadenz": "cadenz, audio out (-j default)",
          "aubiotrack": "`parallel -j N aubiotrack`"}
print("\n| 64 files × 90 s | " +
      " | ".join(f"per wall-s, {c} cores | per CPU-s, {c} cores" for c in batch) + " |")
print("|---|" + "---|---|" * len(batch))
for name, label in labels.items():
    cells = []
    for m in batch.values():
        cells += [f"{audio / m[name][0]:,.0f}".replace(",", " "), f"{audio / m[name][1]:,.0f}".replace(",", " ")]
    print(f"| {label} | " + " | ".join(cells) + " |")
print("\n(audio seconds per second; CPU = user + sys of all threads)")
PY
echo "runs: $out/*.json"
