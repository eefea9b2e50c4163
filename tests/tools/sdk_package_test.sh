#!/usr/bin/env bash
# The installed SDK: installs it into a temporary prefix, builds the example host against it with only
# find_package(PeltoSdk) (and once more with only pkg-config), and runs it on a page.
# Usage: sdk_package_test.sh BUILD_DIR SOURCE_DIR PELTO CXX_COMPILER
set -euo pipefail
build=$1 source=$2 pelto=$3 compiler=$4

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" --component sdk >/dev/null

# Only what a host needs: no header may reach into pelto's own folders.
if grep -rnE '#include "(platform|render|engine|browser|app|log|script|ipc)/' "$prefix/include"; then
    echo "FAIL: an installed header includes pelto internals" >&2
    exit 1
fi

cmake -S "$source/examples/minimal_host" -B "$work/build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_CXX_COMPILER="$compiler" >/dev/null
cmake --build "$work/build" >/dev/null

PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --exists pelto-sdk
# shellcheck disable=SC2046 # the flags are separate words
"$compiler" -o "$work/minimal_host_pkgconfig" "$source/examples/minimal_host/main.cpp" \
    $(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs pelto-sdk)

# pelto keeps its settings, log and engine profile in the temporary folder.
mkdir -p "$work/config/Talvik"
export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
echo "LogFilePath=$work" >"$work/config/Talvik/Pelto.conf"
page="data:text/html,<body style='margin:0;background:%2300ff00'></body>"
for host in "$work/build/minimal_host" "$work/minimal_host_pkgconfig"; do
    output=$("$host" "$pelto" "$page")
    echo "$output"
    # Green in BGRA, with slack for the compressed frames pelto receives.
    if ! [[ $output =~ ^frame\ [0-9]+:\ 640x360,\ first\ pixel\ BGRA\ ([0-9]+)\ ([0-9]+)\ ([0-9]+) ]] ||
        ((BASH_REMATCH[1] > 40 || BASH_REMATCH[2] < 215 || BASH_REMATCH[3] > 40)); then
        echo "FAIL: $host did not read the green page" >&2
        exit 1
    fi
done
echo "PASS"
