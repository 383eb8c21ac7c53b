#!/bin/sh
# Fails when the exe carries code of a library whose notice THIRD-PARTY-NOTICES.txt lacks.
# What is carried is asked of the linker itself: the exe's own link command runs again with
# --trace into a scratch file, which names every archive and object that went in (the compiler's
# runtime and MinGW's included); the headers come from the compiler's recorded dependencies of
# the launcher's own sources.
#   third_party_notices_test.sh BUILD_DIR PREFIX NOTICES
build=$1
prefix=$2
notices=$3
status=0
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

[ -s "$notices" ] || { echo "$notices is missing or empty" >&2; exit 1; }
listed_as=$(sed -n 's/^In the launcher as: //p' "$notices" | tr ' ' '\n')
listed_packages=$(sed -n 's/^Debian package: //p' "$notices" | sed 's/ (.*//' | tr ' ' '\n')
has() { printf '%s\n' "$1" | grep -qxF "$2"; }

cd "$build" || exit 1
# The last command ninja would run for the exe is its link, followed by the debug-file split.
link=$(ninja -t commands src/PalmshoreLauncher.exe | tail -n 1 | sed -e 's/^: && //' -e 's/ && cd .*//' \
  -e "s# -o src/PalmshoreLauncher.exe # -o $scratch/traced.exe #" -e 's/ -Wl,--out-implib,[^ ]*//')
case $link in *traced.exe*) ;; *) echo "cannot find the exe's link command in $build" >&2; exit 1 ;; esac
sh -c "$link -Wl,--trace" >"$scratch/trace" 2>&1 || { cat "$scratch/trace" >&2; echo "the traced link failed" >&2; exit 1; }

# One line per input file: objects, and every archive the linker opened (an archive is counted
# whole, whether or not it gave a member). The linker's own notes ("ld: mode ...") are left out.
grep -E '^[^ :]+\.(a|o|obj)$' "$scratch/trace" | sort -u >"$scratch/inputs"
[ -s "$scratch/inputs" ] || { echo "the linker's trace named no inputs" >&2; exit 1; }
: >"$scratch/outside"
while read -r input; do
  case $input in
    "$build"/* | [!/]*) ;;  # the launcher's own objects and archives, and the delay-load import libraries
    "$prefix"/*)
      has "$listed_as" "$(basename "$input")" ||
        { echo "$input is linked into the exe, but no notice names $(basename "$input")" >&2; status=1; } ;;
    *) readlink -f "$input" >>"$scratch/outside" ;;
  esac
done <"$scratch/inputs"
# The toolchain's own runtime: found by the Debian package that installed it.
if [ -s "$scratch/outside" ]; then
  sort -u "$scratch/outside" | xargs dpkg -S 2>"$scratch/unowned" | while IFS=: read -r packages file; do
    file=${file# }
    for package in $(echo "$packages" | tr ',' ' '); do
      has "$listed_packages" "$package" ||
        echo "$file (Debian package $package) is linked into the exe, but no notice is from that package"
    done
  done >"$scratch/missing"
  if [ -s "$scratch/missing" ] || [ -s "$scratch/unowned" ]; then
    cat "$scratch/missing" "$scratch/unowned" >&2
    status=1
  fi
fi

# Header-only libraries leave no archive: every header of the prefix that the launcher's sources
# read must belong to a notice, by its first name under include/.
ninja -t deps | awk -v include="$prefix/include/" '
  /^[^ ]/ { own = ($0 ~ /^src\//) }
  own && index($1, include) == 1 { rest = substr($1, length(include) + 1); n = index(rest, "/");
                                   print (n ? substr(rest, 1, n) : rest) }' | sort -u >"$scratch/headers"
[ -s "$scratch/headers" ] || { echo "the launcher's sources read no header of $prefix" >&2; status=1; }
while read -r header; do
  has "$listed_as" "$header" ||
    { echo "the launcher's sources read $prefix/include/$header, but no notice names $header" >&2; status=1; }
done <"$scratch/headers"
exit $status
