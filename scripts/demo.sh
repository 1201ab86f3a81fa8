#!/usr/bin/env bash
# Builds the four programs and their manual pages, makes a demo board in
# ./demo-run from the files in demo/, runs the checker for the account that
# signed up last (a duplicate) and then the lister, and shows what they did.
# It installs only what the build needs (scripts/deps.sh); a new build folder
# is configured without the tests.
#   scripts/demo.sh           BUILD_DIR picks another build folder (default build),
#                             DEMO_RUN another board folder (default demo-run),
#                             CMAKE_BUILD_PARALLEL_LEVEL the build jobs (default: all cores)
#   scripts/demo.sh --windows the Windows programs (build-win), run in Wine
set -euo pipefail
cd "$(dirname "$0")/.."
windows=0
[ "${1:-}" = --windows ] && windows=1
build=${BUILD_DIR:-build}
run=${DEMO_RUN:-demo-run}
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}

if [ "$windows" = 1 ]; then
  build=${BUILD_DIR:-build-win}
  ./scripts/deps_windows.sh
  export WINEPREFIX=${WINEPREFIX:-$PWD/$build/wine-prefix} WINEDEBUG=${WINEDEBUG:--all}
  echo "Building the Windows programs in $build ..."
  cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release \
    -DTWIN_TESTS=OFF >/dev/null
  cmake --build "$build" -j "$jobs" --target twinward twinroll twinhost >/dev/null
  # Each program as a command that runs its .exe in Wine.
  bin=$(cd "$build" && pwd)/wine-bin
  mkdir -p "$bin"
  for p in twinward twinroll twinhost; do
    printf '#!/bin/sh\nexec wine "%s" "$@"\n' "$(dirname "$bin")/$p.exe" > "$bin/$p"
    chmod +x "$bin/$p"
  done
else
./scripts/deps.sh
echo "Building in $build ..."
# A build folder made before keeps its settings (its tests, if it has them).
flags=(-DCMAKE_BUILD_TYPE=Release)
[ -f "$build/CMakeCache.txt" ] || flags+=(-DTWIN_TESTS=OFF)
mkdir -p "$build"
log=$build/demo-build.log
# Everything an install takes: the programs, the manual pages, the sample
# settings file.
if ! { cmake -S . -B "$build" "${flags[@]}" && cmake --build "$build" -j "$jobs" --target twin_install_set; } >"$log" 2>&1; then
  cat "$log"
  echo "The build failed (log: $log)" >&2
  exit 1
fi
bin=$(cd "$build" && pwd)
fi

# A fresh board: twinhost new, the demo accounts, the demo settings, a
# mailing list with one local and one network address, and a tag line.
# Only a folder this script made is removed, never a real board.
if [ -e "$run" ] && [ ! -f "$run/.twinward-demo" ]; then
  [ "$run" = demo-run ] && [ -f "$run/SYSPATHS.CFG" ] || {
    echo "$run exists and is not a demo board made by this script: remove it or pick another DEMO_RUN" >&2
    exit 1
  }
fi
rm -rf "$run"
"$bin/twinhost" new "$run" >/dev/null
touch "$run/.twinward-demo"
"$bin/twinhost" import "$run" demo/accounts.csv
cp demo/TWINWARD.CFG "$run/"
cp demo/TWINROLL.REP "$run/DATA/"
cp demo/TWINWARD.TAG "$run/TEXT/"

# A fixed clock makes the dates of the demo the same on every run; the
# plain screen dump is what the console showed at the end.
export TWINWARD_FAKE_TIME=${TWINWARD_FAKE_TIME-"1994-09-06 19:00:00.00"}
export TERM=dumb
newest=$(( $(wc -c < "$run/DATA/USERFILE.DAT") / 1048 ))

# Shows a host text file (code page 437, CR LF) on this terminal.
show_text() {
  if command -v iconv >/dev/null; then
    tr -d '\r' < "$1" | iconv -f CP437 -t UTF-8
  else
    tr -d '\r' < "$1"
  fi
}

section() { printf '\n===== %s =====\n\n' "$*"; }

section "Accounts before the check (twinhost users)"
"$bin/twinhost" users "$run"

if [ "$windows" = 1 ]; then
  section "twinhost check and twinward --dry-run"
  echo "(they need the dry run, which is not in the Windows build yet)"
else
section "twinhost check: what the settings do and which files the programs find"
code=0; "$bin/twinhost" check "$run" | grep -E '^(line |    |[0-9]+ error)' || code=$?
echo "(exit code $code: 0 clean, 1 warnings, 2 errors; the full output also shows the settings in effect and the files found)"

section "twinward --dry-run $newest: the same run, writing nothing (files and accounts it would change)"
code=0; dry=$(cd "$run" && "$bin/twinward" --dry-run "$newest") || code=$?
printf '%s\n' "$dry" | grep -E '^(Dry run|/|  user )'
echo "(exit code $code; the full report shows every message and text)"
fi

section "twinward $newest: the new account is checked"
code=0; (cd "$run" && "$bin/twinward" "$newest") || code=$?
echo "(exit code $code)"

section "twinroll: every account is listed"
code=0; (cd "$run" && "$bin/twinroll") || code=$?
echo "(exit code $code)"

section "The mail the checker posted (twinhost mail)"
"$bin/twinhost" mail "$run"

section "Accounts after twitting (twinhost users)"
"$bin/twinhost" users "$run"

section "DATA/TWINROLL.TXT"
show_text "$run/DATA/TWINROLL.TXT"

section "DATA/RESTRICT.CBV"
if [ -f "$run/DATA/RESTRICT.CBV" ]; then show_text "$run/DATA/RESTRICT.CBV"; else echo "(none)"; fi

echo
echo "The board stays in $run; run the programs there yourself, for example:"
echo "  cd $run && $bin/twinward 4"
echo "The manual pages: man -l $build/man/twinward.1 (also twinroll.1, twinhost.1, twinwatch.1)"
command -v man >/dev/null || echo "  (man is not installed here: apt-get install man-db)"
