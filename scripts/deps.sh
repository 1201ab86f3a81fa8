#!/usr/bin/env bash
# Installs the Debian packages the build needs, when they are missing and we
# may (root with apt-get); otherwise says what is missing.
set -euo pipefail
need=(g++ cmake make libgtest-dev libgmock-dev libbenchmark-dev time)
# The package and its test: dpkg-shlibdeps, file (CPack), lintian, groff.
need+=(dpkg-dev file lintian groff-base)
# twinwatch's tests: systemd-analyze for its units, dosbox for a real DOS side.
need+=(systemd dosbox)
[ "${TWIN_NEED_CLANG:-0}" = 1 ] && need+=(clang libclang-rt-14-dev)
missing=()
for p in "${need[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
  apt-get update -y >/dev/null
  DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
else
  echo "missing packages: ${missing[*]} (install them with apt-get as root)" >&2
  exit 1
fi
