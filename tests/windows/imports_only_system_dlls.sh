#!/bin/sh
# Fails when a Windows program imports a DLL that Windows does not ship: a user gets the .exe
# alone, so a MinGW runtime DLL (libstdc++, libgcc, winpthread) or a library's DLL would stop it
# from starting.
#   imports_only_system_dlls.sh OBJDUMP PROGRAM.exe...
objdump=$1
shift
status=0
for program in "$@"; do
  imports=$("$objdump" -p "$program" | sed -n 's/^[[:space:]]*DLL Name: //p')
  [ -n "$imports" ] || { echo "$program: no imports listed" >&2; status=1; }
  for dll in $imports; do
    case $(echo "$dll" | tr 'A-Z' 'a-z') in
      kernel32.dll|user32.dll|gdi32.dll|shell32.dll|advapi32.dll|ole32.dll|oleaut32.dll|imm32.dll|\
      version.dll|setupapi.dll|winmm.dll|ws2_32.dll|crypt32.dll|bcrypt.dll|ntdll.dll|normaliz.dll|\
      secur32.dll|iphlpapi.dll|opengl32.dll|dinput8.dll|shlwapi.dll|comdlg32.dll|msvcrt.dll|\
      api-ms-win-*.dll) ;;
      *) echo "$program imports $dll, which Windows does not ship" >&2; status=1 ;;
    esac
  done
done
exit $status
