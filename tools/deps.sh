#!/usr/bin/env bash
# Installs the Debian packages the build, the game and the tests need.
# Both ./play.sh and ./test.sh call this; apt-get runs only when a package
# from the list is missing, so a ready machine pays one dpkg-query.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libfreetype-dev libpng-dev zlib1g-dev
  fonts-dejavu-core fonts-comic-neue
  libasio-dev libsqlite3-dev libsodium-dev nlohmann-json3-dev
  xvfb xauth
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
