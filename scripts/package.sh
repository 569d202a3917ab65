#!/usr/bin/env bash
# Builds the Debian package of ZEF-Master: sets up the machine, builds, runs cpack and checks
# the .deb (scripts/check-package.sh: unpacked into a scratch root and started from there,
# desktop entry, AppStream metadata, manual pages, lintian). Prints the package's path.
#   scripts/package.sh [OUT_DIR]        (default: build/package; ZEF_BUILD_DIR)
# Then: sudo apt install ./build/package/zef-master_*.deb
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${ZEF_BUILD_DIR:-$here/build}
out=$(realpath -m "${1:-$build/package}")

"$here/scripts/setup.sh"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)"
mkdir -p "$out"
rm -f "$out"/zef-master_*.deb
(cd "$build" && cpack -G DEB -B "$out" >/dev/null)
deb=$(ls "$out"/zef-master_*.deb)
"$here/scripts/check-package.sh" "$deb" >&2
echo "$deb"
