#!/bin/sh
# The package as a system installs it: cpack makes the .deb, lintian must
# find no error and no warning in it, and it is unpacked into a temporary
# root; its AppStream file and desktop entry must pass their validators,
# the game is run from there on a short session in both encodings, and both
# manual pages, English and Traditional Chinese, are rendered by groff and
# by man with every warning on.
# usage: check_package.sh CPACK CPACK_CONFIG BUILD_TYPE SOURCE_DIR WORK_DIR
set -eu
cpack=$1
config=$2
buildType=$3
here=$4
work=$5

for tool in dpkg-deb man lintian groff appstreamcli desktop-file-validate; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIPPED: $tool is not installed (Debian packages dpkg, man-db, lintian, groff, appstream and desktop-file-utils); the package is not checked"
    exit 77
  fi
done

. "$(dirname "$0")/make_package.sh"

rm -rf "$work"
mkdir -p "$work"
make_package DEB deb
deb=$package

# Everything lintian says is shown; an error or a warning fails the test,
# and so does a lintian that cannot check the package. The informational
# tags left are explained in doc/packaging.md.
status=0
lintian --fail-on error,warning --display-info --pedantic "$deb" >"$work/lintian.txt" 2>&1 || status=$?
cat "$work/lintian.txt"
if [ "$status" -ne 0 ] || grep -q '^[EW]: ' "$work/lintian.txt"; then
  fail "lintian found errors or warnings in the package, or could not check it (status $status)"
fi

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = ninerooms ] || fail "the package is not named ninerooms"
[ "$(field Section)" = games ] || fail "the package is not in section games"
[ "$(field Priority)" = optional ] || fail "the package's priority is not optional"
case $(field Depends) in
  *libc6*libstdc++6*) ;;
  *) fail "the dependencies were not computed by dpkg-shlibdeps: $(field Depends)" ;;
esac
# The terminfo library, which the game opens at run time, is one of them.
case $(field Depends) in
  *libtinfo[0-9]* | *libncurses[0-9]* | *libncursesw[0-9]*) ;;
  *) fail "the package does not depend on the terminfo library: $(field Depends)" ;;
esac
dpkg-deb -c "$deb" >"$work/contents.txt"
for path in ./usr/games/ninerooms ./usr/share/man/man6/ninerooms.6.gz ./usr/share/man/zh_TW/man6/ninerooms.6.gz \
  ./usr/share/doc/ninerooms/copyright ./usr/share/doc/ninerooms/changelog.Debian.gz \
  ./usr/share/metainfo/org.example.ninerooms.metainfo.xml ./usr/share/applications/org.example.ninerooms.desktop; do
  grep -q " $path\$" "$work/contents.txt" || { cat "$work/contents.txt"; fail "$path is not in the package"; }
done

dpkg-deb -x "$deb" "$work/root"
game=$work/root/usr/games/ninerooms
[ -x "$game" ] || fail "$game is not executable"
# Stripped: no symbol table, no debugging information.
if LC_ALL=C readelf -S "$game" | grep -q -E '\.symtab|\.debug_'; then
  fail "the installed game is not stripped"
fi
# What software centres and menus read: valid, and saying what the package is.
metainfo=$work/root/usr/share/metainfo/org.example.ninerooms.metainfo.xml
desktop=$work/root/usr/share/applications/org.example.ninerooms.desktop
appstreamcli validate --no-net --pedantic "$metainfo" || fail "appstreamcli finds fault with the AppStream file"
desktop-file-validate "$desktop" >"$work/desktop.txt" 2>&1 || true
if [ -s "$work/desktop.txt" ]; then
  cat "$work/desktop.txt"
  fail "desktop-file-validate finds fault with the desktop entry"
fi
for line in 'Terminal=true' 'Categories=Game;AdventureGame;' 'Exec=ninerooms' 'Name[zh_TW]=九個房間'; do
  grep -qxF "$line" "$desktop" || fail "the desktop entry has no line $line"
done
package_version=$(field Version | sed 's/-[^-]*$//')
release_day=$(date -u -d "$(zcat "$work/root/usr/share/doc/ninerooms/changelog.Debian.gz" | sed -n 's/^ -- .*  \(.*\)$/\1/p' | head -n 1)" +%F)
for expected in '<component type="console-application">' '<id>org.example.ninerooms</id>' '<project_license>MIT</project_license>' \
  '<binary>ninerooms</binary>' "<release version=\"$package_version\" date=\"$release_day\"/>" '<name xml:lang="zh_TW">' \
  '<summary xml:lang="zh_TW">' '<content_rating type="oars-1.1">'; do
  grep -qF "$expected" "$metainfo" || fail "the AppStream file has no $expected"
