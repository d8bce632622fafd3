#!/usr/bin/env bash
# Draws the launcher's pictures again into resources/pictures with our own generator
# (tools/pictures). The PNG files are committed; run this after changing a drawing.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-${TMPDIR:-/tmp}/morvek-pictures-build}

cmake -S "$root/tools/pictures" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build"
"$build/make_pictures" "$root/resources/pictures"
echo "pictures written to $root/resources/pictures"
