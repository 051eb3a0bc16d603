#!/usr/bin/env bash
# Runs the README's examples as written: every line of its ```sh blocks and
# every "$ " line of its transcripts, each block in a fresh folder holding
# the files they name, its lines in order, with the built tool on PATH (and
# at build/native/bin/).
#   tests/tools/readme-examples.sh TOOL [README]
# `play` is sox's player reading into the null device, so the pipe to a
# player runs without an audio device. Skipped, and said so: scripts/demo.sh
# and scripts/test.sh, which build the tree (the second runs this test), and
# sbatch, which needs a Slurm cluster.
set -uo pipefail
tool=$(realpath "$1")
readme=$(realpath "${2:-$(dirname "$0")/../../README.md}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/bin" "$work/fixtures/build/native/bin" "$work/fixtures/out"
ln -s "$tool" "$work/bin/cadenz"
ln -s "$tool" "$work/fixtures/build/native/bin/cadenz"
printf '#!/bin/sh\nexec sox "$@" -n\n' >"$work/bin/play"
chmod +x "$work/bin/play"
export PATH="$work/bin:$PATH"

# The files the examples name, from the demo's groove.
(cd "$work" && cadenz -q demo groove >/dev/null) || { echo "the demo failed"; exit 1; }
f=$work/fixtures
cp "$work/groove/groove.wav" "$f/groove.wav"
cp "$f/groove.wav" "$f/song.wav"
sox -q "$f/groove.wav" "$f/song.flac"
sox -q "$f/groove.wav" "$f/loud.wav" gain -n -1
sox -q "$f/groove.wav" "$f/a.wav" trim 0 14
cp "$f/groove.wav" "$f/b.wav"
sox -q "$f/groove.wav" "$f/groove.wav" "$f/groove.wav" "$f/hour.wav"
mkdir -p "$f/lib/album"
cp "$f/song.flac" "$f/lib/album/track.flac"
printf '%s\n' song.wav a.wav >"$f/list.txt"

# One line per example, after the number of its block.
examples=$(awk '
  /^```/ { if (inside) { inside = 0; next } inside = 1; ++block; sh = ($0 ~ /^```sh/); next }
  inside && sh && NF { print block "\t" $0; next }
  inside && /^\$ / { print block "\t" substr($0, 3) }' "$readme")

failed=0
ran=0
n=0
while IFS=$'\t' read -r block line; do
  [ -z "$line" ] && continue
  n=$((n + 1))
  case $line in
    scripts/demo.sh*|scripts/test.sh*)
      echo "skipped (builds the tree; the test command runs this): $line"
      continue ;;
    sbatch*)
      echo "skipped (needs a Slurm cluster): $line"
      continue ;;
  esac
  dir=$work/block$block
  [ -d "$dir" ] || cp -al "$f" "$dir"
  if (cd "$dir" && bash -c "$line" </dev/null >"$work/out$n" 2>"$work/err$n"); then
    ran=$((ran + 1))
    echo "ok: $line"
  else
    failed=$((failed + 1))
    echo "FAILED: $line"
    sed 's/^/    /' "$work/err$n" | head -20
  fi
done <<<"$examples"
echo "$ran examples ran, $failed failed"
[ "$ran" -gt 0 ] && [ "$failed" -eq 0 ]