done
# No address the project does not have.
! grep -q '<url\|<screenshot' "$metainfo" || fail "the AppStream file gives an address"

version=$("$game" --version)
[ "$version" = "ninerooms $(field Version | sed 's/-[^-]*$//')" ] ||
  fail "the game says '$version'; the package is version $(field Version)"
for mode in utf8:C.UTF-8 big5:zh_TW.Big5; do
  name=${mode%%:*}
  lang=${mode#*:}
  status=0
  env -u LC_ALL -u LC_CTYPE LANG="$lang" "$game" <"$here/session.txt" >"$work/session.$name.out" || status=$?
  [ "$status" -eq 0 ] || fail "the installed game exited with $status ($lang)"
  cmp "$here/session.$name.expected" "$work/session.$name.out" ||
    fail "the installed game's output ($lang) differs from session.$name.expected"
done

# Each page through groff alone and through man, every warning on (-ww is
# --warnings=w for man); each must name the options and the exit statuses.
check_page() {
  page=$1
  name=$2
  shift 2
  gzip -dc "$page" >"$work/$name.6"
  if ! groff -ww -mandoc -Tutf8 "$@" "$work/$name.6" >"$work/$name.groff.txt" 2>"$work/$name.groff.err"; then
    cat "$work/$name.groff.err"
    fail "groff could not render the $name page"
  fi
  if ! LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=w -l "$page" >"$work/$name.txt" 2>"$work/$name.err"; then
    cat "$work/$name.err"
    fail "man could not render the $name page"
  fi
  if [ -s "$work/$name.groff.err" ] || [ -s "$work/$name.err" ]; then
    cat "$work/$name.groff.err" "$work/$name.err"
    fail "the $name page has warnings"
  fi
  grep -q '^NINEROOMS(6)' "$work/$name.txt" || fail "the $name page is not headed NINEROOMS(6)"
  tail -n 1 "$work/$name.txt" | grep -q "^ninerooms $(field Version | sed 's/-[^-]*$//') " ||
    fail "the $name page's footer does not name ninerooms and its version: $(tail -n 1 "$work/$name.txt")"
  for word in --help --version --seed SIGPIPE 'TZ=UTC'; do
    grep -q -e "$word" "$work/$name.txt" || fail "the $name page does not mention $word"
  done
}
check_page "$work/root/usr/share/man/man6/ninerooms.6.gz" en
for section in NAME SYNOPSIS DESCRIPTION OPTIONS ENVIRONMENT 'EXIT STATUS'; do
  grep -q "^$section\$" "$work/en.txt" || fail "the English page has no $section section"
done
check_page "$work/root/usr/share/man/zh_TW/man6/ninerooms.6.gz" zh_TW -Kutf8
for section in 名稱 用法 說明 選項 環境變數 結束狀態; do
  grep -q "^$section\$" "$work/zh_TW.txt" || fail "the Chinese page has no $section section"
done
# The Chinese page's header and date in Chinese, the date the English page's.
head -n 1 "$work/zh_TW.txt" | grep -q '^NINEROOMS(6)  *遊戲手冊  *NINEROOMS(6)$' ||
  fail "the Chinese page's header is not Chinese: $(head -n 1 "$work/zh_TW.txt")"
english_date=$(tail -n 1 "$work/en.txt" | sed 's/^ninerooms [^ ]*  *//; s/  *ninerooms .*$//')
chinese_date=$(date -u -d "$english_date" '+%Y年%-m月%-d日')
tail -n 1 "$work/zh_TW.txt" | grep -q "^ninerooms $package_version  *$chinese_date  *ninerooms $package_version\$" ||
  fail "the Chinese page's footer does not give $chinese_date: $(tail -n 1 "$work/zh_TW.txt")"

# man finds the Chinese page where it is installed, for a zh_TW reader.
found=$(MANPATH=$work/root/usr/share/man LC_ALL=C.UTF-8 man -L zh_TW -w 6 ninerooms)
[ "$found" = "$work/root/usr/share/man/zh_TW/man6/ninerooms.6.gz" ] || fail "man -L zh_TW finds $found"
echo "the package passes lintian and installs the game and its pages; all work"
