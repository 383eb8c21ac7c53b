#!/usr/bin/env bash
# Builds tests/windows/windows_side_check.cpp with the MinGW-w64 cross compiler, with the Windows
# side of the platform layer and the util code it serves, and runs it under Wine. Exits 77 (a
# skipped test) when the cross compiler or Wine is missing.
#   run_under_wine.sh SOURCE_DIR WORK_DIR
set -euo pipefail
source_dir=$1
work=$2
compiler=x86_64-w64-mingw32-g++-posix
if ! command -v "$compiler" >/dev/null || ! command -v wine >/dev/null; then
  echo "skipped: needs $compiler and wine" >&2
  exit 77
fi
mkdir -p "$work/include"
# fmt is used header-only; only its own folder is exposed, never the host's other headers.
ln -sfn /usr/include/fmt "$work/include/fmt"
sed 's/@[A-Z0-9_]*@//g' "$source_dir/src/build_config.h.in" > "$work/include/build_config.h"
"$compiler" -std=c++2b -O1 -Wall -Wextra -DUNICODE -D_UNICODE -DFMT_HEADER_ONLY -I"$source_dir/src" \
  -I"$work/include" -static -o "$work/windows_side_check.exe" \
  "$source_dir/tests/windows/windows_side_check.cpp" \
  "$source_dir/src/platform/windows/win_text.cpp" "$source_dir/src/platform/windows/native_path_win.cpp" \
  "$source_dir/src/platform/windows/long_path.cpp" "$source_dir/src/platform/windows/flush_tree_win.cpp" \
  "$source_dir/src/platform/windows/files_win.cpp" "$source_dir/src/platform/windows/folders_win.cpp" \
  "$source_dir/src/platform/windows/input_file_win.cpp" "$source_dir/src/platform/utf8.cpp" \
  "$source_dir/src/util/path_text.cpp" "$source_dir/src/util/file_ops.cpp" "$source_dir/src/util/sync_tree.cpp"
export WINEPREFIX="$work/prefix" WINEDEBUG=-all
wine "$work/windows_side_check.exe" 2>/dev/null | tr -d '\r'
