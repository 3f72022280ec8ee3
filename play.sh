#!/usr/bin/env bash
# Installs what is missing, builds optimised in build/, and starts the game.
# Without a display it runs headless.
set -euo pipefail
cd "$(dirname "$0")"
./tools/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$(nproc)"

args=("$@")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: running headless."
  args=(--headless "${args[@]}")
fi
if [ -x build/bin/airlock ]; then
  exec build/bin/airlock "${args[@]}"
else
  exec build/bin/engine_smoke "${args[@]}"
fi
