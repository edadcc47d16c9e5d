#!/usr/bin/env bash
# Has a third-party host's VST3 scanner load the bundle and checks what it reports: an
# instrument with no audio input, one stereo output and a MIDI input.
set -euo pipefail

scanner="$1"
module="$2"   # Corvane.vst3/Contents/<architecture>/Corvane.so
bundle="$(dirname "$(dirname "$(dirname "$module")")")"

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT

report="$(HOME="$home" LD_LIBRARY_PATH="$(dirname "$scanner")" timeout 60 "$scanner" -v -f "$bundle" 2>&1)" || {
    echo "the scanner failed:"; echo "$report"; exit 1
}

status=0
for expected in 'name="Corvane"' 'category="Instrument' 'n_inputs="0"' 'n_outputs="2"' \
                'n_aux_outputs="0"' 'n_midi_inputs="1"'; do
    if ! grep -q -- "$expected" <<< "$report"; then
        echo "missing from the scanner's report: $expected"
        status=1
    fi
done

if [ "$status" -ne 0 ]; then echo "$report"; fi
exit "$status"
