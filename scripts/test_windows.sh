#!/usr/bin/env bash
# Builds the Windows programs with mingw-w64 in build-win/ (warnings as
# errors) and runs their tests under Wine (CTest's cross-compiling
# emulator); the tests left out on Windows are named with why in
# tests/windows_tests.cmake.  Wine keeps its own prefix in build-win/.
# Output goes to log files in build-win/; a step that fails prints its log.
set -euo pipefail
cd "$(dirname "$0")/.."
# The jobs scripts/test.sh gives, else the cores (at most 8).
jobs=${TWIN_JOBS:-$(nproc 2>/dev/null || echo 2)}
[ "$jobs" -gt 8 ] && jobs=8
dir=build-win
mkdir -p "$dir"
export WINEPREFIX=${WINEPREFIX:-$PWD/$dir/wine-prefix}
export WINEDEBUG=${WINEDEBUG:--all}

# Runs a step with its output in the log; on failure shows the log and stops.
step() {
  local log=$1
  shift
  if ! "$@" >"$log" 2>&1; then
    cat "$log"
    echo
    echo "FAILED: $* (log: $log)"
    exit 1
  fi
}

# Seconds since the given start, as "1m05s".
took() { local s=$(( $(date +%s) - $1 )); printf '%dm%02ds' $((s / 60)) $((s % 60)); }

start=$(date +%s)
step "$dir/deps.log" ./scripts/deps_windows.sh
# One Wine server for the whole run: one that ends between two tests (after
# its idle seconds) would cut off the next test's start.  (One that runs
# already is used as it is.)
wineserver -p 2>/dev/null || true
trap 'wineserver -k 2>/dev/null || true' EXIT
step "$dir/wineboot.log" wineboot --init
# Optimized as the default build, without debug information: nobody debugs
# these .exe files, and -g made each object ten times as large and its
# compiling half as long again.
step "$dir/configure.log" cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DTWIN_WERROR=ON \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG"
step "$dir/build.log" cmake --build "$dir" -j "$jobs"
built=$(took "$start")
start=$(date +%s)
# Wine itself now and then loses a test's connection to its server or fails
# a process start (seen: "recvmsg: Connection reset by peer", Windows error
# 1359); a test that fails is run once more on its own, and the summary
# names it, so a real fault still fails twice and stops the run.
retried=""
if ! ctest --test-dir "$dir" --output-on-failure -j "$jobs" >"$dir/test.log" 2>&1; then
  retried=$(sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (.*)$/\1/p' "$dir/test.log" | tr '\n' ' ')
  step "$dir/test-again.log" ctest --test-dir "$dir" --output-on-failure --rerun-failed
fi
tested=$(took "$start")
# The download: the zip, and in it exactly what README-Windows.txt promises.
step "$dir/zip.log" cmake --build "$dir" --target twin_windows_zip
version=$(sed -n 's/^project(twinward VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
zip="$dir/twinward-$version-win64.zip"
expected="LICENSE.txt README-Windows.txt TWINWARD.CFG twinhost.exe twinhost.txt twinroll.exe twinroll.txt \
twinward.exe twinward.txt twinwatch-task.xml twinwatch.exe twinwatch.txt"
listed=$(cmake -E tar tf "$zip" | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')
if [ "$listed" != "$(echo $expected)" ]; then
  echo "FAILED: $zip holds: $listed"
  exit 1
fi
echo "windows: built in $built; $(grep -E 'tests passed' "$dir/test.log" | tail -1) under Wine in $tested; $zip checked"
[ -z "$retried" ] || echo "windows: failed once under Wine and passed when run again: $retried(log: $dir/test.log)"
