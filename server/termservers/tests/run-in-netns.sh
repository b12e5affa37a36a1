#!/bin/sh
# Runs a test program in a private network namespace with loopback up; skips where none can be made.
if ! unshare -n true 2>/dev/null; then
  echo "skipped: no private network namespace here"
  exit 0
fi
exec unshare -n sh -c 'ip link set lo up && BREVANE_PRIVATE_NETNS=1 exec "$@"' sh "$@"
