#!/bin/sh
# Runs a Windows program under Wine with a prefix of its own beside the build, quietly.
# The prefix lives in the build folder that holds the program (or DUNWICK_WINEPREFIX).
set -e
prog=$1
if [ -z "${DUNWICK_WINEPREFIX:-}" ]; then
  dir=$(cd "$(dirname "$prog")" && pwd)
  while [ "$dir" != / ] && [ ! -f "$dir/CMakeCache.txt" ]; do dir=$(dirname "$dir"); done
  [ "$dir" = / ] && dir=$(cd "$(dirname "$prog")" && pwd)
  DUNWICK_WINEPREFIX=$dir/wineprefix
fi
export WINEPREFIX="$DUNWICK_WINEPREFIX"
export WINEDEBUG=-all
export LC_ALL=C.UTF-8
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1 </dev/null || true
  wineserver -w || true
fi
# A server started by a captured run keeps the caller's pipes open: start it detached first.
wineserver -p >/dev/null 2>&1 </dev/null || true
exec wine "$@"
