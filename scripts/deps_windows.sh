#!/usr/bin/env bash
# Installs the Debian packages the Windows build and its tests need, when
# they are missing and we may (root with apt-get); otherwise says what is
# missing.  scripts/test_windows.sh calls it; the Linux build never needs it.
set -euo pipefail
# The cross compiler (posix threads), GoogleTest's sources to build with
# it, Wine to run the results, groff for the manual pages as text.
need=(g++-mingw-w64-x86-64-posix googletest wine wine64 cmake make groff-base)
missing=()
for p in "${need[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
  apt-get update -y >/dev/null
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y "${missing[@]}"
else
  echo "missing packages: ${missing[*]} (install them with apt-get as root)" >&2
  exit 1
fi
