#!/usr/bin/env bash
# Installs what is missing, builds optimised in build/, starts a local
# multiplayer service on loopback and then the game. Without a display the
# game runs headless. Arguments are passed on to the game (see --help).
# ./play.sh --playtest N [SEED] plays a scripted online game of N headless
# processes instead (build/bin/playtest --help).
set -euo pipefail
cd "$(dirname "$0")"
./tools/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$(nproc)"

if [ "${1:-}" = "--playtest" ]; then
  shift
  exec build/bin/playtest "$@"
fi

port="${AIRLOCK_SERVICE_PORT:-25500}"
service_pid=""
if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
  build/bin/corvane-service --port "$port" &
  service_pid=$!
  trap '[ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null; wait 2>/dev/null || true' EXIT
  # Give it a moment to listen, so the game's first connection finds it.
  for _ in $(seq 50); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    sleep 0.1
  done
else
  echo "A service already listens on port $port: using it."
fi

args=(--service "127.0.0.1:$port" "$@")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: running headless (the last frame goes to build/airlock-headless.png)."
  args=(--headless --frames "${AIRLOCK_FRAMES:-600}" --shot build/airlock-headless.png "${args[@]}")
fi
build/bin/airlock "${args[@]}"
