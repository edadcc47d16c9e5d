#!/usr/bin/env bash
# The standalone program on a virtual display, as a user meets it.
#   With a synthetic ROM set installed in a fresh HOME: the window "Corvane" shows the panel,
#   the LCD lights up, and a click on the value-up key (sent with xdotool) changes it.
#   The settings button opens the settings strip and its back button closes it.
#   Screenshots go to OUTPUT_FOLDER (panel.png, after-click.png, settings.png).
#   Without ROMs: the program asks for the folder that holds them.
# Usage: standalone_panel.sh PROGRAM ROM_INSTALLER OUTPUT_FOLDER
set -euo pipefail
source "$(dirname "$0")/standalone_common.sh"

program="$1"
installer="$2"
output="$3"

# Wide enough for the window at any size the editor may take.
run_on_virtual_display 2400x600x24 "$@"
start_fresh_home

convert=/usr/bin/convert
mkdir -p "$output"

# Number of lit LCD dots (clearly green pixels) in the LCD area of a screenshot.
lit_pixels() {
    "$convert" "$1" -crop "${lcd_geometry}" +repage -fx 'g > r + 0.12 && g > b + 0.12 ? 1 : 0' \
        -format '%[fx:round(mean * w * h)]' info:
}

# --- With a ROM set ---------------------------------------------------------------------------
"$installer" "$home/.config"
launch_program

window="$(wait_for_window)"
echo "window Corvane is shown"

# The editor scales its 1024 x 96 design into the window and centres it. Just after it
# appears the window may still be replaced (by one with the native title bar) and change size,
# so it is found and measured again before each use.
measure() {
    window="$(wait_for_window)"
    eval "$(xdotool getwindowgeometry --shell "$window")"
    read -r scale left top < <(awk -v w="$WIDTH" -v h="$HEIGHT" 'BEGIN {
        s = h / 96; if (w / 1024 < s) s = w / 1024;
        printf "%f %f %f\n", s, (w - 1024 * s) / 2, (h - 96 * s) / 2 }')
    lcd_geometry="$(awk -v s="$scale" -v l="$left" -v t="$top" 'BEGIN {
        printf "%dx%d+%d+%d\n", 136 * s, 36 * s, l + 236 * s, t + 27 * s }')"
}
at() { awk -v s="$scale" -v l="$left" -v t="$top" -v x="$1" -v y="$2" 'BEGIN { printf "%d %d\n", l + x * s, t + y * s }'; }

# The unit powers on and draws its first screen shortly after start.
lit=0
for _ in $(seq 1 100); do
    measure
    import -window "$window" "$output/panel.png"
    lit="$(lit_pixels "$output/panel.png")"
    if [ "$lit" -gt 40 ]; then break; fi
    sleep 0.2
done
sleep 0.5
measure
import -window "$window" "$output/panel.png"
echo "screenshot: $output/panel.png (${WIDTH} x ${HEIGHT}, ${lit} lit LCD pixels)"

# A first start opens at the design size, also after the switch to the native title bar.
[ "${WIDTH}x${HEIGHT}" = "1024x96" ] || fail "the window is ${WIDTH} x ${HEIGHT}, not 1024 x 96"

# The panel is drawn: the window is not one flat colour.
spread="$("$convert" "$output/panel.png" -colorspace Gray -format '%[fx:standard_deviation]' info:)"
awk -v s="$spread" 'BEGIN { exit !(s > 0.03) }' || fail "the window looks empty (grey spread $spread)"
[ "$lit" -gt 40 ] || fail "the LCD shows nothing ($lit lit pixels)"

read -r x y < <(at $((493 + 17)) $((17 + 7)))
xdotool mousemove --window "$window" "$x" "$y"
sleep 0.2
xdotool mousedown 1
sleep 0.1
xdotool mouseup 1
sleep 1
import -window "$window" "$output/after-click.png"

"$convert" "$output/panel.png" -crop "$lcd_geometry" +repage "$home/lcd-before.png"
"$convert" "$output/after-click.png" -crop "$lcd_geometry" +repage "$home/lcd-after.png"
changed="$(compare -metric AE "$home/lcd-before.png" "$home/lcd-after.png" null: 2>&1 || true)"
echo "LCD pixels changed by the click on the value-up key: $changed"
[ "${changed%% *}" -gt 0 ] 2>/dev/null || fail "the LCD did not change after the click"

# The settings button lays the settings strip over the panel (the LCD is hidden); back returns.
measure
read -r x y < <(at $((88 + 16)) $((28 + 16)))
xdotool mousemove --window "$window" "$x" "$y" click 1
sleep 0.5
import -window "$window" "$output/settings.png"
[ "$(lit_pixels "$output/settings.png")" -eq 0 ] || fail "the settings strip did not cover the panel"
xdotool mousemove --window "$window" "$x" "$y" click 1
sleep 0.5
import -window "$window" "$home/back.png"
[ "$(lit_pixels "$home/back.png")" -gt 40 ] || fail "the back button did not return to the panel"
echo "the settings strip opens and closes"

stop_program

# --- Without ROMs -----------------------------------------------------------------------------
rm -rf "$home/.config"
launch_program
wait_for_window '^Select the folder containing the Zarquin ROMs$' > /dev/null
echo "without ROMs the program asks for their folder"
