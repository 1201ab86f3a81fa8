#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for the given number
# of seconds (default 30), starting from the committed corpus, several side
# by side: at most as many at once as scripts/jobs.sh gives (the cores, one
# per 2 GiB of memory; TWIN_FUZZ_JOBS=n overrides).  New inputs go to
# build-fuzz/corpus/<target>; crashes to build-fuzz/findings/<target>; each
# target's output to build-fuzz/<target>.log.  Keep a finding as a
# regression case by copying it into fuzz/corpus/<target>.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/jobs.sh
seconds=${1:-30}
jobs=${TWIN_FUZZ_JOBS:-$(twin_jobs)}
targets=(config number mail_address text_lines colour_writer user_record similar
         watch_state account_csv network_list restrict_list mail_walk)
TWIN_NEED_CLANG=1 ./scripts/deps.sh
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DTWIN_FUZZ=ON -DTWIN_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j "$(twin_jobs)"

# Runs one target; its exit status is left in build-fuzz/<target>.status.
run_target() {
  local target=$1
  mkdir -p "build-fuzz/corpus/$target" "build-fuzz/findings/$target"
  local rc=0
  "build-fuzz/fuzz_$target" -max_total_time="$seconds" -max_len=8192 -timeout=10 \
    -artifact_prefix="build-fuzz/findings/$target/" -print_final_stats=1 \
    "build-fuzz/corpus/$target" "fuzz/corpus/$target" >"build-fuzz/$target.log" 2>&1 || rc=$?
  echo "$rc" >"build-fuzz/$target.status"
}

echo "== ${#targets[@]} targets, ${seconds}s each, $jobs at a time"
running=0
for target in "${targets[@]}"; do
  rm -f "build-fuzz/$target.status"
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  run_target "$target" &
  running=$((running + 1))
done
wait

status=0
for target in "${targets[@]}"; do
  echo "== $target: ${seconds}s"
  if [ "$(cat "build-fuzz/$target.status" 2>/dev/null || echo 1)" != 0 ]; then
    tail -40 "build-fuzz/$target.log"
    status=1
  else
    grep -E 'stat::number_of_executed_units|Done' "build-fuzz/$target.log" | tail -2
  fi
done
exit $status
