#!/usr/bin/env bash
# Installs what is needed, builds in Release and starts the standalone program.
set -euo pipefail
cd "$(dirname "$0")/.."
./tools/packages.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build --parallel "$(nproc)"
exec ./build/plugin/Corvane_artefacts/Release/Standalone/Corvane
