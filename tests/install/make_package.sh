# Shared by the package checks: fail, and make one package with cpack.
# Sourced with $cpack, $config, $buildType and $work set.

fail() {
  echo "FAILED: $*"
  exit 1
}

# make_package GENERATOR EXTENSION: cpack makes exactly one package in
# $work/package, whose path is left in $package.
make_package() {
  if ! "$cpack" --config "$config" -G "$1" -B "$work/package" ${buildType:+-C "$buildType"} >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    fail "cpack could not make the $2 package"
  fi
  set -- "$work"/package/*."$2"
  [ $# -eq 1 ] && [ -f "$1" ] || fail "expected one package in $work/package, found: $*"
  package=$1
  echo "package: $package"
}
