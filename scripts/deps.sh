#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need (skipped when all are
# already there). Runs apt-get as root, through sudo otherwise.
set -euo pipefail

# The window tests need a virtual display (xvfb, xauth), screenshots (imagemagick) and Mesa's
# software OpenGL (libgl1-mesa-dri, libglx-mesa0); they play the window with the X test extension's
# pointer (libxtst-dev) and start a window manager (openbox) where focus, mapping or minimising
# matter. The guest-window benchmark counts screen changes with X Damage (libxdamage-dev). The test
# script checks the code's layout with clang-format first.
packages=(cmake ninja-build g++ pkg-config ccache clang-format juce-modules-source libgtest-dev libgmock-dev libbenchmark-dev fonts-inter
          xvfb xauth imagemagick libgl1-mesa-dri libglx-mesa0 libxtst-dev libxdamage-dev openbox)

missing=()
for p in "${packages[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
[ "$(id -u)" -ne 0 ] && as_root=(sudo)
"${as_root[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
