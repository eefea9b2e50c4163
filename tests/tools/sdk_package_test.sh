#!/usr/bin/env bash
# The installed SDK: installed into a fresh prefix from a build folder that lacks the library (as the one
# scripts/demo.sh leaves), with every header docs/protocol.md names; the example host built against it with
# find_package(PeltoSdk 0.1) and with pkg-config, run on a page and on pages that fail to load; and a shared
# object linking it.
# Usage: sdk_package_test.sh BUILD_DIR SOURCE_DIR PELTO CXX_COMPILER
set -euo pipefail
build=$1 source=$2 pelto=$3 compiler=$4

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Installing builds what it installs: the library is made again when it is missing.
rm -f "$build/sdk/libpelto-sdk.a"
cmake --install "$build" --prefix "$prefix" --component sdk >/dev/null
[ -f "$prefix/lib/libpelto-sdk.a" ] || fail "the library was not installed"

# Only what a host needs: no header may reach into pelto's own folders.
if grep -rnE '#include "(platform|render|engine|browser|app|log|script|ipc)/' "$prefix/include"; then
    fail "an installed header includes pelto internals"
fi
# Every header the host's documentation names is there, but for those it calls not installed.
grep -v "not installed" "$source/docs/protocol.md" | grep -oE '`(sdk|wire)/[A-Za-z]+\.h`' | tr -d '`' |
    sort -u >"$work/named-headers"
[ -s "$work/named-headers" ] || fail "no header named in docs/protocol.md"
while read -r header; do
    [ -f "$prefix/include/pelto/$header" ] || fail "$header is named in docs/protocol.md but not installed"
    # Each stands on its own.
    echo "#include <$header>" | "$compiler" -std=c++20 -fsyntax-only -I "$prefix/include/pelto" -x c++ - ||
        fail "$header does not compile on its own"
done <"$work/named-headers"

cmake -S "$source/examples/minimal_host" -B "$work/build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_CXX_COMPILER="$compiler" >/dev/null
cmake --build "$work/build" >/dev/null

PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --exists pelto-sdk
# shellcheck disable=SC2046 # the flags are separate words
"$compiler" -o "$work/minimal_host_pkgconfig" "$source/examples/minimal_host/main.cpp" \
    $(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs pelto-sdk)

# A shared object of the game links the SDK; a version the package is not refuses it.
cmake -S "$source/tests/tools/sdk_shared" -B "$work/shared" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_CXX_COMPILER="$compiler" >/dev/null
cmake --build "$work/shared" >/dev/null
mkdir -p "$work/newer"
echo 'cmake_minimum_required(VERSION 3.25)
project(Newer LANGUAGES CXX)
find_package(PeltoSdk 0.2 REQUIRED)' >"$work/newer/CMakeLists.txt"
if cmake -S "$work/newer" -B "$work/newer/build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null 2>&1; then
    fail "find_package(PeltoSdk 0.2) accepted the 0.1 package"
fi

# pelto keeps its settings, log and engine profile in the temporary folder.
mkdir -p "$work/config/Talvik"
export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
echo "LogFilePath=$work" >"$work/config/Talvik/Pelto.conf"
[ "$("$work/shared/hud_host" "$pelto")" = "pelto reached" ] || fail "the shared object did not reach pelto"
page="data:text/html,<body style='margin:0;background:%2300ff00'></body>"
for host in "$work/build/minimal_host" "$work/minimal_host_pkgconfig"; do
    output=$("$host" "$pelto" "$page")
    echo "$output"
    # Green in BGRA, with slack for the compressed frames pelto receives.
    if ! [[ $output =~ ^frame\ [0-9]+:\ 640x360,\ first\ pixel\ BGRA\ ([0-9]+)\ ([0-9]+)\ ([0-9]+) ]] ||
        ((BASH_REMATCH[1] > 40 || BASH_REMATCH[2] < 215 || BASH_REMATCH[3] > 40)); then
        fail "$host did not read the green page"
    fi
done

# A page that fails to load: the example reports the load error and gives up, instead of waiting for a
# load end that never comes.
closed_port() {
    local port
    for port in $(shuf -i 20000-60000 -n 50); do
        if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
            echo "$port"
            return
        fi
    done
    fail "no closed port found"
}
for url in "file://$work/missing.html" "http://127.0.0.1:$(closed_port)/"; do
    status=0
    "$work/build/minimal_host" "$pelto" "$url" >"$work/host.out" 2>"$work/host.err" || status=$?
    ((status == 1)) || fail "minimal_host on $url exited with $status"
    grep -q "^could not load $url: ERR_" "$work/host.err" || fail "minimal_host on $url: $(cat "$work/host.err")"
done
echo "PASS"
