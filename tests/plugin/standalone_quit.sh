#!/usr/bin/env bash
# The standalone program's quit path, in a fresh HOME with a synthetic ROM set.
#   With a window: the volume knob is dragged down (100 -> 80), the settings strip's "Audio
#   Device Manager" dialog is opened, and the program is asked to quit (SIGTERM, as a session
#   or service manager asks). The dialog is dismissed first and the quit retried; the program
#   then ends with status 0 and its settings file holds gain 0.80 and the unit's memory.
#   Without a display (only the audio holder runs): SIGINT, then in a second run SIGTERM, end
#   the program with status 0, its state saved.
# Usage: standalone_quit.sh PROGRAM ROM_INSTALLER PRINT_SETTINGS_STATE
set -euo pipefail

program="$1"
installer="$2"
print_state="$3"

if [ -z "${DISPLAY:-}" ]; then
    VIRTUAL_SCREEN=1280x800x24 exec "$(dirname "$0")/../support/with_virtual_display.sh" "$0" "$@"
fi

home="$(mktemp -d)"
pid=""
cleanup() {
    if [ -n "$pid" ]; then kill -KILL "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
    rm -rf "$home"
}
trap cleanup EXIT

export HOME="$home"
unset XDG_CONFIG_HOME
settings="$home/.config/Pellwick/Corvane/Corvane.settings"

fail() { echo "FAILED: $*"; [ -f "$home/program.log" ] && cat "$home/program.log"; exit 1; }

wait_for_window() {
    for _ in $(seq 1 150); do
        if ! kill -0 "$pid" 2>/dev/null; then fail "the program ended early"; fi
        local id
        id="$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true)"
        if [ -n "$id" ]; then echo "$id"; return 0; fi
        sleep 0.2
    done
    fail "no window named $1 appeared within 30 s"
}

# Sends a signal and waits (at most 10 s) for the program to end with status 0.
quit_with() {
    kill -"$1" "$pid"
    for _ in $(seq 1 100); do
        if ! kill -0 "$pid" 2>/dev/null; then
            local status=0
            wait "$pid" || status=$?
            pid=""
            [ "$status" -eq 0 ] || fail "the program ended with status $status after SIG$1"
            return 0
        fi
        sleep 0.1
    done
    fail "the program did not quit within 10 s of SIG$1"
}

saved_state() {
    [ -f "$settings" ] || fail "no settings file at $settings"
    "$print_state" "$settings" || fail "the settings file holds no state"
}

"$installer" "$home/.config"

# --- With a window and a dialog open ---------------------------------------------------------
"$program" > "$home/program.log" 2>&1 &
pid=$!
wait_for_window '^Corvane$' > /dev/null
sleep 3     # the window is replaced once (native title bar) and the unit powers on
window="$(wait_for_window '^Corvane$')"
eval "$(xdotool getwindowgeometry --shell "$window")"
[ "${WIDTH}x${HEIGHT}" = "1024x96" ] || fail "the window is ${WIDTH} x ${HEIGHT}, not 1024 x 96"

# The knob down by 50 pixels of its 250-pixel drag extent.
xdotool mousemove --window "$window" 153 44
sleep 0.2
xdotool mousedown 1
for y in 54 64 74 84 94; do xdotool mousemove --window "$window" 153 "$y"; sleep 0.05; done
xdotool mouseup 1
sleep 0.2

# The settings button, then the strip's "Audio Device Manager" button.
xdotool mousemove --window "$window" 104 44 click 1
sleep 0.5
xdotool mousemove --window "$window" 236 28 click 1
wait_for_window '^Audio/MIDI Settings$' > /dev/null
echo "the audio settings dialog is open"

quit_with TERM
state="$(saved_state)"
echo "saved with the dialog open: $state"
[[ "$state" == "gain 0.80 "* ]] || fail "the quit saved '$state', not gain 0.80"
[ "${state##* }" -gt 0 ] || fail "the saved state holds no unit memory"

# --- Without a display -----------------------------------------------------------------------
for signal in INT TERM; do
    rm -f "$settings"
    env -u DISPLAY "$program" > "$home/program.log" 2>&1 &
    pid=$!
    sleep 4
    kill -0 "$pid" 2>/dev/null || fail "the program without a display ended early"
    quit_with "$signal"
    state="$(saved_state)"
    echo "saved without a display on SIG$signal: $state"
    [ "${state##* }" -gt 0 ] || fail "the state saved on SIG$signal holds no unit memory"
done
