#!/usr/bin/env bash
# The Windows program's resources, read back from the executable with
# wrestool and icotool (Debian's icoutils): the nine rooms' icon in every
# size drawn, the version information with the project's version, and the
# manifest, which must leave the code page alone (no activeCodePage).
# Usage: CheckResources.sh GAME.exe ICON.ico VERSION WORKDIR
set -euo pipefail
game=$1 icon=$2 version=$3 work=$4
for tool in wrestool icotool; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: $tool is not installed (Debian package icoutils); the resources are not checked"
    exit 77
  fi
done
fail() {
  echo "FAILED: $*"
  exit 1
}
rm -rf "$work"
mkdir -p "$work/from-exe" "$work/drawn"

wrestool -l "$game" >"$work/list.txt" || fail "wrestool cannot read $game"
cat "$work/list.txt"
for type in 14 16 24; do
  grep -q -- "--type=$type --name=1 " "$work/list.txt" || fail "$game has no resource of type $type, name 1"
done

# The icon: the same images, size for size, as the drawn .ico.
wrestool -x -t 14 -n 1 "$game" >"$work/icon.ico"
icotool -l "$work/icon.ico" >"$work/sizes.txt"
icotool -l "$icon" | cmp -s - "$work/sizes.txt" || { cat "$work/sizes.txt"; fail "the icon's sizes are not the drawn ones"; }
grep -q -- '--width=256 --height=256' "$work/sizes.txt" || fail "the icon has no 256-pixel image"
icotool -x -o "$work/from-exe" "$work/icon.ico"
icotool -x -o "$work/drawn" "$icon"
(cd "$work/from-exe" && for image in *; do
  cmp -s "$image" "../drawn/${image/icon/$(basename "$icon" .ico)}" || fail "image $image differs from the drawn icon"
done)

# The version: the fixed numbers and the strings, in UTF-16.
wrestool -x --raw -t 16 -n 1 "$game" >"$work/version.bin"
IFS=. read -r major minor patch <<<"$version"
# VS_FIXEDFILEINFO: its signature, then the file's and the product's version.
fixed=$(od -An -v -tx1 "$work/version.bin" | tr -d ' \n' | grep -o 'bd04effe.\{56\}') || fail "no fixed version information"
word() { printf '%02x%02x' $(($1 & 255)) $(($1 >> 8)); }
numbers=$(word "$minor")$(word "$major")0000$(word "$patch")
[ "${fixed:16:16}" = "$numbers" ] && [ "${fixed:32:16}" = "$numbers" ] ||
  fail "the fixed version is ${fixed:16:32}, not $version.0"
strings=$(iconv -f UTF-16LE -t UTF-8 <"$work/version.bin" | tr '\0' '\n')
for pair in "FileVersion:$version" "ProductVersion:$version" "ProductName:ninerooms" \
  "OriginalFilename:ninerooms.exe" "FileDescription:ninerooms：九個房間的文字冒險遊戲"; do
  name=${pair%%:*} value=${pair#*:}
  grep -A2 "[^A-Za-z]$name\$" <<<"$strings" | grep -qxF "$value" || fail "the version information has no $name $value"
done

# The manifest: as built, and without what would change the code page.
wrestool -x --raw -t 24 -n 1 "$game" >"$work/manifest.xml"
grep -q '<assembly xmlns="urn:schemas-microsoft-com:asm.v1"' "$work/manifest.xml" || fail "the manifest is not one"
grep -q "version=\"$version.0\"" "$work/manifest.xml" || fail "the manifest does not give version $version.0"
grep -q 'requestedExecutionLevel level="asInvoker"' "$work/manifest.xml" || fail "the manifest asks for another level"
! grep -qi '<\(ws2:\)\?activeCodePage' "$work/manifest.xml" || fail "the manifest sets the code page"
echo "ninerooms.exe has its icon, version $version and its manifest"
