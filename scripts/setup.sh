#!/usr/bin/env bash
# Installs the Debian packages pelto needs, when any is missing.
#   scripts/setup.sh          building and running pelto, its tools and the SDK (what scripts/demo.sh needs)
#   scripts/setup.sh --tests  that and the test toolchain (what scripts/test.sh needs)
# Building and running: the compiler and build tools (ccache and lld keep rebuilds short), the libraries pelto
# links, the full Chromium (the compositor frame source draws with it) and its headless shell (the screencast,
# for transparent pages), and the fonts pages in Korean, Japanese, Chinese and emoji need; SDL2 serves
# pelto-view, libdw names the frames of crash reports, the Wayland libraries and the cursor theme whose images
# the display recognises serve the compositor frame source.
# Testing: GoogleTest and Google Benchmark; clang for the fuzzer; Xvfb, xdotool and ImageMagick for
# pelto-view's test under a virtual display; PulseAudio servers for the sound tests; the mingw-w64 cross
# compiler (posix threads variant: the win32 one has no std::thread) and Wine with its graphics drivers for the
# Windows tests.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config ccache lld
    libjsoncpp-dev libturbojpeg0-dev libpng-dev libpulse-dev libdw-dev libsdl2-dev
    libwayland-dev libwayland-bin wayland-protocols adwaita-icon-theme
    chromium chromium-headless-shell
    fonts-noto-core fonts-noto-cjk fonts-dejavu-core fonts-noto-color-emoji
)
test_packages=(
    clang libclang-rt-14-dev clang-format python3
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xdotool imagemagick
    pulseaudio pulseaudio-utils
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev binutils-mingw-w64-x86-64
    wine wine64 libgl1-mesa-dri libvulkan1 mesa-vulkan-drivers
)

case "${1:-}" in
"") ;;
--tests) packages+=("${test_packages[@]}") ;;
*)
    echo "usage: scripts/setup.sh [--tests]" >&2
    exit 2
    ;;
esac

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done

if ((${#missing[@]})); then
    echo "setup: installing ${missing[*]}"
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
