#!/usr/bin/env bash
# Runs a command on a private virtual X display of its own (VIRTUAL_SCREEN, 1280x800x24 unless
# set; 96 dpi so that JUCE draws at scale 1), so that many of these may run at once.
set -euo pipefail

folder="$(mktemp -d)"
xvfb_pid=""
cleanup() {
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
    rm -rf "$folder"
}
trap cleanup EXIT

# Display numbers are drawn from 200..999, away from :0 (which programs without DISPLAY fall
# back on) and from xvfb-run's :99 upwards; a number in use makes Xvfb give up, and another is tried.
display=""
for _ in $(seq 1 20); do
    number=$((200 + RANDOM % 800))
    : > "$folder/display"
    Xvfb ":$number" -displayfd 3 -screen 0 "${VIRTUAL_SCREEN:-1280x800x24}" -dpi 96 -nolisten tcp 3> "$folder/display" 2> "$folder/xvfb.log" &
    xvfb_pid=$!
    for _ in $(seq 1 200); do
        if [ -s "$folder/display" ]; then display="$number"; break 2; fi
        if ! kill -0 "$xvfb_pid" 2>/dev/null; then break; fi
        sleep 0.05
    done
    kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
done

if [ -z "$display" ]; then echo "Xvfb did not start:"; cat "$folder/xvfb.log"; exit 1; fi

export DISPLAY=":$display"
set +e
"$@"
status=$?
set -e
exit "$status"
