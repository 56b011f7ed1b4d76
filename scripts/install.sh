#!/usr/bin/env bash
# Builds the plug-in in Release and installs the VST3 bundle into ~/.vst3.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"

cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$root/build/release" --target HalvexTovrin_VST3 -j "$(nproc)"
cmake --install "$root/build/release"
echo "Installed HalvexTovrin.vst3 into ${HT_VST3_INSTALL_DIR:-$HOME/.vst3}"
