#!/usr/bin/env bash
# Installs the Debian packages pelto needs to build, test and run, when any is missing: the fonts are the
# ones pages in Korean, Japanese, Chinese and emoji need; SDL2, Xvfb, xdotool and ImageMagick serve
# pelto-view and its test under a virtual display; libdw names the frames of crash reports; the mingw-w64
# cross compiler (posix threads variant: the win32 one has no std::thread) and Wine build and run the
# Windows tests; ccache and lld keep rebuilds short; full Chromium, the Wayland
# libraries and the cursor theme whose images the display recognises serve the compositor frame source.
set -euo pipefail

packages=(
    cmake ninja-build g++ clang libclang-rt-14-dev clang-format ccache lld
    libgtest-dev libgmock-dev libbenchmark-dev
    libjsoncpp-dev libturbojpeg0-dev libpng-dev
    chromium-headless-shell chromium
    libwayland-dev libwayland-bin wayland-protocols adwaita-icon-theme
    fonts-noto-core fonts-noto-cjk fonts-dejavu-core fonts-noto-color-emoji
    libsdl2-dev xvfb xdotool imagemagick pkg-config
    libpulse-dev pulseaudio pulseaudio-utils
    libdw-dev
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev binutils-mingw-w64-x86-64
    wine wine64 libgl1-mesa-dri libvulkan1 mesa-vulkan-drivers
)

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
