#!/usr/bin/env bash
# The standalone program keeps the processor's state in its settings file across starts.
#   First start in a fresh HOME with a synthetic ROM set: the volume knob is dragged down by
#   50 pixels (a fifth of its 250-pixel drag extent, 100 -> 80) and the window is closed; the
#   settings file ~/.config/Pellwick/Corvane/Corvane.settings then holds gain 0.80 and the
#   unit's memory.
#   Second start: the knob, restored to 80, is dragged down by 50 pixels again; the file then
#   holds gain 0.60 (a start that had not restored it would save 0.80).
# Usage: standalone_settings.sh PROGRAM ROM_INSTALLER CLOSE_WINDOW PRINT_SETTINGS_STATE
set -euo pipefail

program="$1"
installer="$2"
close_window="$3"
print_state="$4"

if [ -z "${DISPLAY:-}" ]; then
    VIRTUAL_SCREEN=1280x400x24 exec "$(dirname "$0")/../support/with_virtual_display.sh" "$0" "$@"
fi

home="$(mktemp -d)"
pid=""
atoms_pid=""
cleanup() {
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
    if [ -n "$atoms_pid" ]; then kill "$atoms_pid" 2>/dev/null || true; wait "$atoms_pid" 2>/dev/null || true; fi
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
        id="$(xdotool search --onlyvisible --name '^Corvane$' 2>/dev/null | head -n 1 || true)"
        if [ -n "$id" ]; then echo "$id"; return 0; fi
        sleep 0.2
    done
    fail "no window named Corvane appeared within 30 s"
}

# Starts the program and waits until its window has settled (it is replaced once, by one with
# the native title bar) and the unit has powered on.
start_program() {
    "$program" > "$home/program.log" 2>&1 &
    pid=$!
    wait_for_window > /dev/null
    sleep 3
    window="$(wait_for_window)"
}

close_program() {
    "$close_window" "$window" || fail "could not ask the window to close"
    for _ in $(seq 1 100); do
        if ! kill -0 "$pid" 2>/dev/null; then
            wait "$pid" || fail "the program ended with status $?"
            pid=""
            return 0
        fi
        sleep 0.1
    done
    fail "the program did not quit within 10 s of the close request"
}

# Drags the volume knob down by 50 pixels from its centre (the window shows the design at
# scale 1).
drag_knob_down() {
    xdotool mousemove --window "$window" 153 44
    sleep 0.2
    xdotool mousedown 1
    for y in 54 64 74 84 94; do xdotool mousemove --window "$window" 153 "$y"; sleep 0.05; done
    xdotool mouseup 1
    sleep 0.2
}

"$installer" "$home/.config"

# The close request needs the window-manager atoms to exist before the program starts.
"$close_window" --keep-atoms > "$home/atoms" &
atoms_pid=$!
for _ in $(seq 1 50); do [ -s "$home/atoms" ] && break; sleep 0.1; done
[ -s "$home/atoms" ] || fail "could not create the window-manager atoms"

# --- First start: the knob is turned down ----------------------------------------------------
start_program
eval "$(xdotool getwindowgeometry --shell "$window")"
[ "${WIDTH}x${HEIGHT}" = "1024x96" ] || fail "the window is ${WIDTH} x ${HEIGHT}, not 1024 x 96"
drag_knob_down
close_program

[ -f "$settings" ] || fail "no settings file at $settings"
state="$("$print_state" "$settings")" || fail "the settings file holds no state"
echo "first start saved: $state"
[[ "$state" == "gain 0.80 "* ]] || fail "the first start saved '$state', not gain 0.80"
units="${state##* }"
[ "$units" -gt 0 ] || fail "the saved state holds no unit memory"

# --- Second start: the knob starts from the restored value ----------------------------------
start_program
drag_knob_down
close_program

state="$("$print_state" "$settings")" || fail "the settings file holds no state after the second start"
echo "second start saved: $state"
[[ "$state" == "gain 0.60 "* ]] || fail "the second start saved '$state', not gain 0.60"
