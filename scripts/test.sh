#!/usr/bin/env bash
# Sets the machine up, then builds and runs every test: an address+undefined sanitizer build of everything
# (benchmarks and tools included, so they keep compiling), a thread-sanitizer build of the threaded parts,
# a bounded fuzz run of the command dispatcher, and the Windows build with its tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh --tests

jobs=$(nproc)
# Tests that need a sound server start private PulseAudio servers with null sinks and stop them
# (tests/support/PulseServer.h); nothing here depends on the machine's own sound setup.

source scripts/build-function.sh

stage "formatting"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

stage "log tags"
python3 tools/check_log_tags.py

# A test that hangs fails on its own instead of holding the whole command (the longest end-to-end
# tests take about two minutes on a loaded machine).
ctest_args=(--output-on-failure -j "$jobs" --timeout 600)

stage "address and undefined sanitizers"
build build-asan -- -DPELTO_SANITIZE=address,undefined -DPELTO_WERROR=ON
ctest --test-dir build-asan "${ctest_args[@]}"

stage "thread sanitizer (threaded parts)"
# The tests labelled "threads" (and pelto, which some of them run).
build build-tsan pelto_threaded_tests pelto -- -DPELTO_SANITIZE=thread -DPELTO_BUILD_BENCHMARKS=OFF -DPELTO_WERROR=ON
TSAN_OPTIONS="suppressions=$PWD/tests/tsan.supp" ctest --test-dir build-tsan "${ctest_args[@]}" -L threads

stage "fuzzing the command dispatcher"
CC=clang CXX=clang++ build build-fuzz pelto_fuzz_commands -- -DPELTO_BUILD_FUZZERS=ON -DPELTO_BUILD_BENCHMARKS=OFF -DPELTO_WERROR=ON
ctest --test-dir build-fuzz "${ctest_args[@]}" -L fuzz
stage "" # the Windows stage times itself

scripts/test-windows.sh
