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
source "$(dirname "$0")/standalone_common.sh"

program="$1"
installer="$2"
close_window="$3"
print_state="$4"

run_on_virtual_display 1280x400x24 "$@"
start_fresh_home

close_program() {
    "$close_window" "$window" || fail "could not ask the window to close"
    ended_within 100 || fail "the program did not quit within 10 s of the close request"
}

"$installer" "$home/.config"
keep_window_manager_atoms

# --- First start: the knob is turned down ----------------------------------------------------
start_program
expect_design_size
drag_knob_down
close_program

read_saved_state
echo "first start saved: $state"
[[ "$state" == "gain 0.80 "* ]] || fail "the first start saved '$state', not gain 0.80"
units="${state##* }"
[ "$units" -gt 0 ] || fail "the saved state holds no unit memory"

# --- Second start: the knob starts from the restored value ----------------------------------
start_program
drag_knob_down
close_program

read_saved_state
echo "second start saved: $state"
[[ "$state" == "gain 0.60 "* ]] || fail "the second start saved '$state', not gain 0.60"
