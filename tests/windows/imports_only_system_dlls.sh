#!/bin/sh
# Fails when a Windows program's ordinary import table names a DLL that Windows does not always
# load from its own folder. A user gets the .exe alone, so a MinGW runtime DLL (libstdc++, libgcc,
# winpthread) or a library's DLL would stop it from starting; and Windows loads the ordinary
# imports before main runs, looking in the program's own folder first for every DLL that is not
# one of its KnownDLLs, so a version.dll planted beside the launcher in a Downloads folder would
# run. Such system DLLs must be delay-loaded (cmake/WindowsDelayLoad.cmake), after main has
# limited the search to the system folder with SetDefaultDllDirectories, which the program must
# therefore import.
#   imports_only_system_dlls.sh OBJDUMP PROGRAM.exe...
objdump=$1
shift
status=0
for program in "$@"; do
  # Only the ordinary import table: GNU ld does not list delay imports in the header's
  # directory, and a delay import is loaded by the first call, not at start.
  listing=$("$objdump" -p "$program") || { echo "$program: cannot read its headers" >&2; status=1; continue; }
  imports=$(echo "$listing" | sed -n '/^The Import Tables/,/^The [A-Z]/s/^[[:space:]]*DLL Name: //p')
  [ -n "$imports" ] || { echo "$program: no imports listed" >&2; status=1; }
  for dll in $imports; do
    case $(echo "$dll" | tr 'A-Z' 'a-z') in
      # The KnownDLLs of Windows 10 and 11 (HKLM\SYSTEM\CurrentControlSet\Control\Session
      # Manager\KnownDLLs), and ntdll, which the loader itself is; API sets are never searched.
      advapi32.dll|clbcatq.dll|combase.dll|comdlg32.dll|coml2.dll|difxapi.dll|gdi32.dll|gdiplus.dll|\
      imagehlp.dll|imm32.dll|kernel32.dll|msctf.dll|msvcrt.dll|normaliz.dll|nsi.dll|ole32.dll|\
      oleaut32.dll|psapi.dll|rpcrt4.dll|sechost.dll|setupapi.dll|shcore.dll|shell32.dll|shlwapi.dll|\
      user32.dll|wldap32.dll|ws2_32.dll|ntdll.dll|api-ms-win-*.dll) ;;
      *) echo "$program imports $dll at start, which is not a KnownDLL: Windows would look for it" \
              "beside the program first (delay-load it)" >&2; status=1 ;;
    esac
  done
  echo "$listing" | grep -q '[[:space:]]SetDefaultDllDirectories$' ||
    { echo "$program never calls SetDefaultDllDirectories" >&2; status=1; }
done
exit $status
