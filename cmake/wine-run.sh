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
# A server, and the services it starts with the first program, keep the pipes of whoever started
# them open, which stalls a caller that captures the output: start both detached first. The
# server stays (-p) and keeps the services; `wineserver -p` fails when one runs already.
mkdir -p "$WINEPREFIX"
if wineserver -p >/dev/null 2>&1 </dev/null || [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot -i >/dev/null 2>&1 </dev/null || true
fi
exec wine "$@"
