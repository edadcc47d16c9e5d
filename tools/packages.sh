#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the programs need.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends \
    build-essential cmake ninja-build pkg-config git \
    googletest libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev libsoxr-dev \
    juce-modules-source libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev \
    libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libgl-dev libpng-dev libjpeg-dev \
    xvfb xauth xdotool imagemagick ardour libcurl4-gnutls-dev python3
