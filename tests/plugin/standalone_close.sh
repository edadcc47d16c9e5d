#!/usr/bin/env bash
# The standalone program answers a window close request that follows a burst of clicks.
#   In a fresh HOME with a synthetic ROM set, RUNS times (5 unless given): the program starts,
#   the value keys are clicked twenty times in quick succession, and at once the window is
#   asked to close (WM_DELETE_WINDOW, as a window manager's close button does). The program must
#   end with status 0 within 10 s each time. A request it leaves waiting is reported with
#   whether a mouse movement (new X traffic) then gets it answered.
# Usage: standalone_close.sh PROGRAM ROM_INSTALLER CLOSE_WINDOW [RUNS]
set -euo pipefail

program="$1"
installer="$2"
close_window="$3"
runs="${4:-5}"

if [ -z "${DISPLAY:-}" ]; then
    VIRTUAL_SCREEN=1280x400x24 exec "$(dirname "$0")/../support/with_virtual_display.sh" "$0" "$@"
fi

home="$(mktemp -d)"
pid=""
atoms_pid=""
cleanup() {
    if [ -n "$pid" ]; then kill -KILL "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
    if [ -n "$atoms_pid" ]; then kill "$atoms_pid" 2>/dev/null || true; wait "$atoms_pid" 2>/dev/null || true; fi
    rm -rf "$home"
}
trap cleanup EXIT

export HOME="$home"
unset XDG_CONFIG_HOME

fail() { echo "FAILED: $*"; [ -f "$home/program.log" ] && cat "$home/program.log"; exit 1; }

wait_for_window() {
    for _ in $(seq 1 150); do
        if ! kill -0 "$pid" 2>/dev/null; then fail "the program ended early"; fi
        local id
        id="$(xdotool search --onlyvisible --name '^Corvane$' 2>/dev/null | head -n 1 || true)"
        if [ -n "$id" ]; then echo "$id"; return 0; fi
        sleep 0.2
    done
    fail "no window named Corvane appeared within 30 s"
}

# True once the program has ended (within the given tenths of a second); its status must be 0.
ended_within() {
    for _ in $(seq 1 "$1"); do
        if ! kill -0 "$pid" 2>/dev/null; then
            local status=0
            wait "$pid" || status=$?
            pid=""
            [ "$status" -eq 0 ] || fail "the program ended with status $status"
            return 0
        fi
        sleep 0.1
    done
    return 1
}

"$installer" "$home/.config"

# The close request needs the window-manager atoms to exist before the program starts.
"$close_window" --keep-atoms > "$home/atoms" &
atoms_pid=$!
for _ in $(seq 1 50); do [ -s "$home/atoms" ] && break; sleep 0.1; done
[ -s "$home/atoms" ] || fail "could not create the window-manager atoms"

for run in $(seq 1 "$runs"); do
    "$program" > "$home/program.log" 2>&1 &
    pid=$!
    wait_for_window > /dev/null
    sleep 2     # the window is replaced once (native title bar) and the unit powers on
    window="$(wait_for_window)"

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
