#!/usr/bin/env bash
# Installs the Debian packages the launcher, its tests and the local service need. Idempotent:
# nothing is fetched when everything is already there.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-scxml-dev
  libssl-dev libcrypto++-dev nlohmann-json3-dev libfmt-dev libgtest-dev libre2-dev libcurl4-openssl-dev
  python3 python3-cryptography python3-pytest
  xvfb xauth openssl curl strace
  # What Qt's desktop services open pages and folders with: xdg-open, which on a display without a
  # desktop environment finds a folder's application by its type (file).
  xdg-utils file
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" \
    || missing+=("$package")
done

if ((${#missing[@]})); then
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}"
fi
