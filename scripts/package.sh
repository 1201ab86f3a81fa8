#!/usr/bin/env bash
# Builds the Debian package twinward_<version>_<arch>.deb and prints its path.
# A release build: Debian's build and hardening flags (dpkg-buildflags), no
# fault-injection seam, no tests; CPack packs what `cmake --install` installs.
#   scripts/package.sh [BUILD_DIR]      (default: build-deb)
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$src/build-deb}
command -v dpkg-buildflags >/dev/null && command -v dpkg-shlibdeps >/dev/null \
  || { echo "package.sh: dpkg-dev is missing (scripts/deps.sh --test installs it)" >&2; exit 1; }
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 4 ] && jobs=4

mkdir -p "$build"
log=$build/package.log
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
flag() { dpkg-buildflags --get "$1"; }
# Build type None, as Debian builds CMake projects: the flags are
# dpkg-buildflags' alone.
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=None \
  -DTWIN_FAULTS=OFF -DTWIN_TESTS=OFF -DTWIN_BENCH=OFF -DTWIN_SANITIZE=OFF -DTWIN_FUZZ=OFF \
  -DCMAKE_CXX_FLAGS="$(flag CXXFLAGS) $(flag CPPFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(flag LDFLAGS)" >"$log" 2>&1 \
  || { cat "$log" >&2; exit 1; }
cmake --build "$build" -j "$jobs" >>"$log" 2>&1 || { cat "$log" >&2; exit 1; }
rm -f "$build"/twinward_*.deb
(cd "$build" && cpack -G DEB) >>"$log" 2>&1 || { cat "$log" >&2; exit 1; }
ls "$build"/twinward_*.deb
