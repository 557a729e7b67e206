#!/bin/sh
# The Windows .zip as a player unpacks it: cpack makes it, and it must hold
# exactly the stripped ninerooms.exe, the rules as web pages (規則.html,
# rules.html), LICENSE.txt, THIRD-PARTY-NOTICES.txt and 讀我.txt, the texts
# with CR LF line ends, the reader in UTF-8 with its signature and saying
# what its source says; every file the reader names is in it. A second
# package made later has the same bytes. With an emulator given, the
# unpacked game must also start, and the files its --help names be there.
# usage: check_zip.sh CMAKE CPACK CPACK_CONFIG BUILD_TYPE SOURCE_DIR OBJDUMP WORK_DIR VERSION [EMULATOR]
set -eu
cmake=$1
cpack=$2
config=$3
buildType=$4
source=$5
objdump=$6
work=$7
version=$8
emulator=${9:-}

. "$(dirname "$0")/make_package.sh"

rm -rf "$work"
mkdir -p "$work/unpacked"
make_package ZIP zip
zip=$package
(cd "$work/unpacked" && "$cmake" -E tar xf "$zip") || fail "the zip does not unpack"

top=$work/unpacked/$(basename "$zip" .zip)
[ -d "$top" ] || fail "the zip has no folder $(basename "$zip" .zip)"
(cd "$top" && find . -type f | LC_ALL=C sort) >"$work/files.txt"
printf './%s\n' LICENSE.txt THIRD-PARTY-NOTICES.txt ninerooms.exe rules.html 規則.html 讀我.txt | LC_ALL=C sort >"$work/expected-files.txt"
cmp -s "$work/expected-files.txt" "$work/files.txt" || { cat "$work/files.txt"; fail "the zip does not hold exactly the game, its rules, the licences and the reader"; }

# Stripped: no symbol table and no debugging sections left.
"$objdump" -h "$top/ninerooms.exe" >"$work/sections.txt" || fail "objdump cannot read ninerooms.exe"
! grep -q '\.debug_' "$work/sections.txt" || fail "ninerooms.exe has debugging sections"
"$objdump" -t "$top/ninerooms.exe" >"$work/symbols.txt" 2>&1 || true
! grep -q '^\[ *[0-9]' "$work/symbols.txt" || fail "ninerooms.exe still has its symbol table"

# CR LF only: as many CR LF pairs as LF and as CR, and a CR LF at the end.
crlf_only() {
  lf=$(tr -cd '\n' <"$1" | wc -c)
  cr=$(tr -cd '\r' <"$1" | wc -c)
  pairs=$(od -An -v -tx1 "$1" | tr -s ' \n' '  ' | grep -o '0d 0a' | wc -l)
  last=$(tail -c 2 "$1" | od -An -tx1 | tr -d ' \n')
  [ "$lf" -gt 0 ] && [ "$lf" -eq "$cr" ] && [ "$lf" -eq "$pairs" ] && [ "$last" = 0d0a ]
}
crlf_only "$top/LICENSE.txt" || fail "LICENSE.txt does not end every line with CR LF"
tr -d '\r' <"$top/LICENSE.txt" | cmp -s - "$source/LICENSE" || fail "LICENSE.txt is not the licence"
crlf_only "$top/THIRD-PARTY-NOTICES.txt" || fail "THIRD-PARTY-NOTICES.txt does not end every line with CR LF"
tr -d '\r' <"$top/THIRD-PARTY-NOTICES.txt" | cmp -s - "$source/packaging/windows/THIRD-PARTY-NOTICES.txt" ||
  fail "THIRD-PARTY-NOTICES.txt is not packaging/windows/THIRD-PARTY-NOTICES.txt"
for notice in 'GNU GENERAL PUBLIC LICENSE' 'GCC RUNTIME LIBRARY EXCEPTION' 'winpthreads' 'mingw-w64'; do
  grep -q "$notice" "$top/THIRD-PARTY-NOTICES.txt" || fail "THIRD-PARTY-NOTICES.txt does not name $notice"
done

