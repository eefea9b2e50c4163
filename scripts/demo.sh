#!/usr/bin/env bash
# Sets the machine up, builds pelto, and renders the bundled demo page through the whole pipeline:
# pelto-shot starts pelto as a game would, creates a browser, and saves the shared texture as a PNG.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
# The tests and benchmarks need the test toolchain, which the demo does without (scripts/test.sh builds them).
cmake -S . -B build -G Ninja -DPELTO_BUILD_TESTS=OFF -DPELTO_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build -j "$(nproc)" --target pelto pelto-shot

mkdir -p out
build/tools/shot/pelto-shot "file://$PWD/demo/index.html" out/demo.png --size 1280x720 "$@"
echo "The host's view of the demo page is in out/demo.png"
