#!/usr/bin/env bash
# Installs what is needed, builds everything in Release and runs the whole test suite.
# Arguments are passed on to the configure step (.ci/run adds -DZARQUIN_REQUIRE_TEST_TOOLS=ON).
set -euo pipefail
cd "$(dirname "$0")/.."
./tools/packages.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
cmake --build build --parallel "$(nproc)"
ctest --test-dir build --output-on-failure --parallel "$(nproc)"
