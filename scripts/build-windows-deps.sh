#!/usr/bin/env bash
# Builds, once, the libraries that the Windows launcher links: static, for 64-bit Windows with
# MinGW-w64, from the Debian sources of the versions the Linux build links. Prints the folder that
# holds them; pass it to CMake as PALMSHORE_WINDOWS_PREFIX (the Makefile's `windows` target does).
#
# The result is cached outside the clone under a key made of this script, the toolchain file, the
# compiler and the package versions, so a second run, another clone or CI on the same machine
# reuses it at once, and a Debian point release or a change here builds it again.
#
#   PALMSHORE_WINDOWS_DEPS_CACHE  the cache folder (default ~/.cache/palmshore-windows-deps)
#   JOBS                          parallel compiles (default 2)
#
# What each library is built with, and why:
#   zlib        Debian's own MinGW build (libz-mingw-w64-dev), its static archive only
#   bzip2, xz (liblzma), zstd   decoders for disc images and archives; only the libraries
#   curl        Schannel: Windows' own TLS and certificate store, so no OpenSSL and no CA bundle
#               to ship and keep current; HTTP and HTTPS only
#   libarchive  the formats the unpacker reads; its digests through Windows CNG
#   SDL2, Dear ImGui (core, SDL2 and OpenGL 3 back ends)   the window
#   libsodium   Ed25519 and BLAKE2b for the release signatures (CNG has no Ed25519); the library
#               only
#   fmt         compiled once rather than header-only in every source file
#   GoogleTest  the tests that run under Wine
#   nlohmann-json, toml++       header-only: Debian's headers are copied
# SHA-256 and AES need no library on Windows: the launcher calls CNG (bcrypt.dll).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
toolchain=$root/cmake/mingw-w64-x86_64.cmake
cache=${PALMSHORE_WINDOWS_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/palmshore-windows-deps}
jobs=${JOBS:-2}
triple=x86_64-w64-mingw32
export CC=$triple-gcc-posix CXX=$triple-g++-posix AR=$triple-ar

say() { echo "$*" >&2; }
die() { say "error: $*"; exit 1; }

for tool in "$CC" "$CXX" cmake ninja dpkg-source apt-get flock autoreconf; do
  command -v "$tool" >/dev/null || die "$tool is missing; run scripts/setup.sh first."
done

mkdir -p "$cache"
# One builder at a time per cache: a second run waits and then finds the result ready.
exec 9>"$cache/lock"
flock 9

# ---------------------------------------------------------------------------------------------
# Sources. The machines have binary package lists only, so source lists of the same archives live
# in the cache and leave the system's apt setup alone.
apt_dir=$cache/apt-src
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources > "$apt_dir/src.sources.new"
cmp -s "$apt_dir/src.sources.new" "$apt_dir/src.sources" || mv "$apt_dir/src.sources.new" "$apt_dir/src.sources"
rm -f "$apt_dir/src.sources.new"
apt_options=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$apt_dir"
             -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
             -o APT::Sandbox::User=root -q)
# The lists are read again when missing, or when a day old and an installed version is not in
# them (a point release came out); a cached run needs no network.
update_lists() {
  [[ -f $apt_dir/lists.stamp && -n $(find "$apt_dir/lists.stamp" -mmin -1440) ]] && return 0
  say "Reading the Debian source lists"
  apt-get "${apt_options[@]}" update >/dev/null || die "cannot read the Debian source lists (is the network up?)"
  touch "$apt_dir/lists.stamp"
}
[[ -f $apt_dir/lists.stamp ]] || update_lists

