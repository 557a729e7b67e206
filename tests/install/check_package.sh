#!/bin/sh
# The package as a system installs it: cpack makes the .deb, which is
# unpacked into a temporary root; the game is run from there on a short
# session in both encodings, and its manual page is rendered with every
# groff warning on.
# usage: check_package.sh CPACK CPACK_CONFIG BUILD_TYPE SOURCE_DIR WORK_DIR
set -eu
cpack=$1
config=$2
buildType=$3
here=$4
work=$5

for tool in dpkg-deb man; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIPPED: $tool is not installed (Debian packages dpkg and man-db); the package is not checked"
    exit 77
  fi
done

fail() {
  echo "FAILED: $*"
  exit 1
}

rm -rf "$work"
mkdir -p "$work"
if ! "$cpack" --config "$config" -G DEB -B "$work/package" ${buildType:+-C "$buildType"} >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  fail "cpack could not make the package"
fi
set -- "$work"/package/*.deb
[ $# -eq 1 ] && [ -f "$1" ] || fail "expected one .deb in $work/package, found: $*"
deb=$1
echo "package: $deb"

[ "$(dpkg-deb -f "$deb" Package)" = ninerooms ] || fail "the package is not named ninerooms"
[ "$(dpkg-deb -f "$deb" Section)" = games ] || fail "the package is not in section games"
dpkg-deb -c "$deb" >"$work/contents.txt"
for path in ./usr/games/ninerooms ./usr/share/man/man6/ninerooms.6; do
  grep -q " $path\$" "$work/contents.txt" || { cat "$work/contents.txt"; fail "$path is not in the package"; }
done

dpkg-deb -x "$deb" "$work/root"
game=$work/root/usr/games/ninerooms
[ -x "$game" ] || fail "$game is not executable"
for mode in utf8:C.UTF-8 big5:zh_TW.Big5; do
  name=${mode%%:*}
  lang=${mode#*:}
  status=0
  env -u LC_ALL -u LC_CTYPE LANG="$lang" "$game" <"$here/session.txt" >"$work/session.$name.out" || status=$?
  [ "$status" -eq 0 ] || fail "the installed game exited with $status ($lang)"
  cmp "$here/session.$name.expected" "$work/session.$name.out" ||
    fail "the installed game's output ($lang) differs from session.$name.expected"
done

page=$work/root/usr/share/man/man6/ninerooms.6
# --warnings=w is groff's -ww: every warning.
if ! LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=w -l "$page" >"$work/page.txt" 2>"$work/page.err"; then
  cat "$work/page.err"
  fail "man could not render the page"
fi
if [ -s "$work/page.err" ]; then
  cat "$work/page.err"
  fail "the manual page has warnings"
fi
grep -q '^NINEROOMS(6)' "$work/page.txt" || fail "the page is not headed NINEROOMS(6)"
for section in NAME SYNOPSIS DESCRIPTION ENVIRONMENT 'EXIT STATUS'; do
  grep -q "^$section\$" "$work/page.txt" || fail "the rendered page has no $section section"
done
echo "the package installs the game and its page; both work"
