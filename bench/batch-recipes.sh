#!/usr/bin/env bash
# The one-machine recipes of docs/batch.md on a library of 400 files (3 to
# 6 s each), with their figures: one process with -j 4, GNU parallel with
# four processes, and a run stopped by a signal and resumed from its log,
# whose beats must equal the unbroken run's. Pinned to cores 0-3.
#   bench/batch-recipes.sh [TOOL]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tool=$(realpath "${1:-$root/build/native/bin/cadenz}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$tool" -q demo demo >/dev/null
for i in $(seq 0 399); do
  album="lib/artist$(( i % 7 ))/album $(( i % 11 ))"
  mkdir -p "$album"
  sox demo/groove.wav "$album/track $i.wav" speed "0.$(( 80 + i % 20 ))" trim 0 $(( 3 + i % 4 ))
done
find lib -name '*.wav' -print0 | sort -z >list0
tr '\0' '\n' <list0 >list.txt
pin="taskset -c 0-3"
timed() {
  local name=$1
  shift
  /usr/bin/time -f "%e %U %S %M" -o t.txt "$@"
  read -r wall user sys rss <t.txt
  echo "$name: wall $wall s, CPU $user s user + $sys s system, peak RSS $(( rss / 1024 )) MiB"
}

mkdir one
timed "one process, -j 4" $pin "$tool" -q --files-from list.txt --keep-tree lib --no-audio \
  --beats one/ --log one.jsonl -j 4
mkdir par
timed "GNU parallel, 4 processes of 25 files" $pin parallel -0 -a list0 -j 4 -N 25 \
  "$tool" -q --keep-tree lib --no-audio --beats par/ --log par.jsonl -j 1
diff -r one par && echo "   the same beats; $(wc -l <par.jsonl) lines in the shared log"

mkdir broken
# On one core, so that there is time to stop it.
taskset -c 0 "$tool" -q --files-from list.txt --keep-tree lib --no-audio --beats broken/ \
  --log broken.jsonl -j 1 &
pid=$!
logged() { if [ -f broken.jsonl ]; then wc -l <broken.jsonl; else echo 0; fi; }
# Stopped once a quarter is logged: the state, not a time, decides.
until [ "$(logged)" -ge 100 ]; do
  kill -0 "$pid" 2>/dev/null || { echo "ended before it could be stopped" >&2; exit 1; }
  sleep 0.01
done
# SIGTERM, as a scheduler sends it: a script's background job starts with
# SIGINT ignored, and the tool keeps an ignored signal ignored.
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
echo "stopped by SIGTERM (status $status) with $(wc -l <broken.jsonl) inputs logged," \
     "$(find broken -name '*.beats.txt' | wc -l) beat lists written"
timed "resumed" $pin "$tool" --files-from list.txt --keep-tree lib --no-audio --beats broken/ \
  --log broken.jsonl -j 4 --resume 2>resume.err
grep -E "done already|succeeded" resume.err | sed 's/^/   /'
diff -r one broken && echo "   the resumed run's beats equal the unbroken run's"
