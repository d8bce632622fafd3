#!/usr/bin/env bash
# Saves PNG pictures of the launcher's screens, built with sample data, under a virtual X server
# (Debian's xvfb), so anyone can look at them without a desktop.
#
#   bash scripts/screenshots.sh [output folder] [screen name...]
#
# Output defaults to build-screenshots/pictures; MORVEK_BUILD_DIR picks the build folder
# (default build-screenshots). List the screens with:
#   build-screenshots/tests/screenshot/morvek_screenshots --list
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${MORVEK_BUILD_DIR:-$root/build-screenshots}
out=${1:-$build/pictures}
shift || true

command -v xvfb-run >/dev/null || bash "$root/scripts/install-deps.sh"

if [[ ! -f $build/build.ninja ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
fi
cmake --build "$build" --target morvek_screenshots

# A real X server, so fonts and style render as on a desktop; 24-bit colour for the gradients.
xvfb-run --auto-servernum --server-args="-screen 0 1280x800x24" \
  env QT_QPA_PLATFORM=xcb "$build/tests/screenshot/morvek_screenshots" "$out" "$@"
