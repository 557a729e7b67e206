# Fragment for .ci/run (bash), from the bench branch: the install test and a
# short run of the benchmarks. Not a script of its own.

# 1. Add to the packages list, before the install loop. The install test
#    (tests/install, run by the README's test command) needs man-db to render
#    the manual page (it brings groff-base) and dpkg-deb to unpack the .deb
#    (package dpkg, always installed); dpkg-dev gives dpkg-shlibdeps, which
#    fills in the package's Depends line. Without man-db the test is skipped,
#    and check_ctest fails the run. The short benchmark run in step 2 needs
#    the rest (faketime is in the list already).
packages+=(man-db dpkg-dev libbenchmark-dev strace python3)

# 2. After the sanitizer suite: the benchmarks, short (a 20,000-line script,
#    3 timed runs, 11 starts; about 20 s after a build of about 40 s). Its
#    checks fail the run: the floor writes the game's bytes, strace counts the
#    same write calls for both (one per line and one per form feed), the
#    transcript is the session the script was made for, and the Big5 run
#    reads as the UTF-8 one. The timings are only printed: a target missed on
#    a busy machine does not fail CI (--strict would). The full run (200,000
#    lines, `cmake --build build-bench --target bench`) takes about four
#    minutes and stays out of CI.
echo "== benchmarks, short run with their checks"
cmake -S . -B build-bench -DBUILD_TESTING=OFF -DNINEROOMS_WERROR=ON -DNINEROOMS_BENCHMARKS=ON
cmake --build build-bench -j2
build-bench/bench/ninerooms_session_bench --benchmark_min_time=0.01
python3 bench/process_bench.py --ninerooms build-bench/ninerooms --floor build-bench/bench/ninerooms_floor \
  --hello build-bench/bench/ninerooms_hello --probe build-bench/bench/ninerooms_run_probe \
  --workdir build-bench/process --lines 20000 --runs 3 --startup-runs 11
