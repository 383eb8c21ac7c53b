#!/usr/bin/env bash
# Compiles every Windows-side source, and the portable ones it uses, with the MinGW-w64 cross
# compiler so that it never rots.
set -euo pipefail
cd "$(dirname "$0")/.."
compiler=x86_64-w64-mingw32-g++-posix
generated=$(mktemp -d)
trap 'rm -rf "$generated"' EXIT
# The Windows sources may include the generated settings header; an empty release stands in.
sed 's/@[A-Z0-9_]*@//g' src/build_config.h.in > "$generated/build_config.h"
status=0
count=0
for file in src/platform/windows/*.cpp src/platform/utf8.cpp; do
  count=$((count + 1))
  if ! "$compiler" -std=c++2b -Wall -Wextra -Isrc -I"$generated" -DUNICODE -D_UNICODE -c "$file" -o /dev/null; then
    echo "Windows compile failed: $file" >&2
    status=1
  fi
done
echo "Windows side: $count files compiled with $compiler" >&2
# The desktop shortcut is the shell's own IShellLinkW: nothing in the launcher starts PowerShell,
# whose start-up, execution policy and code page all stood between the user and the shortcut.
if grep -rnIiE 'powershell\.exe|WindowsPowerShell|"powershell"' src; then
  echo "src/ starts PowerShell (above)" >&2
  status=1
fi
exit $status
