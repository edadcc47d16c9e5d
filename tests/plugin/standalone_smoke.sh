#!/usr/bin/env bash
# Starts the standalone program on a virtual display with a fresh HOME and waits for its main
# window "Corvane" to appear; the program is then stopped.
set -euo pipefail
source "$(dirname "$0")/standalone_common.sh"

program="$1"

if [ -z "${ZQ_UNDER_XVFB:-}" ]; then
    exec env ZQ_UNDER_XVFB=1 xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi

start_fresh_home
launch_program
wait_for_window > /dev/null
echo "window Corvane is shown"
