#!/usr/bin/env bash
# Starts the standalone program on a virtual display with a fresh HOME and waits for its main
# window "Corvane" to appear; the program is then stopped.
set -euo pipefail

program="$1"

if [ -z "${ZQ_UNDER_XVFB:-}" ]; then
    exec env ZQ_UNDER_XVFB=1 xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi

home="$(mktemp -d)"
pid=""
cleanup() {
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
    rm -rf "$home"
}
trap cleanup EXIT

export HOME="$home"
unset XDG_CONFIG_HOME

"$program" > "$home/program.log" 2>&1 &
pid=$!

for _ in $(seq 1 100); do
    if ! kill -0 "$pid" 2>/dev/null; then
        echo "the program ended early:"; cat "$home/program.log"; exit 1
    fi
    if xdotool search --onlyvisible --name '^Corvane$' > /dev/null 2>&1; then
        echo "window Corvane is shown"
        exit 0
    fi
    sleep 0.2
done

echo "no window named Corvane appeared within 20 s"
cat "$home/program.log"
exit 1
