#!/usr/bin/env bash
# The standalone program answers a window close request that follows a burst of clicks.
#   In a fresh HOME with a synthetic ROM set, RUNS times (5 unless given): the program starts,
#   the value keys are clicked twenty times in quick succession, and at once the window is
#   asked to close (WM_DELETE_WINDOW, as a window manager's close button does). The program must
#   end with status 0 within 10 s each time. A request it leaves waiting is reported with
#   whether a mouse movement (new X traffic) then gets it answered.
# Usage: standalone_close.sh PROGRAM ROM_INSTALLER CLOSE_WINDOW [RUNS]
set -euo pipefail
source "$(dirname "$0")/standalone_common.sh"

program="$1"
installer="$2"
close_window="$3"
runs="${4:-5}"

run_on_virtual_display 1280x400x24 "$@"
start_fresh_home

"$installer" "$home/.config"
keep_window_manager_atoms

for run in $(seq 1 "$runs"); do
    start_program 2

    # Value up and value down (the window shows the design at scale 1), ten clicks each.
    xdotool mousemove --window "$window" 510 24 click --repeat 10 --delay 8 1
    xdotool mousemove --window "$window" 476 24 click --repeat 10 --delay 8 1
    "$close_window" "$window" || fail "could not ask the window to close (run $run)"

    if ! ended_within 100; then
        xdotool mousemove 5 300 mousemove 6 301
        if ended_within 30; then
            fail "run $run: the close request waited until a mouse movement brought new X events"
        fi
        fail "run $run: the program did not quit within 10 s of the close request"
    fi
done
echo "the close request was answered in all $runs runs"
