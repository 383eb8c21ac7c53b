#!/usr/bin/env bash
# Writes THIRD-PARTY-NOTICES.txt for the Windows launcher: the licence of every library linked
# into the exe, which their licences ask to travel with it.
#
#   third-party-notices.sh PREFIX OUTPUT
#
# PREFIX is the folder scripts/build-windows-deps.sh printed. The libraries built there take their
# licence from the Debian source package that build unpacked (its upstream archive, kept in the
# cache's apt-src folder); those used as Debian installs them (MinGW zlib, the header-only ones,
# the compiler's runtime) take Debian's copyright file of that package.
#
# Each notice starts with two lines that tests/windows/third_party_notices_test.sh reads:
#   In the launcher as: the archives and include names that come from it
#   Debian package: the source or binary package it was taken from
set -euo pipefail

prefix=${1:?usage: third-party-notices.sh PREFIX OUTPUT}
output=${2:?usage: third-party-notices.sh PREFIX OUTPUT}
apt_dir=${PALMSHORE_WINDOWS_DEPS_APT:-$(dirname "$prefix")/apt-src}
die() { echo "error: $*" >&2; exit 1; }
[[ -f $prefix/versions.txt ]] || die "$prefix holds no versions.txt; run scripts/build-windows-deps.sh first"

version_of() { sed -n "s/^$1=//p" "$prefix/versions.txt"; }

# name | Debian package ("source:" for one the deps build unpacks) | in the launcher as | licence
notices=(
  "zlib|libz-mingw-w64-dev|libz.a zlib.h zconf.h|copyright"
  "bzip2|source:bzip2|libbz2.a bzlib.h|LICENSE"
  "XZ Utils (liblzma)|source:xz-utils|liblzma.a lzma.h lzma/|COPYING"
  "Zstandard|source:libzstd|libzstd.a zstd.h zstd_errors.h zdict.h|LICENSE"
  "curl|source:curl|libcurl.a curl/|COPYING"
  "libarchive|source:libarchive|libarchive.a archive.h archive_entry.h|COPYING"
  "libsodium|source:libsodium|libsodium.a sodium.h sodium/|LICENSE"
  "SDL2|source:libsdl2|libSDL2.a SDL2/|LICENSE.txt"
  "Dear ImGui|source:imgui|libimgui.a imgui/|LICENSE.txt"
  "fmt|source:fmtlib|libfmt.a fmt/|LICENSE.rst"
  "JSON for Modern C++ (nlohmann-json)|nlohmann-json3-dev|nlohmann/|copyright"
  "toml++|libtomlplusplus-dev|toml++/|copyright"
  "MinGW-w64 runtime, winpthreads and Windows import libraries|mingw-w64-x86-64-dev|crt2.o libmingw32.a libmingwex.a libmoldname.a libmsvcrt.a libwinpthread.a|copyright"
  "GCC runtime libraries (libstdc++, libgcc)|gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix|libstdc++.a libgcc.a libgcc_eh.a|copyright"
)

# The upstream file LICENCE of Debian source package PACKAGE at the top of its upstream archive.
source_licence() {
  local package=$1 licence=$2 version archive member
  version=$(version_of "$package")
  [[ -n $version ]] || die "$prefix/versions.txt names no version of $package"
  version=${version#*:}
  archive=$(ls "$apt_dir/${package}_${version%-*}".orig.tar.* 2>/dev/null | grep -v '\.asc$' | head -n 1)
  [[ -n $archive ]] || die "the upstream archive of $package $version is not in $apt_dir"
  member=$(tar -tf "$archive" | awk -F/ -v name="$licence" 'NF == 2 && $2 == name' | head -n 1)
  [[ -n $member ]] || die "$archive holds no $licence at its top"
  tar -xOf "$archive" "$member"
}

# Debian's copyright file of the first installed package in PACKAGES.
package_copyright() {
  local package
  for package in "$@"; do
    [[ -s /usr/share/doc/$package/copyright ]] && { cat "/usr/share/doc/$package/copyright"; return 0; }
  done
  die "none of $* is installed with a copyright file"
}

rule=$(printf '=%.0s' {1..78})
{
  echo "Third-party notices for PalmshoreLauncher.exe"
  echo
  echo "The launcher links the libraries below into its program. Each one's licence follows, as"
  echo "its authors published it."
  for line in "${notices[@]}"; do
    IFS='|' read -r name package files licence <<<"$line"
    echo
    echo "$rule"
    if [[ $package == source:* ]]; then
      package=${package#source:}
      echo "$name $(version_of "$package" | sed 's/-[^-]*$//')"
      echo "In the launcher as: $files"
      echo "Debian package: $package $(version_of "$package") (source, upstream $licence)"
      echo "$rule"
      echo
      source_licence "$package" "$licence"
    else
      read -r -a packages <<<"$package"
      echo "$name"
      echo "In the launcher as: $files"
      echo "Debian package: $package (copyright file)"
      echo "$rule"
      echo
      package_copyright "${packages[@]}"
    fi
  done
} >"$output.tmp"
mv "$output.tmp" "$output"
