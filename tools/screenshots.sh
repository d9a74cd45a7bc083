#!/usr/bin/env bash
# Takes the README's pictures: builds the picture program, runs it on a private Xvfb screen and
# writes the PNG files into docs/ (the pictures of an earlier run go first). The program opens
# the main window on the demo's simulated boards, the first board's device window with every
# demo panel, each page of the preferences dialog and the device tools the device windows open:
# the flash dialog, each page of the settings editors of the demo boards and the first pages of
# the firmware update wizard.
#   tools/screenshots.sh [build folder]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
cmake --build "$build" --target demo_screenshots Tavrel
mkdir -p "$here/docs"
rm -f "$here/docs"/*.png
export TAVREL_TEST_ARTIFACTS=$here/docs
export NO_AT_BRIDGE=1
# A screen of its own, so no other window shows through and the pictures are the same each run.
"$here/tools/with-private-display.sh" "$build/bin/demo_screenshots" --gtest_brief=1
ls "$here/docs"/*.png
