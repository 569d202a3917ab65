#!/usr/bin/env bash
# Every screen of the program in each of the three skins, as PNG files: the home screen, the
# connection settings, the panel's pages and console (first and second generation ЗЕФ-1 and a
# ЮК-ДУ), a meter's console, diagram, readings, settings tabs and archives. They are taken
# headless against the simulated panel by the test SkinScreensTest.
# Usage: scripts/screenshots.sh [FOLDER]   (default build/screenshots; emptied first)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${ZEF_BUILD_DIR:-$here/build}
out=${1:-$build/screenshots}

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target test_app_screens_gui
mkdir -p "$out"
rm -f "$out"/skin*.png
QT_QPA_PLATFORM=offscreen ZEF_SCREENSHOT_DIR="$out" \
  "$build/tests/app/test_app_screens_gui" --gtest_filter='Skins/SkinScreensTest.*'
echo "screenshots: $(ls "$out"/skin*.png | wc -l) pictures in $out"
