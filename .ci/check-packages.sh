#!/bin/sh
# Checks the packages that ./package.sh made (run as root: it installs and removes the
# Debian package):
#   - the .deb holds the program, the manual page and the documents, with computed
#     dependencies, and lintian reports no error on it;
#   - dpkg -i installs it, the installed /usr/bin/dunwick deletes a small tree (links inside
#     it are not followed), and dpkg -r removes every file it installed;
#   - the zip holds dunwick.exe, README.md and LICENSE, and that dunwick.exe runs under Wine.
# Usage: .ci/check-packages.sh [PACKAGE FOLDER]   (build/packages)
# DUNWICK_WINEPREFIX: the Wine prefix to run dunwick.exe in (build/windows/wineprefix).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build/packages}
work=$(mktemp -d)
installed=0
cleanup() {
  # A failed check does not leave the package installed.
  [ "$installed" -eq 0 ] || dpkg -r dunwick >/dev/null 2>&1 || true
  # A Wine prefix of this check's own: stop its server before the prefix goes.
  if [ -f "$work/wineprefix/system.reg" ]; then
    WINEPREFIX=$work/wineprefix wineserver -k >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "check-packages: FAIL: $*" >&2
  exit 1
}
pass() {
  echo "check-packages: ok: $*"
}

# one FILE-PATTERN: the one file in the package folder that matches.
one() {
  set -- "$out"/$1
  [ $# -eq 1 ] && [ -f "$1" ] || fail "expected exactly one of $* in $out"
  echo "$1"
}

deb=$(one 'dunwick_*.deb')
zip=$(one 'dunwick-*.zip')

# --- The Debian package's contents and fields ------------------------------------------
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/deb-list"
for f in /usr/bin/dunwick /usr/share/man/man1/dunwick.1.gz /usr/share/doc/dunwick/copyright \
  /usr/share/doc/dunwick/README.md /usr/share/doc/dunwick/changelog.gz; do
  grep -qx "$f" "$work/deb-list" || fail "$deb does not hold $f"
done
pass "the .deb holds the program, the manual page, copyright, README and changelog"

dpkg-deb -x "$deb" "$work/deb-tree"
[ -x "$work/deb-tree/usr/bin/dunwick" ] || fail "usr/bin/dunwick is not executable"
cmp -s "$work/deb-tree/usr/share/doc/dunwick/copyright" "$root/LICENSE" ||
  fail "the copyright file is not the LICENSE"
zcat "$work/deb-tree/usr/share/man/man1/dunwick.1.gz" >"$work/dunwick.1"
cmp -s "$work/dunwick.1" "$root/dunwick.1" || fail "the packaged manual page is not dunwick.1"
lint=$(groff -man -ww -z "$work/dunwick.1" 2>&1) || fail "groff: $lint"
[ -z "$lint" ] || fail "groff warns about the manual page: $lint"
lint=$(mandoc -T lint "$work/dunwick.1" 2>&1) || fail "mandoc: $lint"
[ -z "$lint" ] || fail "mandoc warns about the manual page: $lint"
pass "the manual page is dunwick.1, gzipped, and lints clean (groff -ww, mandoc)"

version=$(sed -n 's/^project(dunwick VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the .deb's version is not $version"
depends=$(dpkg-deb -f "$deb" Depends)
echo "$depends" | grep -q 'libc6 (>=' || fail "the dependencies were not computed: '$depends'"
for field in Maintainer Description Section Homepage; do
  [ -n "$(dpkg-deb -f "$deb" $field)" ] || fail "the .deb has no $field field"
done
pass "version $version, Depends: $depends"

lintian --fail-on error "$deb" >"$work/lintian" 2>&1 || {
  cat "$work/lintian" >&2
  fail "lintian reports errors"
}
! grep -q '^E: ' "$work/lintian" || fail "lintian reports errors: $(grep '^E: ' "$work/lintian")"
pass "lintian reports no error"

# --- Install, use, remove -----------------------------------------------------------------
if dpkg-query -W -f='${Status}' dunwick 2>/dev/null | grep -q 'ok installed'; then
  dpkg -r dunwick >/dev/null # left behind by an earlier, interrupted check
fi
[ ! -e /usr/bin/dunwick ] || fail "/usr/bin/dunwick exists without the dunwick package"

installed=1
dpkg -i "$deb" >"$work/dpkg-i" 2>&1 || {
  cat "$work/dpkg-i" >&2
  fail "dpkg -i $deb"
}
dpkg-query -W -f='${Status}' dunwick | grep -q 'install ok installed' || fail "not installed"
[ -x /usr/bin/dunwick ] || fail "dpkg -i did not install /usr/bin/dunwick"
if ! grep -rqs 'path-exclude.*/usr/share/man' /etc/dpkg/dpkg.cfg.d; then
  [ -f /usr/share/man/man1/dunwick.1.gz ] || fail "dpkg -i did not install the manual page"
fi
pass "dpkg -i installed the package"

# A small tree: nested directories, files (one read-only), and links that lead out of it.
t=$work/tree
mkdir -p "$t/victim/a/b/c" "$t/victim/d" "$t/outside/kept"
for f in victim/top victim/a/f1 victim/a/b/f2 victim/a/b/c/f3 victim/d/f4 outside/kept/f; do
  echo data >"$t/$f"
done
chmod a-w "$t/victim/a/b/f2"
ln -s ../../outside "$t/victim/a/out-dir"
ln -s ../outside/kept/f "$t/victim/d/out-file"
(cd "$t" && /usr/bin/dunwick victim) >"$work/stdout" 2>"$work/stderr" </dev/null ||
  fail "the installed dunwick failed: $(cat "$work/stderr")"
[ ! -e "$t/victim" ] && [ ! -L "$t/victim" ] || fail "the installed dunwick left $(find "$t/victim")"
[ -f "$t/outside/kept/f" ] || fail "the installed dunwick followed a link out of the tree"
[ ! -s "$work/stdout" ] || fail "dunwick wrote on standard output"
[ ! -s "$work/stderr" ] || fail "dunwick wrote on a redirected standard error: $(cat "$work/stderr")"
status=0
/usr/bin/dunwick 2>"$work/stderr" </dev/null || status=$?
[ "$status" -eq 1 ] && grep -q 'Missing input path' "$work/stderr" ||
  fail "the installed dunwick without an argument: status $status, $(cat "$work/stderr")"
pass "the installed /usr/bin/dunwick deleted a tree and kept what its links lead to"

dpkg -r dunwick >"$work/dpkg-r" 2>&1 || {
  cat "$work/dpkg-r" >&2
  fail "dpkg -r dunwick"
}
! dpkg-query -W -f='${Status}' dunwick 2>/dev/null | grep -q 'ok installed' ||
  fail "still installed after dpkg -r"
while read -r f; do
  case $f in
  /usr/ | /usr/bin/ | /usr/share/ | /usr/share/doc/ | /usr/share/man/ | /usr/share/man/man1/) ;;
  *) [ ! -e "$f" ] && [ ! -L "$f" ] || fail "dpkg -r left $f" ;;
  esac
