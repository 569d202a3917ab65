#!/usr/bin/env bash
# The .deb made from this build, checked as scripts/check-package.sh does (a scratch root, the
# programs started from it, the desktop files, lintian). Skipped (77) on a machine without
# the packaging tools (scripts/setup.sh installs them).
#   package-test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
for tool in cpack dpkg-deb dpkg-shlibdeps desktop-file-validate appstreamcli help2man file; do
  command -v "$tool" >/dev/null || { echo "package-test: $tool is not installed" >&2; exit 77; }
done
out=$(mktemp -d "${TMPDIR:-/tmp}/zef-deb.XXXXXX")
trap 'rm -rf "$out"' EXIT
(cd "$build" && cpack -G DEB -B "$out" >"$out/cpack.log" 2>&1) || { cat "$out/cpack.log" >&2; exit 1; }
"$source/scripts/check-package.sh" "$out"/zef-master_*.deb
