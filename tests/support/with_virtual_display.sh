#!/usr/bin/env bash
# Runs a command on a private virtual X display of its own (1280 x 800, 24 bits, 96 dpi so that JUCE draws at scale 1). Xvfb picks a
# free display number itself, so that many of these may run at once.
set -euo pipefail

folder="$(mktemp -d)"
xvfb_pid=""
cleanup() {
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
    rm -rf "$folder"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x800x24 -dpi 96 -nolisten tcp 3> "$folder/display" 2> "$folder/xvfb.log" &
xvfb_pid=$!

for _ in $(seq 1 200); do
    if [ -s "$folder/display" ]; then break; fi
    if ! kill -0 "$xvfb_pid" 2>/dev/null; then echo "Xvfb did not start:"; cat "$folder/xvfb.log"; exit 1; fi
    sleep 0.05
done

if [ ! -s "$folder/display" ]; then echo "Xvfb gave no display within 10 s"; exit 1; fi

export DISPLAY=":$(head -n 1 "$folder/display")"
set +e
"$@"
status=$?
set -e
exit "$status"
