#!/bin/sh
# The exe is a window program (subsystem 2), so double-clicking it opens no console; its twin
# PalmshoreLauncher.com is a console program (subsystem 3), which cmd and PowerShell wait for.
#   subsystems.sh OBJDUMP LAUNCHER.exe TWIN.com
objdump=$1
status=0
check() {
  found=$("$objdump" -p "$1" | sed -n 's/^Subsystem[[:space:]]*\([0-9a-fA-F]*\).*/\1/p')
  [ "$found" = "$2" ] || { echo "$1: subsystem '$found', expected $2 ($3)" >&2; status=1; }
}
check "$2" 00000002 "a window program"
check "$3" 00000003 "a console program"
exit $status
