# Lines for .ci/run: the Windows executable, cross-built with mingw-w64 and
# tested under wine. Needs `set -euo pipefail` and check_ctest from .ci/run.

echo "== Windows: cross build with mingw-w64, tests under wine"
windows_packages=(cmake make g++-mingw-w64-x86-64 googletest wine wine64 faketime)
windows_missing=()
for package in "${windows_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || windows_missing+=("$package")
done
if ((${#windows_missing[@]})); then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y "${windows_missing[@]}"
fi

# A prefix of our own, and one wine server for the whole run, booted apart
# from the tests: what the first start of wine leaves running would
# otherwise keep a test's output pipe open until its time-out.
export WINEPREFIX WINEDEBUG=-all
WINEPREFIX=$(mktemp -d)
stop_wine() {
  wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap stop_wine EXIT
wineserver -p </dev/null >/dev/null 2>&1
wineboot -i </dev/null >/dev/null 2>&1

cmake --preset windows -DNINEROOMS_WERROR=ON
cmake --build --preset windows
check_ctest ctest --preset windows
stop_wine
trap - EXIT
