#!/usr/bin/env bash
# The Windows x64 build (mingw-w64) and the tests that run under Wine, in a fresh Wine prefix. The last
# stage of scripts/test.sh; it also runs alone.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh --tests

source scripts/build-function.sh

echo "== Windows x64 under Wine"
windows_start=$SECONDS
# A fresh prefix every run; the build needs it too, since listing a test program's tests runs it. The warm,
# persistent server keeps the many short test processes from each starting one (and ctest from hanging).
export WINEPREFIX="$PWD/build-win-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineserver -k 2>/dev/null || true # a server of an earlier prefix by this name would outlive its removal
rm -rf "$WINEPREFIX"
wineboot -i >/dev/null 2>&1
wineserver -w # the server wineboot started lingers a moment; -p refuses to start beside it
wineserver -p
trap 'wineserver -k || true' EXIT
wine cmd /c exit 0
# The test programs that run under Wine; each is bounded so that a hang fails the stage.
windows_tests=(tests/platform/platform_tests tests/ipc/ipc_server_tests
    tests/sdk/sdk_connection_tests tests/engine/engine_interface_tests tests/wire/wire_tests
    tests/log/log_tests tests/render/render_tests tests/render/render_backend_tests
    tests/sdk/sdk_texture_tests tests/e2e/e2e_test_engine_tests tests/render/d3d11_smoke_tests
    tests/browser/browser_tests)
build build-win "${windows_tests[@]##*/}" -- -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DPELTO_WERROR=ON
# Direct3D under Wine needs an X display: a virtual one of its own, on a display number free now.
xvfb_display=$(mktemp)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$xvfb_display" </dev/null >/dev/null 2>&1 &
xvfb=$!
trap 'wineserver -k || true; kill "$xvfb" 2>/dev/null || true; rm -f "$xvfb_display"' EXIT
for _ in $(seq 100); do [[ -s $xvfb_display ]] && break; sleep 0.1; done
[[ -s $xvfb_display ]] || { echo "Xvfb did not start"; exit 1; }
for test in "${windows_tests[@]}"; do
    display=()
    [[ $test == */d3d11_smoke_tests ]] && display=(env DISPLAY=":$(cat "$xvfb_display")")
    (cd build-win && timeout 300 "${display[@]}" wine "$test.exe" --gtest_brief=1)
done
wineserver -k # before the display goes, which Wine's desktop process still holds
kill "$xvfb" && wait "$xvfb" || true
rm -f "$xvfb_display"
trap - EXIT
echo "Windows stage: $((SECONDS - windows_start)) s"
