#!/usr/bin/env bash
# Installs what is needed, builds in Release and runs the program.
set -euo pipefail
cd "$(dirname "$0")/.."
./tools/packages.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build --parallel "$(nproc)"
./build/tests/engine_tests --gtest_brief=1
./build/benchmarks/zarquin_benchmarks
