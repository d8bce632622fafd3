#!/usr/bin/env bash
# Installs what is missing, builds the launcher and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${MORVEK_RUN_BUILD:-$root/build/release}

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVEK_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target Quilmar-Launcher
exec "$build/source/app/Quilmar-Launcher" "$@"