done <"$work/deb-list"
installed=0
pass "dpkg -r removed every file and folder of the package"

# --- The Windows zip -----------------------------------------------------------------------
unzip -Z1 "$zip" | sed 's|^[^/]*/||' | grep -v '^$' | sort >"$work/zip-list"
printf '%s\n' LICENSE README.md dunwick.exe | cmp -s - "$work/zip-list" ||
  fail "the zip holds $(tr '\n' ' ' <"$work/zip-list"), not dunwick.exe, README.md, LICENSE"
unzip -q "$zip" -d "$work/zip"
exe=$(find "$work/zip" -name dunwick.exe)
cmp -s "$(dirname "$exe")/LICENSE" "$root/LICENSE" || fail "the zip's LICENSE differs"
if [ -z "${DUNWICK_WINEPREFIX:-}" ] && [ -f "$root/build/windows/wineprefix/system.reg" ]; then
  DUNWICK_WINEPREFIX=$root/build/windows/wineprefix
fi
export DUNWICK_WINEPREFIX=${DUNWICK_WINEPREFIX:-$work/wineprefix}
status=0
"$root/cmake/wine-run.sh" "$exe" >"$work/stdout" 2>"$work/stderr" </dev/null || status=$?
[ "$status" -eq 1 ] && grep -q 'Missing input path' "$work/stderr" ||
  fail "dunwick.exe under Wine without an argument: status $status, $(cat "$work/stderr")"
mkdir -p "$t/winvictim/a/b"
echo data >"$t/winvictim/a/b/f"
echo data >"$t/winvictim/g"
status=0
(cd "$t" && "$root/cmake/wine-run.sh" "$exe" winvictim) >"$work/stdout" 2>"$work/stderr" \
  </dev/null || status=$?
[ "$status" -eq 0 ] && [ ! -e "$t/winvictim" ] ||
  fail "dunwick.exe under Wine did not delete a tree: status $status, $(cat "$work/stderr")"
pass "the zip's dunwick.exe runs under Wine (no argument: status 1; a tree: deleted)"
