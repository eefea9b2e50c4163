#!/usr/bin/env bash
# Sets the machine up, then builds and runs every test: a normal build, an address+undefined sanitizer
# build, a thread-sanitizer build of the threaded parts, and a bounded fuzz run.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

jobs=$(nproc)
configure_and_test() {
    local dir=$1
    shift
    local ctest_args=()
    while (($#)) && [ "$1" != "--" ]; do
        ctest_args+=("$1")
        shift
    done
    [ "${1:-}" = "--" ] && shift
    cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
    cmake --build "$dir" -j "$jobs"
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" "${ctest_args[@]}"
}

echo "== build and test"
configure_and_test build
echo "== address and undefined sanitizers"
configure_and_test build-asan -- -DPELTO_SANITIZE=address,undefined -DPELTO_BUILD_BENCHMARKS=OFF
echo "== thread sanitizer (threaded parts)"
configure_and_test build-tsan -L threads -- -DPELTO_SANITIZE=thread -DPELTO_BUILD_BENCHMARKS=OFF
echo "== fuzzing"
CC=clang CXX=clang++ configure_and_test build-fuzz -L fuzz -- -DPELTO_BUILD_FUZZERS=ON \
    -DPELTO_BUILD_BENCHMARKS=OFF -DPELTO_BUILD_TESTS=ON
