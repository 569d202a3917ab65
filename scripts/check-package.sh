#!/usr/bin/env bash
# Checks a built zef-master .deb without installing it: unpacked into a scratch root, the
# programs start from there (zefctl --help, zef-master --version, zef-panel-sim --version), an
# installed program keeps its settings and archives in the user's data folder, the desktop
# entry and the AppStream metadata validate, the manual pages, icons and completion are
# there, the dependencies name the Qt 6 libraries, and lintian finds no error.
#   scripts/check-package.sh PACKAGE.deb
set -euo pipefail
deb=$(realpath "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/zef-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "check-package: $*" >&2; exit 1; }

root="$work/root"
dpkg-deb -x "$deb" "$root"
version=$(dpkg-deb -f "$deb" Version)
version=${version%-*}  # the programs report the upstream version
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6core6 libqt6widgets6 libqt6serialport6 libqt6charts6 qt6-qpa-plugins libpq5; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done

bin="$root/usr/bin"
for program in zef-master zefctl zef-panel-sim; do
  [ -x "$bin/$program" ] || fail "$program is not in /usr/bin"
done
help=$("$bin/zefctl" --help) || fail "zefctl --help failed"
grep -q "read-archives" <<<"$help" || fail "zefctl --help lacks its commands"
[ "$("$bin/zef-master" --version)" = "zef-master $version" ] || fail "zef-master --version is not $version"
[ "$("$bin/zef-panel-sim" --version)" = "zef-panel-sim $version" ] || fail "zef-panel-sim --version"

# An installed program keeps zef.ini and data/ in the user's data folder, never beside itself.
home="$work/home"
mkdir -p "$home"
HOME="$home" XDG_DATA_HOME="$home/.local/share" "$bin/zefctl" show 1 2 01.01.2024 02.01.2024 >/dev/null \
  || fail "zefctl show from the installed program"
[ -f "$home/.local/share/zef-master/data/vd5.d" ] || fail "no store in ~/.local/share/zef-master"
[ ! -e "$bin/data" ] && [ ! -e "$bin/zef.ini" ] || fail "the installed program wrote beside itself"

share="$root/usr/share"
app=org.zefmaster.ZefMaster
desktop-file-validate "$share/applications/$app.desktop" || fail "desktop entry"
appstreamcli validate --no-net "$share/metainfo/$app.metainfo.xml" >/dev/null || fail "AppStream metadata"
[ -s "$share/icons/hicolor/scalable/apps/$app.svg" ] || fail "no scalable icon"
for size in 16 32 48 64 128 256; do
  file "$share/icons/hicolor/${size}x${size}/apps/$app.png" | grep -q "PNG image data, $size x $size" \
    || fail "no ${size}x${size} icon"
done
for program in zef-master zefctl zef-panel-sim; do
  page="$share/man/man1/$program.1.gz"
  [ -s "$page" ] || fail "no manual page for $program"
  zcat "$page" | grep -q '^\.SH' || fail "the manual page of $program has no sections"
done
zcat "$share/man/man1/zefctl.1.gz" | grep -q 'meter\\-monitor' || fail "zefctl's manual page lacks its commands"
completion="$share/bash-completion/completions/zefctl"
# The completion offers the installed zefctl's commands and each command's own options.
complete_words() {
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _zefctl; echo "${COMPREPLY[*]}"' \
    complete "$completion" "$@"
}
bash -c "source '$completion' && complete -p zefctl" >/dev/null || fail "bash completion is not registered"
[ "$(complete_words "$bin/zefctl" meter-mo)" = "meter-monitor" ] || fail "bash completion of a command"
[ "$(complete_words "$bin/zefctl" meter-monitor 0 --c)" = "--codes --count" ] || fail "bash completion of options"
[ "$(complete_words "$bin/zefctl" --link "")" = "serial tcp broker bluetooth" ] || fail "bash completion of --link"
[ -f "$share/doc/zef-master/copyright" ] && [ -f "$share/doc/zef-master/changelog.Debian.gz" ] \
  || fail "no copyright or changelog"
for pack in res_pc.rcc res_tab.rcc; do
  [ -s "$share/zef-master/$pack" ] || fail "no skin pack $pack in /usr/share/zef-master"
done
# The window starts from the scratch root and finds its packs there (it ends when told to).
set +e
HOME="$home" XDG_DATA_HOME="$home/.local/share" QT_QPA_PLATFORM=offscreen timeout 5 "$bin/zef-master" \
  >"$work/window.log" 2>&1
rc=$?
set -e
[ "$rc" -eq 124 ] || fail "zef-master ended by itself (exit $rc): $(cat "$work/window.log")"

if command -v lintian >/dev/null; then
  lintian --fail-on error "$deb" || fail "lintian found errors"
else
  echo "check-package: lintian is not installed; not run" >&2
fi
echo "check-package: $deb is fine"
