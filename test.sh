#!/bin/sh
# Installs what is missing, builds both presets and runs every test, native and under Wine;
# then builds both packages and checks them (installs and removes the Debian package).
set -e
here=$(cd "$(dirname "$0")" && pwd)
cd "$here"

packages="cmake ninja-build g++ googletest libgtest-dev python3 util-linux tmux \
  g++-mingw-w64-x86-64-posix wine wine64 \
  dpkg-dev file gzip lintian groff-base mandoc unzip"
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends $missing
fi

cmake --preset native
cmake --build --preset native
ctest --preset native

cmake --preset windows
cmake --build --preset windows
ctest --preset windows

# The packages: both built by ./package.sh, then installed, used, removed and run under Wine.
./package.sh
.ci/check-packages.sh build/packages
