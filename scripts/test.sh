#!/usr/bin/env bash
# Builds with warnings as errors and runs the tests twice, a normal build and
# an AddressSanitizer + UndefinedBehaviorSanitizer build, then every fuzz
# target for a short time.  Builds, tests and fuzzers use every core the
# run may use (bounded by memory).  Each step's output goes to a log file in its
# build folder (build-ci-normal/, build-ci-sanitize/, build-fuzz/); a step
# that fails prints its log.  Where mingw-w64 and Wine are installed
# (scripts/deps.sh --test installs them as root) it also cross-builds the
# Windows programs, runs their suite under Wine and checks the zip
# (scripts/test_windows.sh, logs in build-win/).  The end is a short summary.
#   TWIN_FUZZ_SECONDS=n   seconds per fuzz target (default 30; 0 skips); the
#                         targets run side by side, as many at once as there
#                         are build jobs (scripts/jobs.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
# The cores this run may use, one job per 2 GiB of memory at most.
. scripts/jobs.sh
jobs=$(twin_jobs)
summary=()

# Runs a step with its output in the log; on failure shows the log and stops.
step() {
  local log=$1
  shift
  mkdir -p "$(dirname "$log")"
  if ! "$@" >"$log" 2>&1; then
    cat "$log"
    echo
    echo "FAILED: $* (log: $log)"
    exit 1
  fi
}

# Seconds since the given start, as "1m05s".
took() { local s=$(( $(date +%s) - $1 )); printf '%dm%02ds' $((s / 60)) $((s % 60)); }

step build-ci-normal/deps.log ./scripts/deps.sh --test
for variant in normal sanitize; do
  dir=build-ci-$variant
  flags=(-DTWIN_WERROR=ON -DTWIN_BENCH=ON)
  [ "$variant" = sanitize ] && flags+=(-DTWIN_SANITIZE=ON)
  echo "$variant: building and testing (logs in $dir/) ..."
  start=$(date +%s)
  step "$dir/configure.log" cmake -S . -B "$dir" "${flags[@]}"
  step "$dir/build.log" cmake --build "$dir" -j "$jobs"
  built=$(took "$start")
  start=$(date +%s)
  step "$dir/test.log" ctest --test-dir "$dir" --output-on-failure -j "$jobs"
  summary+=("$variant: built in $built; $(grep -E 'tests passed' "$dir/test.log" | tail -1) in $(took "$start")")
done

fuzz_seconds=${TWIN_FUZZ_SECONDS:-30}
if [ "$fuzz_seconds" -gt 0 ]; then
  echo "fuzzing: each target ${fuzz_seconds}s, $jobs at a time (log in build-fuzz/fuzz.log) ..."
  start=$(date +%s)
  step build-fuzz/fuzz.log env TWIN_FUZZ_JOBS="$jobs" ./scripts/fuzz.sh "$fuzz_seconds"
  summary+=("fuzzing: every target ${fuzz_seconds}s without a finding, $(took "$start")")
fi

if command -v x86_64-w64-mingw32-g++-posix >/dev/null && command -v wine >/dev/null; then
  echo "windows: cross-building, testing under Wine and checking the zip (logs in build-win/) ..."
  step build-win/windows.log env TWIN_JOBS="$jobs" ./scripts/test_windows.sh
  summary+=("$(grep -E "^windows: (built|failed once)" build-win/windows.log)")
else
  summary+=("windows: left out, mingw-w64 or wine is missing (scripts/deps_windows.sh installs them)")
fi

echo
printf '%s\n' "${summary[@]}"
echo "all passed"
