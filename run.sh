#!/bin/sh
# Builds dunwick if needed and runs it on the given paths.
set -e
here=$(cd "$(dirname "$0")" && pwd)
if [ ! -x "$here/build/native/dunwick" ]; then
  (cd "$here" && cmake --preset native >/dev/null && cmake --build --preset native >/dev/null)
fi
exec "$here/build/native/dunwick" "$@"
