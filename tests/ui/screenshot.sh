#!/usr/bin/env bash
# Takes a screenshot of the settings page: screenshot.sh OUTPUT.png HOST-COMMAND...
# The host prints where its window is once the page is drawn; the screen is
# read with xwd, cut to that window and written as PNG. Every wait is for a
# state (the host's line, a drawn page), with limits of minutes so that Wine
# on two busy cores still gets there.
set -euo pipefail
out=$1
shift
: "${DISPLAY:?needs the X display that the Wine tests use}"
done_file=screenshot.done
rm -f "$done_file"

coproc HOST { "$@" "$done_file"; }
host_out=${HOST[0]}
if ! read -r -t 300 word x y w h <&"$host_out" || [ "$word" != ready ]; then
  touch "$done_file"
  echo "the host did not show the page within 300 s" >&2
  exit 1
fi
h=${h%$'\r'}
# Wine hands its drawing to the X server a little after the window has
# painted it; read the screen again until the page is there (a drawn page
# has text, controls and an icon: far more than a few colours).
colours=0
until=$(( $(date +%s) + 300 ))
while [ "$(date +%s)" -lt "$until" ]; do
  xwd -root -silent -display "$DISPLAY" |
    convert xwd:- -crop "${w}x${h}+${x}+${y}" +repage "$out"
  colours=$(identify -format '%k' "$out")
  [ "$colours" -gt 8 ] && break
  sleep 0.2
done
touch "$done_file"
wait "$HOST_PID"
rm -f "$done_file"

size=$(identify -format '%wx%h' "$out")
echo "wrote $out ($size, $colours colours)"
[ "$size" = "${w}x${h}" ] || { echo "unexpected size $size" >&2; exit 1; }
[ "$colours" -gt 8 ] || { echo "the page still looked empty after 300 s" >&2; exit 1; }
