#!/bin/sh
# The .deb is reproducible: the same sources, copied into two folders of
# different names and depths and built there one after the other, give
# byte-identical packages. Nothing is set for it by hand: the packages' file
# times come from SOURCE_DATE_EPOCH as the build finds it (the environment's,
# or in copies without their history the changelog's date).
# usage: check_reproducible.sh CMAKE CPACK GENERATOR CXX_COMPILER SOURCE_DIR WORK_DIR
set -eu
cmake=$1
cpack=$2
generator=$3
compiler=$4
source=$5
work=$6

. "$(dirname "$0")/make_package.sh"
for tool in dpkg-deb ar readelf; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIPPED: $tool is not installed (Debian packages dpkg and binutils); reproducibility is not checked"
    exit 77
  fi
done

rm -rf "$work"
mkdir -p "$work"
# The sources as a checkout has them: what git tracks or would (no build
# folders), or without git everything but the build folders.
copy_sources() {
  mkdir -p "$1"
  if git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    (cd "$source" && git ls-files -z --cached --others --exclude-standard | xargs -0 tar -cf - --no-recursion) |
      tar -xf - -C "$1"
  else
    (cd "$source" && tar -cf - --exclude='./build*' --exclude='./web/node_modules' .) | tar -xf - -C "$1"
  fi
}

build() {
  tree=$1
  copy_sources "$tree"
  # Files newer than the first copy's, as a later checkout has them.
  find "$tree" -exec touch {} +
  "$cmake" -S "$tree" -B "$tree/build-deb" -G "$generator" -DCMAKE_CXX_COMPILER="$compiler" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >"$tree.configure.log" 2>&1 ||
    { cat "$tree.configure.log"; fail "configuring $tree failed"; }
  "$cmake" --build "$tree/build-deb" -j2 >"$tree.build.log" 2>&1 ||
    { cat "$tree.build.log"; fail "building $tree failed"; }
  (cd "$tree/build-deb" && "$cpack" -G DEB -B "$tree/package") >"$tree.cpack.log" 2>&1 ||
    { cat "$tree.cpack.log"; fail "cpack failed in $tree"; }
  set -- "$tree"/package/*.deb
  [ $# -eq 1 ] && [ -f "$1" ] || fail "expected one package in $tree/package, found: $*"
  deb=$1
}

build "$work/first/ninerooms"
first=$deb
sleep 1
build "$work/second/elsewhere/deeper/ninerooms-copy"
second=$deb
sha256sum "$first" "$second"

if ! cmp -s "$first" "$second"; then
  for which in first second; do
    eval "deb=\$$which"
    mkdir -p "$work/$which.unpacked"
    dpkg-deb -R "$deb" "$work/$which.unpacked"
    ar tv "$deb" >"$work/$which.ar.txt"
    dpkg-deb -c "$deb" >"$work/$which.contents.txt"
    readelf -n "$work/$which.unpacked/usr/games/ninerooms" | grep 'Build ID' >"$work/$which.build-id.txt" || true
  done
  diff "$work/first.ar.txt" "$work/second.ar.txt" || true
  diff "$work/first.contents.txt" "$work/second.contents.txt" || true
  diff "$work/first.build-id.txt" "$work/second.build-id.txt" || true
  diff -r "$work/first.unpacked" "$work/second.unpacked" || true
  fail "two builds of the same sources gave different packages"
fi

# The file times are the date the build took: the environment's, or the
# changelog's latest entry's.
if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
  expected=$SOURCE_DATE_EPOCH
else
  expected=$(date -u -d "$(sed -n 's/^ -- .*  \(.*\)$/\1/p' "$source/packaging/debian/changelog.in" | head -n 1)" +%s)
fi
expected_day=$(date -u -d "@$expected" '+%b %e')
TZ=UTC ar tv "$first" | while read -r mode owner size month day time year name; do
  [ "$owner" = 0/0 ] || fail "$name in the package is owned by $owner, not root"
  [ "$(date -u -d "$month $day $year" '+%b %e')" = "$expected_day" ] ||
    fail "$name in the package is dated $month $day $year, not $(date -u -d "@$expected")"
done
dpkg-deb --fsys-tarfile "$first" | tar -tvf - >"$work/tar.txt"
if grep -v ' root/root ' "$work/tar.txt"; then
  fail "files in the package are not owned by root"
fi
echo "two builds in two folders gave the same package, byte for byte"
