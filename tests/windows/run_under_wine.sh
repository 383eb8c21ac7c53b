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
ln -sfn /usr/include/nlohmann "$work/include/nlohmann"
sed 's/@[A-Z0-9_]*@//g' "$source_dir/src/build_config.h.in" > "$work/include/build_config.h"
# The file operations speak through the text tables: embed them as the build does.
tables=()
declarations=""
calls=""
for table in "$source_dir"/src/texts/lang/*.json; do
  id=$(basename "$table" .json | tr -c 'A-Za-z0-9' '_')
  cmake -DINPUT="$table" -DOUTPUT="$work/text_table_$id.cpp" -DFUNCTION="text_table_$id" \
    -P "$source_dir/cmake/EmbedText.cmake"
  tables+=("$work/text_table_$id.cpp")
  declarations+="std::string_view text_table_$id(); "
  calls+="text_table_$id(), "
done
cat > "$work/embedded_text_tables.cpp" <<TABLES
#include "texts/text_table.h"
#include <array>
namespace palmshore {
$declarations
std::span<const std::string_view> embedded_text_tables() {
    static const std::array tables{$calls};
    return tables;
}
}  // namespace palmshore
TABLES
"$compiler" -std=c++2b -O1 -Wall -Wextra -DUNICODE -D_UNICODE -DFMT_HEADER_ONLY -I"$source_dir/src" \
  -I"$work/include" -static -o "$work/windows_side_check.exe" \
  "$source_dir/tests/windows/windows_side_check.cpp" \
  "$source_dir/src/platform/windows/win_text.cpp" "$source_dir/src/platform/windows/native_path_win.cpp" \
  "$source_dir/src/platform/windows/long_path.cpp" "$source_dir/src/platform/windows/flush_tree_win.cpp" \
  "$source_dir/src/platform/windows/files_win.cpp" "$source_dir/src/platform/windows/folders_win.cpp" \
  "$source_dir/src/platform/windows/input_file_win.cpp" "$source_dir/src/platform/utf8.cpp" \
  "$source_dir/src/util/path_text.cpp" "$source_dir/src/util/file_ops.cpp" "$source_dir/src/util/sync_tree.cpp" \
  "$source_dir"/src/texts/{failure_text,language,message,text_table}.cpp "$work/embedded_text_tables.cpp" \
  "${tables[@]}"
export WINEPREFIX="$work/prefix" WINEDEBUG=-all
wine "$work/windows_side_check.exe" 2>/dev/null | tr -d '\r'
