#!/usr/bin/env bash
# Builds the libFuzzer target with clang in its own build directory and runs
# it for a bounded time on a copy of the seed corpus.
#   tests/fuzz/run-fuzz.sh [BUILD_DIR] [SECONDS]
# Exits non-zero when the build fails or the fuzzer finds a crash, a leak, a
# hang or a broken invariant (the input is kept as BUILD_DIR/crash-*, ...).
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/../.." && pwd)
build_dir=${1:-$source_dir/build-fuzz}
seconds=${2:-60}

cxx=""
for candidate in clang++-14 clang++; do
  if command -v "$candidate" >/dev/null 2>&1; then
    cxx=$candidate
    break
  fi
done
if [ -z "$cxx" ]; then
  echo "run-fuzz: clang++ is not installed (Debian packages clang-14 and libclang-rt-14-dev)" >&2
  exit 1
fi

generator=()
if command -v ninja >/dev/null 2>&1; then
  generator=(-G Ninja)
fi
cmake -S "$source_dir" -B "$build_dir" "${generator[@]}" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER="$cxx" \
  -DBUILD_TESTING=OFF \
  -DNINEROOMS_FUZZ=ON \
  -DNINEROOMS_WERROR=ON >/dev/null
cmake --build "$build_dir" -j2 --target ninerooms_fuzz

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$source_dir"/tests/fuzz/corpus/* "$work"/

log=$build_dir/fuzz.log
status=0
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  "$build_dir/tests/fuzz/ninerooms_fuzz" "$work" \
  -dict="$source_dir/tests/fuzz/commands.dict" \
  -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=16384 \
  -print_final_stats=1 -artifact_prefix="$build_dir/" >"$log" 2>&1 || status=$?

grep -E '^#[0-9]+[[:space:]]+(INITED|DONE)|^stat::number_of_executed_units|^Done [0-9]+ runs' "$log" || true
if [ "$status" -ne 0 ]; then
  tail -n 60 "$log" >&2
  echo "run-fuzz: the fuzzer failed (status $status); see $log" >&2
  exit "$status"
fi
echo "run-fuzz: no crash, leak, hang or broken invariant in ${seconds} s"
