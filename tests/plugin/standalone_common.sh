# What the standalone program's end-to-end scripts share; sourced by them, never run alone.
# The sourcing script sets `program` (the program's path) and, where it uses them, `close_window`
# (the close-request tool) and `print_state` (the settings-state printer). The program runs with
# its pid in `pid`; its output goes to $HOME/program.log.

# Runs the calling script again on a private virtual display of the given size (WxHxD) when it has
# none; returns only when a display is set.
run_on_virtual_display() {
    local screen="$1"
    shift
    if [ -z "${DISPLAY:-}" ]; then
        VIRTUAL_SCREEN="$screen" exec "$(dirname "$0")/../support/with_virtual_display.sh" "$0" "$@"
    fi
}

# A fresh HOME (XDG_CONFIG_HOME hidden), removed when the script ends, together with a program or
# atom holder still running then.
pid=""
atoms_pid=""
start_fresh_home() {
    home="$(mktemp -d)"
    settings="$home/.config/Pellwick/Corvane/Corvane.settings"
    trap cleanup EXIT
    export HOME="$home"
    unset XDG_CONFIG_HOME
}

cleanup() {
    stop_program KILL
    if [ -n "$atoms_pid" ]; then kill "$atoms_pid" 2>/dev/null || true; wait "$atoms_pid" 2>/dev/null || true; fi
    rm -rf "$home"
}

# On standard error, so that it shows also from inside a redirected or captured call.
fail() { echo "FAILED: $*" >&2; [ -f "$home/program.log" ] && cat "$home/program.log" >&2; exit 1; }

launch_program() {
    "$program" > "$home/program.log" 2>&1 &
    pid=$!
}

# Ends the program when it runs (SIGTERM unless another signal is named) and waits for it.
stop_program() {
    if [ -n "$pid" ]; then kill -"${1:-TERM}" "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; pid=""; fi
}

# Waits for a visible window whose name matches (^Corvane$ unless given); prints its id.
wait_for_window() {
    local name="${1:-^Corvane\$}"
    for _ in $(seq 1 150); do
        if ! kill -0 "$pid" 2>/dev/null; then fail "the program ended early"; fi
        local id
        id="$(xdotool search --onlyvisible --name "$name" 2>/dev/null | head -n 1 || true)"
        if [ -n "$id" ]; then echo "$id"; return 0; fi
        sleep 0.2
    done
    fail "no window named $name appeared within 30 s"
}

# Starts the program and waits until its window has settled (it is replaced once, by one with the
# native title bar) and the unit has powered on (3 s unless given); sets `window`.
start_program() {
    launch_program
    wait_for_window > /dev/null
    sleep "${1:-3}"
    window="$(wait_for_window)"
}

# A first start opens at the design size (1024 x 96), also after the switch to the native title bar.
expect_design_size() {
    eval "$(xdotool getwindowgeometry --shell "$window")"
    [ "${WIDTH}x${HEIGHT}" = "1024x96" ] || fail "the window is ${WIDTH} x ${HEIGHT}, not 1024 x 96"
}

# True once the program has ended, within the given tenths of a second; its status must be 0
# (a failure names the second argument, when given, as the cause).
ended_within() {
    for _ in $(seq 1 "$1"); do
        if ! kill -0 "$pid" 2>/dev/null; then
            local status=0
            wait "$pid" || status=$?
            pid=""
            [ "$status" -eq 0 ] || fail "the program ended with status $status${2:+ after $2}"
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# The close request needs the window-manager atoms to exist before the program starts; they are
# held until the script ends.
keep_window_manager_atoms() {
    "$close_window" --keep-atoms > "$home/atoms" &
    atoms_pid=$!
    for _ in $(seq 1 50); do [ -s "$home/atoms" ] && break; sleep 0.1; done
    [ -s "$home/atoms" ] || fail "could not create the window-manager atoms"
}

# Drags the volume knob down by 50 pixels from its centre, a fifth of its 250-pixel drag extent
# (the window shows the design at scale 1).
drag_knob_down() {
    xdotool mousemove --window "$window" 153 44
    sleep 0.2
    xdotool mousedown 1
    for y in 54 64 74 84 94; do xdotool mousemove --window "$window" 153 "$y"; sleep 0.05; done
    xdotool mouseup 1
    sleep 0.2
}

# Sets `state` to the settings file's state as print_state gives it ("gain G ... UNITS").
read_saved_state() {
    [ -f "$settings" ] || fail "no settings file at $settings"
    state="$("$print_state" "$settings")" || fail "the settings file holds no state"
}
