#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the programs need.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends \
    build-essential cmake ninja-build pkg-config git \
    googletest libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev
