#!/usr/bin/env bash
# Checks the quick start: scripts/deps.sh asks apt-get for the build's
# packages alone (and --test for the tests' as well), and scripts/demo.sh,
# in a new build folder, builds the four programs and the manual pages
# without the tests, runs the demo and leaves a board that the manual and
# the programs work with.
#   demo_test.sh SOURCE_DIR
set -euo pipefail
src=$(cd "$1" && pwd)
work=$(mktemp -d /tmp/twin-demo-XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "demo test: $*" >&2; exit 1; }

# The packages deps.sh installs on a machine that has none of them: dpkg
# knows no package, and apt-get (as root) only writes down what it is asked.
stubs=$work/stubs
mkdir "$stubs"
printf '#!/bin/sh\nexit 1\n' > "$stubs/dpkg"
printf '#!/bin/sh\necho 0\n' > "$stubs/id"
printf '#!/bin/sh\n[ "$1" = install ] && shift 2 && echo "$@" >> "%s"\nexit 0\n' "$work/installed" \
  > "$stubs/apt-get"
chmod +x "$stubs"/*
asked() { rm -f "$work/installed"; PATH=$stubs:$PATH bash "$src/scripts/deps.sh" "$@" >/dev/null; cat "$work/installed"; }
build_packages=$(asked)
[ "$build_packages" = "g++ cmake make gzip" ] || fail "deps.sh installs $build_packages for the build"
test_packages=" $(asked --test) "
for p in g++ cmake libgtest-dev libbenchmark-dev lintian dpkg-dev systemd strace dosbox; do
  [[ $test_packages == *" $p "* ]] || fail "deps.sh --test does not install $p:$test_packages"
done

# The demo in a new build folder.
out=$(BUILD_DIR=$work/build DEMO_RUN=$work/run CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-4} \
  bash "$src/scripts/demo.sh" 2>&1) || fail "scripts/demo.sh failed: $out"
grep -qx 'TWIN_TESTS:BOOL=OFF' "$work/build/CMakeCache.txt" || fail "the demo's build folder has the tests"
for program in twinward twinroll twinhost twinwatch; do
  [ -x "$work/build/$program" ] || fail "the demo did not build $program"
  page=$work/build/man/$program.1
  [ -f "$page" ] || fail "the demo did not build the manual page $program.1"
  if command -v man >/dev/null; then
    text=$(MANPAGER=cat man -l "$page" 2>&1) || fail "man -l $page failed: $text"
  else
    text=$(groff -man -Tutf8 "$page" 2>&1) || fail "groff $page failed: $text"
  fi
  grep -q "^NAME" <<<"$text" || fail "$program.1 shows no NAME section: $text"
done
for section in '===== twinward 12: the new account is checked =====' '===== twinroll: every account is listed ====='; do
  grep -qxF "$section" <<<"$out" || fail "the demo shows no \"$section\": $out"
done
grep -q '#12 dark knight' "$work/run/DATA/TWINROLL.TXT" || fail "the demo's twinroll did not list user 12"

# A second run replaces its own board; a folder it did not make stays.
mkdir "$work/board" && echo keep > "$work/board/USERFILE.DAT"
if out=$(BUILD_DIR=$work/build DEMO_RUN=$work/board bash "$src/scripts/demo.sh" 2>&1); then
  fail "the demo replaced a folder it did not make: $out"
fi
[ "$(cat "$work/board/USERFILE.DAT")" = keep ] || fail "the demo changed a folder it did not make"
BUILD_DIR=$work/build DEMO_RUN=$work/run bash "$src/scripts/demo.sh" >/dev/null 2>&1 \
  || fail "a second demo run on its own board failed"
echo "demo test passed"
