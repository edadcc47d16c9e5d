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
source "$(dirname "$0")/standalone_common.sh"

program="$1"
installer="$2"
print_state="$3"

run_on_virtual_display 1280x800x24 "$@"
start_fresh_home

# Sends a signal and waits (at most 10 s) for the program to end with status 0.
quit_with() {
    kill -"$1" "$pid"
    ended_within 100 "SIG$1" || fail "the program did not quit within 10 s of SIG$1"
}

"$installer" "$home/.config"

# --- With a window and a dialog open ---------------------------------------------------------
start_program
expect_design_size
drag_knob_down

# The settings button, then the strip's "Audio Device Manager" button.
xdotool mousemove --window "$window" 104 44 click 1
sleep 0.5
xdotool mousemove --window "$window" 236 28 click 1
wait_for_window '^Audio/MIDI Settings$' > /dev/null
echo "the audio settings dialog is open"

quit_with TERM
read_saved_state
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
    read_saved_state
    echo "saved without a display on SIG$signal: $state"
    [ "${state##* }" -gt 0 ] || fail "the state saved on SIG$signal holds no unit memory"
done
