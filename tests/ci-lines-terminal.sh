# Lines for .ci/run from the terminal, hostile-input, fuzz and memcheck
# tests. Not run by itself: each part says where it goes.

# 1. Add to the `packages` list at the top (tmux and valgrind for the
#    terminal and memcheck tests, clang and its runtime for the fuzzer;
#    faketime is there already):
packages+=(tmux valgrind clang-14 libclang-rt-14-dev)

# 2. Nothing else for the tests: they are CTest tests (ninerooms_terminal_tests,
#    ninerooms_hostile_tests), run by the README's test command and skipped,
#    with the reason, where tmux, faketime or valgrind is missing. The
#    memcheck test is left out of the sanitized build, where valgrind cannot
#    run the executable.

# 3. After the sanitizer stage: the fuzzer, built with clang in its own build
#    directory and run for 60 s (about 75 s with the build); it fails on a
#    crash, a leak, a hang or a broken invariant.
echo "== the game library under libFuzzer"
tests/fuzz/run-fuzz.sh build-fuzz 60
