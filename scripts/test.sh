#!/usr/bin/env bash
# Sets up the machine, builds everything and runs the whole test suite (headless).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${ZEF_BUILD_DIR:-$here/build}

"$here/scripts/setup.sh"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEF_WERROR=ON >/dev/null
cmake --build "$build" -j "$(nproc)"
cd "$build"
ctest --output-on-failure -j "$(nproc)" "$@"
