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

echo "== address and undefined sanitizers"
build build-asan -- -DPELTO_SANITIZE=address,undefined -DPELTO_WERROR=ON
ctest --test-dir build-asan --output-on-failure -j "$jobs"

echo "== thread sanitizer (threaded parts)"
# The tests labelled "threads" (and pelto, which some of them run).
build build-tsan pelto_threaded_tests pelto -- -DPELTO_SANITIZE=thread -DPELTO_BUILD_BENCHMARKS=OFF -DPELTO_WERROR=ON
TSAN_OPTIONS="suppressions=$PWD/tests/tsan.supp" ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L threads

echo "== fuzzing the command dispatcher"
CC=clang CXX=clang++ build build-fuzz pelto_fuzz_commands -- -DPELTO_BUILD_FUZZERS=ON -DPELTO_BUILD_BENCHMARKS=OFF -DPELTO_WERROR=ON
ctest --test-dir build-fuzz --output-on-failure -L fuzz

scripts/test-windows.sh