# Versions of a source package, newest first.
source_versions() {
  apt-cache "${apt_options[@]}" showsrc --only-source "$1" 2>/dev/null | awk '/^Version:/ {print $2}' |
    sort -u | sort_versions
}
sort_versions() {
  local sorted=() v i
  while read -r v; do
    i=${#sorted[@]}
    sorted+=("$v")
    while ((i > 0)) && dpkg --compare-versions "${sorted[i-1]}" lt "$v"; do
      sorted[i]=${sorted[i-1]}
      sorted[i-1]=$v
      i=$((i - 1))
    done
  done
  ((${#sorted[@]})) && printf '%s\n' "${sorted[@]}"
  return 0
}
dsc_of() { echo "$apt_dir/${1}_${2#*:}.dsc"; }

# Picks the version of source package $1 to build: the one the installed Linux package $2 came
# from when the archive still has it, else the newest of the same upstream release, else the
# newest. A version whose files the archive cannot deliver (a mirror without the security
# upload) is passed over for the next.
resolve_source() {
  local package=$1 binary=$2 installed upstream candidates=() v
  installed=$(dpkg-query -W -f='${source:Version}' "$binary" 2>/dev/null) ||
    die "$binary is not installed; run scripts/setup.sh first."
  upstream=${installed%-*}
  mapfile -t listed < <(source_versions "$package")
  if ! printf '%s\n' "${listed[@]}" | grep -qxF "$installed"; then
    update_lists
    mapfile -t listed < <(source_versions "$package")
  fi
  ((${#listed[@]})) || die "the Debian archive lists no source for $package"
  printf '%s\n' "${listed[@]}" | grep -qxF "$installed" && candidates+=("$installed")
  for v in "${listed[@]}"; do [[ ${v%-*} == "$upstream" && $v != "$installed" ]] && candidates+=("$v"); done
  for v in "${listed[@]}"; do [[ ${v%-*} != "$upstream" ]] && candidates+=("$v"); done
  for v in "${candidates[@]}"; do
    [[ -f $(dsc_of "$package" "$v") ]] && { echo "$v"; return 0; }
  done
  for v in "${candidates[@]}"; do
    if (cd "$apt_dir" && apt-get "${apt_options[@]}" source --download-only "$package=$v" >/dev/null 2>&1); then
      [[ $v == "$installed" ]] || say "note: $package $installed cannot be downloaded; using $v"
      echo "$v"
      return 0
    fi
  done
  die "cannot download the source of $package (tried ${candidates[*]})"
}

# source package, the installed Linux package whose version it must match
sources=(
  "bzip2 libbz2-dev"
  "xz-utils liblzma-dev"
  "libzstd libzstd-dev"
  "fmtlib libfmt-dev"
  "curl libcurl4-openssl-dev"
  "libarchive libarchive-dev"
  "libsodium libsodium-dev"
  "libsdl2 libsdl2-dev"
  "imgui libimgui-dev"
)
declare -A version
for line in "${sources[@]}"; do
  read -r package binary <<<"$line"
  version[$package]=$(resolve_source "$package" "$binary")
done
# Used as installed: MinGW zlib, GoogleTest's sources and the header-only libraries.
installed_packages=(libz-mingw-w64-dev googletest nlohmann-json3-dev libtomlplusplus-dev)
for binary in "${installed_packages[@]}"; do
  version[$binary]=$(dpkg-query -W -f='${Version}' "$binary" 2>/dev/null) ||
    die "$binary is not installed; run scripts/setup.sh first."
done

manifest=$(
  for name in $(printf '%s\n' "${!version[@]}" | sort); do echo "$name=${version[$name]}"; done
  echo "compiler=$("$CXX" --version | head -n 1)"
)
key=$( { cat "$0" "$toolchain"; echo "$manifest"; } | sha256sum | cut -c1-16)
prefix=$cache/prefix-$key
if [[ -f $prefix/complete ]]; then
  touch "$prefix/complete"  # in use: kept by the clean-up at the end
  echo "$prefix"
  exit 0
fi

# ---------------------------------------------------------------------------------------------
# Build, in folders whose names never change (so the compiler cache serves a rebuild under a new
# key), then move the result to its keyed name in one step: a prefix is there whole or not at all.
# CMake's package files locate themselves; the few files that name their folder are dropped.
started=$SECONDS
say "Building the Windows libraries for $prefix"
work=$cache/work
building=$cache/building
rm -rf "$work" "$building"  # left by an interrupted build; the lock keeps out a running one
prefix_final=$prefix
prefix=$building
mkdir -p "$prefix/include" "$prefix/lib" "$work/logs"
export WINEPREFIX=$work/wine WINEDEBUG=-all  # libarchive's configure runs test programs
# Its own compiler cache, kept beside the prefixes: a change to this script rebuilds in moments.
export CCACHE_DIR=$cache/ccache CCACHE_BASEDIR=$cache CCACHE_NOHASHDIR=1
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

cmake_common=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DPALMSHORE_WINDOWS_PREFIX="$prefix"
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib
  -DCMAKE_PREFIX_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF
  -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include" "${launcher[@]}")

# unpack PACKAGE: the Debian source with Debian's patches applied, in $work/PACKAGE.
unpack() {
  dpkg-source --no-check --no-copy -x "$(dsc_of "$1" "${version[$1]}")" "$work/$1" >/dev/null 2>&1 ||
    die "cannot unpack the source of $1 ${version[$1]}"
}

# step NAME FUNCTION: runs one library's build with its output in a log, and times it.
step() {
  local name=$1 begun=$SECONDS log=$work/logs/$1.log
  if ! (set -x; "$2") >"$log" 2>&1; then
    say "Building $name for Windows failed. The end of $log:"
    tail -n 30 "$log" >&2
    exit 1
  fi
  say "  $name: $((SECONDS - begun)) s"
}

cmake_build() {  # source folder, build folder, then configure options
  local source=$1 build=$2
  shift 2
  nice cmake -S "$source" -B "$build" "${cmake_common[@]}" "$@"
}

build_zlib() {
  cp /usr/$triple/lib/libz.a "$prefix/lib/"
  cp /usr/$triple/include/zlib.h /usr/$triple/include/zconf.h "$prefix/include/"
}

build_bzip2() {
  unpack bzip2
  cd "$work/bzip2"
  for f in blocksort huffman crctable randtable compress decompress bzlib; do
    nice "$CC" -O2 -Wall -D_FILE_OFFSET_BITS=64 -c $f.c -o $f.o
  done
  "$AR" rcs "$prefix/lib/libbz2.a" ./*.o
  cp bzlib.h "$prefix/include/"
}

build_xz() {
  unpack xz-utils
  cmake_build "$work/xz-utils" "$work/xz-build"
  nice cmake --build "$work/xz-build" -j "$jobs" --target liblzma
  cmake --install "$work/xz-build" --component liblzma_Development
}

build_zstd() {
  unpack libzstd
  cmake_build "$work/libzstd/build/cmake" "$work/zstd-build" -DZSTD_BUILD_SHARED=OFF -DZSTD_BUILD_STATIC=ON \
    -DZSTD_BUILD_PROGRAMS=OFF -DZSTD_BUILD_TESTS=OFF -DZSTD_BUILD_CONTRIB=OFF -DZSTD_LEGACY_SUPPORT=OFF \
    -DZSTD_MULTITHREAD_SUPPORT=OFF
  nice cmake --build "$work/zstd-build" -j "$jobs"
  cmake --install "$work/zstd-build"
}

build_fmt() {
  unpack fmtlib
  cmake_build "$work/fmtlib" "$work/fmt-build" -DFMT_DOC=OFF -DFMT_TEST=OFF -DFMT_INSTALL=ON
  nice cmake --build "$work/fmt-build" -j "$jobs"
  cmake --install "$work/fmt-build"
}

build_curl() {
  unpack curl
  cmake_build "$work/curl" "$work/curl-build" -DBUILD_CURL_EXE=OFF -DHTTP_ONLY=ON \
    -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_WINDOWS_SSPI=ON -DENABLE_UNICODE=ON \
    -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF -DCURL_USE_GSSAPI=OFF -DUSE_NGHTTP2=OFF \
    -DUSE_LIBIDN2=OFF -DUSE_WIN32_IDN=ON -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DCURL_ZLIB=ON \
    -DCURL_DISABLE_LDAP=ON -DCURL_DISABLE_LDAPS=ON -DENABLE_MANUAL=OFF \
    -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none
  nice cmake --build "$work/curl-build" -j "$jobs"
  cmake --install "$work/curl-build"
}

build_libarchive() {
  unpack libarchive
  # Its CNG check asks for <Bcrypt.h>; MinGW's header is bcrypt.h, and this file system cares.
  mkdir -p "$work/compat"
  echo '#include <bcrypt.h>' >"$work/compat/Bcrypt.h"
  cmake_build "$work/libarchive" "$work/libarchive-build" \
    -DCMAKE_C_FLAGS="-I$work/compat -DLZMA_API_STATIC" \
    -DENABLE_CNG=ON -DENABLE_OPENSSL=OFF -DENABLE_MBEDTLS=OFF -DENABLE_NETTLE=OFF -DENABLE_LIBB2=OFF \
    -DENABLE_LZ4=OFF -DENABLE_LZO=OFF -DENABLE_LIBXML2=OFF -DENABLE_EXPAT=OFF -DENABLE_PCREPOSIX=OFF \
    -DENABLE_ICONV=OFF -DENABLE_ZLIB=ON -DENABLE_BZip2=ON -DENABLE_LZMA=ON -DENABLE_ZSTD=ON \
    -DENABLE_TAR=OFF -DENABLE_CPIO=OFF -DENABLE_CAT=OFF -DENABLE_TEST=OFF -DENABLE_ACL=OFF \
    -DENABLE_XATTR=OFF -DENABLE_WERROR=OFF -DPOSIX_REGEX_LIB=NONE \
    -DBZIP2_LIBRARIES="$prefix/lib/libbz2.a" -DBZIP2_INCLUDE_DIR="$prefix/include"
  nice cmake --build "$work/libarchive-build" -j "$jobs" --target archive_static
  cp "$work/libarchive-build/libarchive/libarchive.a" "$prefix/lib/libarchive.a" 2>/dev/null ||
    cp "$work/libarchive-build/libarchive/libarchive_static.a" "$prefix/lib/libarchive.a"
  cp "$work/libarchive/libarchive/archive.h" "$work/libarchive/libarchive/archive_entry.h" "$prefix/include/"
}

# Its own autotools build: the Debian source carries no configure script (Debian's build makes it),
# so autoreconf makes it first. Cross-compiled, no stack protector (MinGW would need libssp for
# it), and no libtool file, which names the build folder.
build_libsodium() {
  unpack libsodium
  cd "$work/libsodium"
  autoreconf -fi
  nice ./configure --host=$triple --prefix="$prefix" --libdir="$prefix/lib" --disable-shared --enable-static \
    --disable-ssp --disable-dependency-tracking
  nice make -j "$jobs"
  make install
  rm -f "$prefix/lib/libsodium.la"
}

# Only what the window uses: video through OpenGL (WGL), events, the clipboard and message boxes,
# with the threads, timers and library loading they rest on. No audio, game controllers, sensors,
# Direct3D or Vulkan.
build_sdl2() {
  unpack libsdl2
  cmake_build "$work/libsdl2" "$work/sdl2-build" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
    -DSDL2_DISABLE_SDL2MAIN=ON -DSDL2_DISABLE_UNINSTALL=ON \
    -DSDL_AUDIO=OFF -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF -DSDL_SENSOR=OFF -DSDL_POWER=OFF \
    -DSDL_RENDER=OFF -DSDL_FILESYSTEM=OFF -DSDL_LOCALE=OFF -DSDL_MISC=OFF \
    -DSDL_DIRECTX=OFF -DSDL_RENDER_D3D=OFF -DSDL_XINPUT=OFF -DSDL_WASAPI=OFF -DSDL_VULKAN=OFF -DSDL_OPENGLES=OFF
  nice cmake --build "$work/sdl2-build" -j "$jobs"
  cmake --install "$work/sdl2-build"
}

# Dear ImGui has no build of its own. Its core (with the stb parts it carries) goes into one
# archive, with the headers laid out as Debian's libimgui-dev lays them; the SDL2 and OpenGL 3
# back ends go in as sources, as Debian ships them, and the launcher compiles them itself.
build_imgui() {
  unpack imgui
  cd "$work/imgui"
  local objects=() f
  for f in imgui.cpp imgui_draw.cpp imgui_tables.cpp imgui_widgets.cpp; do
    nice "$CXX" -O2 -std=c++17 -I. -c "$f" -o "${f%.cpp}.o"
    objects+=("${f%.cpp}.o")
  done
  "$AR" rcs "$prefix/lib/libimgui.a" "${objects[@]}"
  mkdir -p "$prefix/include/imgui/backends" "$prefix/share/imgui/backends"
  cp imgui.h imconfig.h imgui_internal.h imstb_rectpack.h imstb_textedit.h imstb_truetype.h "$prefix/include/imgui/"
  cp backends/imgui_impl_sdl.h backends/imgui_impl_opengl3.h backends/imgui_impl_opengl3_loader.h \
     "$prefix/include/imgui/backends/"
  cp backends/imgui_impl_sdl.cpp backends/imgui_impl_opengl3.cpp "$prefix/share/imgui/backends/"
}

build_googletest() {
  cmake_build /usr/src/googletest "$work/googletest-build" -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON
  nice cmake --build "$work/googletest-build" -j "$jobs"
  cmake --install "$work/googletest-build"
}

build_headers() {
  cp -r /usr/include/nlohmann "/usr/include/toml++" "$prefix/include/"
  mkdir -p "$prefix/share/cmake"
  cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
}

step zlib build_zlib
step bzip2 build_bzip2
step xz build_xz
step zstd build_zstd
step fmt build_fmt
step curl build_curl
step libarchive build_libarchive
step libsodium build_libsodium
step SDL2 build_sdl2
step imgui build_imgui
step googletest build_googletest
step headers build_headers

rm -rf "$prefix/lib/pkgconfig" "$prefix/share/pkgconfig" "$prefix/bin"
if grep -rlF "$prefix" "$prefix" >&2; then
  die "the files above name the build folder and would break when it moves"
fi
echo "$manifest" >"$prefix/versions.txt"
touch "$prefix/complete"
rm -rf "$prefix_final"
mv "$prefix" "$prefix_final"
prefix=$prefix_final
rm -rf "$work"
# Builds that no clone has used for a month go; a build in use is touched at every run.
for stamp in "$cache"/prefix-*/complete; do
  [[ -n $(find "$stamp" -mtime +30 2>/dev/null) ]] && rm -rf "$(dirname "$stamp")"
done
say "Windows libraries built in $((SECONDS - started)) s"
echo "$prefix"