# The reader: UTF-8 with its signature (EF BB BF), so that Notepad reads it
# on every Windows whatever its code page, then its first line.
readme=$top/讀我.txt
crlf_only "$readme" || fail "讀我.txt does not end every line with CR LF"
first=$(head -c 50 "$readme" | od -An -tx1 | tr -d ' \n')
[ "$first" = efbbbf6e696e65726f6f6d73efbc9ae4b99de5808be688bfe99693e79a84e69687e5ad97e58692e99aaae9818ae688b20d0a ] ||
  fail "讀我.txt does not open with the UTF-8 signature and its first line: $first"
tail -c +4 "$readme" | tr -d '\r' | cmp -s - "$source/packaging/windows/讀我.txt" ||
  fail "讀我.txt does not say what packaging/windows/讀我.txt says"
# Every file it names is in the zip, but for the player's own script after "<".
tail -c +4 "$readme" | tr -d '\r' | sed 's/< *[^ ]*//g' |
  LC_ALL=C.UTF-8 grep -o '[A-Za-z0-9_.規則讀我-]*\.\(exe\|txt\|html\)' | LC_ALL=C sort -u >"$work/named.txt"
[ -s "$work/named.txt" ] || fail "讀我.txt names no file"
while read -r name; do
  [ -f "$top/$name" ] || fail "讀我.txt names $name, which is not in the zip"
done <"$work/named.txt"
grep -qx '規則.html' "$work/named.txt" || fail "讀我.txt does not point to the rules, 規則.html"

# The rules: each manual page as a web page, in its language, UTF-8.
for page in 規則.html:zh-Hant rules.html:en; do
  name=${page%%:*}
  html=$top/$name
  grep -q "<html lang=\"${page#*:}\">" "$html" || fail "$name is not marked as ${page#*:}"
  grep -q '<meta charset="utf-8"/>' "$html" || fail "$name does not say it is UTF-8"
  grep -q '<title>NINEROOMS(6)</title>' "$html" || fail "$name is not the manual page"
  for word in -seed -help -version; do
    grep -q -e "$word" "$html" || fail "$name does not tell of -$word"
  done
done
grep -q '遊戲手冊' "$top/規則.html" || fail "規則.html has no Chinese header"

# Made again later, the package has the same bytes: its files' times are
# the sources' date, not the clock's.
sleep 1
find "$work/package" -name '*.zip' -exec mv {} "$work/first.zip" \;
make_package ZIP zip
cmp -s "$work/first.zip" "$package" || fail "a second package of the same build has other bytes"
sha256sum "$package"

if [ -n "$emulator" ]; then
  # "ninerooms VERSION" and CR LF, byte for byte.
  answer=$($emulator "$top/ninerooms.exe" --version </dev/null | od -An -tx1 | tr -d ' \n')
  expected=$(printf 'ninerooms %s\r\n' "$version" | od -An -tx1 | tr -d ' \n')
  [ "$answer" = "$expected" ] || fail "the unpacked game answered --version with bytes $answer, not $expected"
  # --help, written to a pipe in Big5, names the rules' pages of the zip, in
  # the user's language, which wine takes from the locale it starts in.
  for wanted in zh_TW.UTF-8:規則.html en_US.UTF-8:rules.html; do
    LC_ALL=${wanted%%:*} $emulator "$top/ninerooms.exe" --help </dev/null | iconv -f BIG5 -t UTF-8 | tr -d '\r' >"$work/help.txt" ||
      fail "the unpacked game's --help is not Big5"
    LC_ALL=C.UTF-8 grep -o '[A-Za-z0-9_.規則-]*\.html' "$work/help.txt" | sort -u >"$work/help-named.txt"
    grep -qx "${wanted#*:}" "$work/help-named.txt" || { cat "$work/help.txt"; fail "--help does not point to ${wanted#*:}"; }
    while read -r name; do
      [ -f "$top/$name" ] || fail "--help names $name, which is not in the zip"
    done <"$work/help-named.txt"
  done
fi
echo "the zip holds the stripped game, its rules, the licences and the reader in UTF-8 with CR LF"
