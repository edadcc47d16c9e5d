#!/usr/bin/env bash
# Installs what is needed, builds everything in Release and runs the whole test suite.
# Every test must run: a tool that some tests need and that is missing fails the configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
./tools/packages.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DZARQUIN_REQUIRE_TEST_TOOLS=ON "$@"
cmake --build build --parallel "$(nproc)"
ctest --test-dir build --output-on-failure --parallel "$(nproc)"
