#!/usr/bin/env bash
# Installs the Debian packages the build needs, when they are missing and we
# may (root with apt-get); otherwise says what is missing.  With --test also
# what the tests need, and tries to add what the Windows build and its
# tests under Wine need (scripts/deps_windows.sh; left out without apt-get
# as root); TWIN_NEED_CLANG=1 adds clang for the fuzz targets.
#   scripts/deps.sh [--test]
set -euo pipefail
case ${1:-} in
  "") tests=0 ;;
  --test) tests=1 ;;
  *) echo "usage: $0 [--test]" >&2; exit 2 ;;
esac
# The programs and their manual pages.
need=(g++ cmake make gzip)
if [ "$tests" = 1 ]; then
  need+=(libgtest-dev libgmock-dev libbenchmark-dev time)
  # The package and its test: dpkg-shlibdeps, file (CPack), lintian, groff.
  need+=(dpkg-dev file lintian groff-base)
  # The units and twinwatch: systemd-analyze, strace for the system calls
  # the units allow, dosbox for a real DOS side.
  need+=(systemd strace dosbox)
fi
[ "${TWIN_NEED_CLANG:-0}" = 1 ] && need+=(clang libclang-rt-14-dev)
missing=()
for p in "${need[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
# The Windows build (scripts/test.sh runs it when these are there).
if [ "$tests" = 1 ] && [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
  for p in $(sed -n 's/^need=(\(.*\))$/\1/p' "$(dirname "$0")/deps_windows.sh"); do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
  done
fi
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
  apt-get update -y >/dev/null
  DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
else
  echo "missing packages: ${missing[*]} (install them with apt-get as root)" >&2
  exit 1
fi
