#!/bin/sh
# Runs a Windows program under Wine the way the build and the tests want it: Wine's own messages
# off, and the project's own Wine prefix (outside the clone) unless WINEPREFIX names another.
# CI passes a fresh one.
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEPREFIX="${WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/palmshore-wine}"
exec wine "$@"
