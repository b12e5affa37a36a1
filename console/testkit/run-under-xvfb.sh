#!/bin/sh
# Runs a program under a private Xvfb (1280x1024x24) on a display number the server chooses
# itself, and stops the server afterwards.
set -u
dir=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" 2>"$dir/log" &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -rf "$dir"' EXIT
# The server writes its display number once it accepts clients; a poll for it whose bound (30 s,
# stretched by BREVANE_TEST_TIME_SCALE) only catches a server that never comes up.
limit=$(awk -v s="${BREVANE_TEST_TIME_SCALE:-1}" 'BEGIN { if (s < 1) s = 1; print int(600 * s) }')
tries=0
while [ ! -s "$dir/display" ]; do
  tries=$((tries + 1))
  if [ "$tries" -gt "$limit" ] || ! kill -0 "$xvfb" 2>/dev/null; then
    cat "$dir/log" >&2
    exit 1
  fi
  sleep 0.05
done
DISPLAY=":$(head -n 1 "$dir/display")" "$@"
