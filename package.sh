#!/bin/sh
# Builds both packages: the Debian package from the native build and the zip from the
# Windows build, in build/packages/. Configures and builds the two presets when needed.
#   DUNWICK_NATIVE_BUILD, DUNWICK_WINDOWS_BUILD  build folders (build/native, build/windows)
#   DUNWICK_PACKAGES                             output folder (build/packages)
#   DUNWICK_JOBS                                 parallel build jobs (all processors)
set -e
here=$(cd "$(dirname "$0")" && pwd)
cd "$here"
native_dir=${DUNWICK_NATIVE_BUILD:-build/native}
windows_dir=${DUNWICK_WINDOWS_BUILD:-build/windows}
out=${DUNWICK_PACKAGES:-build/packages}
jobs=${DUNWICK_JOBS:-$(nproc)}

# configure DIR PRESET [CMAKE OPTION...]: the preset for its own folder, the same options
# for another folder; nothing when the folder is configured already.
configure() {
  dir=$1 preset=$2
  shift 2
  [ -f "$dir/CMakeCache.txt" ] && return 0
  if [ "$dir" = "build/$preset" ]; then
    cmake --preset "$preset"
  else
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
  fi
}

configure "$native_dir" native
configure "$windows_dir" windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake

mkdir -p "$out"
rm -f "$out"/dunwick_*.deb "$out"/dunwick-*.zip
for dir in "$native_dir" "$windows_dir"; do
  cmake --build "$dir" --target dunwick_dist -j "$jobs"
  cpack --config "$dir/CPackConfig.cmake" -B "$out"
done
rm -rf "$out/_CPack_Packages"
ls -l "$out"/dunwick_*.deb "$out"/dunwick-*.zip
