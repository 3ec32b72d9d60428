#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Vistrel need.
# Idempotent: apt-get runs only when a package is missing.
set -euo pipefail
packages=(
  build-essential cmake ninja-build ccache pkg-config clang libclang-rt-dev lld
  qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev libqt6sql6-sqlite libgl-dev libxkbcommon-dev
  libtinyxml-dev libavcodec-dev libavutil-dev libavformat-dev libswscale-dev
  libgtest-dev libgmock-dev libbenchmark-dev libsqlite3-dev
  libxcb1-dev xvfb xauth fonts-dejavu-core
  nftables
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
