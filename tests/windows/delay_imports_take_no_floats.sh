#!/bin/sh
# Fails when a Windows program delay-loads a DLL whose functions take floating-point arguments.
# The call thunk that binutils' dlltool makes for a delay import keeps rcx, rdx, r8 and r9 across
# the first call's loading of the DLL, but not xmm0-xmm3, where the x86-64 convention passes the
# first float or double arguments; that first call could receive garbage. So only DLLs whose
# exports take none may be delay-loaded. Of the system DLLs the launcher loads lazily, only
# opengl32 has such functions (glClearColor and the rest), and nothing imports it: SDL and the
# window's GL loader find OpenGL by name at run time.
#   delay_imports_take_no_floats.sh NM PROGRAM.exe...
nm=$1
shift
# Vetted: none of their exported functions has a float or double parameter.
vetted="version winmm bcrypt crypt32 secur32 iphlpapi dinput8 dwmapi uxtheme hid cfgmgr32 shcore"
status=0
for program in "$@"; do
  # Each delay-loaded DLL has one descriptor, named after the path of its delay-import library
  # (.../lib<dll>.a).
  # The symbols are the exe's own, or in PROGRAM.debug when the exe's were stripped with its
  # debug information.
  descriptors() { "$nm" "$1" 2>/dev/null | sed -n 's/.* __DELAY_IMPORT_DESCRIPTOR_.*lib\([A-Za-z0-9]*\)_a$/\1/p' | sort -u; }
  dlls=$(descriptors "$program")
  [ -n "$dlls" ] || [ ! -f "$program.debug" ] || dlls=$(descriptors "$program.debug")
  [ -n "$dlls" ] || { echo "$program: no delay imports listed (are its symbols stripped?)" >&2; status=1; continue; }
  for dll in $dlls; do
    case " $vetted " in
      *" $dll "*) ;;
      *) echo "$program delay-loads $dll.dll, which is not known to take no float arguments: its first" \
              "call could receive garbage in xmm0-xmm3 (see this script)" >&2; status=1 ;;
    esac
  done
done
exit $status
