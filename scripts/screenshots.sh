#!/usr/bin/env bash
# Saves PNG pictures of the launcher's screens, built with sample data, under a virtual X server
# (Debian's xvfb), so anyone can look at them without a desktop.
#
#   bash scripts/screenshots.sh [output folder] [screen name...]
#
# Output defaults to build-screenshots/pictures; MORVEK_BUILD_DIR picks the build folder
# (default build-screenshots): any of ours will do, run.sh's (whose tests are switched on here) or
# a sanitizer build. List the screens with:
#   build-screenshots/tests/screenshot/morvek_screenshots --list
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${MORVEK_BUILD_DIR:-$root/build-screenshots}
out=${1:-$build/pictures}
shift || true

command -v xvfb-run >/dev/null || bash "$root/scripts/install-deps.sh"

# The pictures are taken by programs that are built with the tests; run.sh builds without them.
configure=(-DMORVEK_BUILD_TESTS=ON)
[[ -f $build/CMakeCache.txt ]] || configure+=(-G Ninja -DCMAKE_BUILD_TYPE=Debug)
cmake -S "$root" -B "$build" "${configure[@]}" >/dev/null
cmake --build "$build" --target morvek_screenshots

# In a sanitizer build, the leaks that system libraries keep for the life of the process are
# passed over as the tests pass them over; a leak of ours still fails the run.
export LSAN_OPTIONS="suppressions=$root/tests/support/lsan.supp:print_suppressions=0"

# A real X server, so fonts and style render as on a desktop; 24-bit colour for the gradients.
xvfb-run --auto-servernum --server-args="-screen 0 1280x800x24" \
  env QT_QPA_PLATFORM=xcb "$build/tests/screenshot/morvek_screenshots" "$out" "$@"

# The main screens of the whole program against the local service (the demo accounts): the
# update progress, the login, the account and character lists, the settings page and a saved
# report, taken by the end-to-end tests while they walk the road. Skipped when screen names
# were given.
if [[ $# -eq 0 ]]; then
  cmake --build "$build" --target test_app_e2e_roads_test test_app_e2e_links_test
  for test in e2e_roads_test e2e_links_test; do
    xvfb-run --auto-servernum --server-args="-screen 0 1280x800x24" \
      env QT_QPA_PLATFORM=xcb MORVEK_E2E_SCREENSHOTS="$out" "$build/tests/test_app_$test" \
      --gtest_filter='e2e_roads_test.master*:e2e_links_test.settings*:e2e_report_test.saves*' >/dev/null
  done
  ls "$out"/demo_*.png
fi
