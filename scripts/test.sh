#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and UBSan, and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${MORVEK_TEST_BUILD:-$root/build/sanitize}

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMORVEK_SANITIZE=ON >/dev/null
cmake --build "$build"
# Each test's bound against a hang is its TIMEOUT in tests/CMakeLists.txt, the only one.
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" "$@"
