#!/usr/bin/env bash
# Installs every Debian package that building, running and testing the launcher needs.
# Does nothing when all of them are already present, so `make run` and `make test` can call it every time.
set -euo pipefail

packages=(
  # compilers and build tools
  build-essential g++ cmake ninja-build pkg-config make git ccache
  clang libclang-rt-14-dev clang-16 libclang-rt-16-dev
  g++-mingw-w64-x86-64-posix
  # the Windows build: MinGW zlib, GoogleTest's sources, and Wine to run its tests; autotools for
  # libsodium's source, which comes without its configure script
  libz-mingw-w64-dev googletest wine wine64 autoconf automake libtool
  # libraries the launcher links
  libcurl4-openssl-dev libssl-dev libarchive-dev zlib1g-dev libbz2-dev liblzma-dev libzstd-dev
  nlohmann-json3-dev libtomlplusplus-dev libfmt-dev libicu-dev libsodium-dev
  libsdl2-dev libimgui-dev libgl-dev libgl1-mesa-dri libstb-dev
  # the window: its fallback fonts (compiled in) and the file dialogs on Linux
  fonts-dejavu-core zenity
  # the window tests: a CJK font that fontconfig finds, and GNOME's settings schemas for the
  # animations switch
  fonts-wqy-microhei gsettings-desktop-schemas
  # tests and benchmarks
  libgtest-dev libgmock-dev libcpp-httplib-dev minisign
  wit dolphin-emu rsync xvfb xauth curl zip unzip bzip2 libarchive-tools
  libglib2.0-bin  # gio launch: starts the desktop shortcut as a desktop would
  # the window tests: reading the screen back and driving the mouse and keyboard
  libx11-dev xdotool libfontconfig-dev
  # the Windows side, cross-compiled, runs under Wine in one test
  wine wine64
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}" >&2
sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
