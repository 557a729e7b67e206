#!/bin/sh
# The Windows .zip as a player unpacks it: cpack makes it, and it must hold
# exactly the stripped ninerooms.exe, LICENSE.txt and 讀我.txt, both texts
# with CR LF line ends, the reader in Big5 and saying what its UTF-8 source
# says. With an emulator given, the unpacked game must also start.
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
printf './LICENSE.txt\n./ninerooms.exe\n./讀我.txt\n' | LC_ALL=C sort >"$work/expected-files.txt"
cmp -s "$work/expected-files.txt" "$work/files.txt" || { cat "$work/files.txt"; fail "the zip does not hold exactly the game, the licence and the reader"; }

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
readme=$top/讀我.txt
crlf_only "$readme" || fail "讀我.txt does not end every line with CR LF"
# Its first line, "ninerooms：九個房間的文字冒險遊戲", in Big5.
first=$(head -c 35 "$readme" | od -An -tx1 | tr -d ' \n')
[ "$first" = 6e696e65726f6f6d73a147a445add3a9d0b6a1aabaa4e5a672ab5fc049b943c0b80d0a ] || fail "讀我.txt does not open in Big5: $first"
iconv -f BIG5 -t UTF-8 "$readme" >"$work/readme.utf8" || fail "讀我.txt is not Big5"
tr -d '\r' <"$work/readme.utf8" | cmp -s - "$source/packaging/windows/讀我.txt" ||
  fail "讀我.txt does not say what packaging/windows/讀我.txt says"

if [ -n "$emulator" ]; then
  # "ninerooms VERSION" and CR LF, byte for byte.
  answer=$($emulator "$top/ninerooms.exe" --version </dev/null | od -An -tx1 | tr -d ' \n')
  expected=$(printf 'ninerooms %s\r\n' "$version" | od -An -tx1 | tr -d ' \n')
  [ "$answer" = "$expected" ] || fail "the unpacked game answered --version with bytes $answer, not $expected"
fi
echo "the zip holds the stripped game, the licence and the reader in Big5 with CR LF"
