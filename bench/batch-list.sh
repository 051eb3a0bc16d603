#!/usr/bin/env bash
# A list of many short files through --files-from: the peak memory and the
# most descriptors open at once, for lists of two sizes, so that what grows
# with the list shows.
#   bench/batch-list.sh [TOOL] [COUNT...]     (default: 1000 10000)
# Runs pinned to cores 0-3 with -j 4 under `ulimit -n 64`: a run that
# needed a descriptor per listed file would fail there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tool=$(realpath "${1:-$root/build/native/bin/cadenz}")
shift || true
counts=("${@:-1000 10000}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$tool" -q demo demo >/dev/null
# Half a second of mono at 22.05 kHz: a short file, mostly start-up per file.
sox demo/groove.wav -c 1 -r 22050 short.wav trim 0 0.5
for count in ${counts[@]}; do
  rm -rf lib out list log.jsonl
  mkdir -p lib out
  python3 - "$count" <<'PY'
import shutil, sys
n = int(sys.argv[1])
with open("list", "w") as names:
    for i in range(n):
        folder = f"lib/{i // 500:03d}"
        if i % 500 == 0:
            import os; os.makedirs(folder, exist_ok=True)
        shutil.copyfile("short.wav", f"{folder}/{i:05d}.wav")
        names.write(f"{folder}/{i:05d}.wav\n")
PY
  (ulimit -n 64; exec taskset -c 0-3 /usr/bin/time -f '%M %e %U %S' -o time.txt \
    "$tool" -q --files-from list --keep-tree lib --no-audio --beats out/ --log log.jsonl -j 4) &
  pid=$!
  # The descriptors of the tool, as often as they can be counted.
  most=0
  while kill -0 "$pid" 2>/dev/null; do
    for child in $(pgrep -P "$pid" || true); do
      n=$(ls /proc/"$child"/fd 2>/dev/null | wc -l)
      [ "$n" -gt "$most" ] && most=$n
    done
    sleep 0.005
  done
  wait "$pid"
  read -r rss wall user sys <time.txt
  lines=$(wc -l <log.jsonl)
  echo "$count files: peak RSS $(( rss / 1024 )) MiB, at most $most descriptors seen (limit 64)," \
       "wall $wall s, CPU ${user} s user + ${sys} s system, $lines log lines"
done
