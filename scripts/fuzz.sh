#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for the given number
# of seconds (default 30), starting from the committed corpus.  New inputs go
# to build-fuzz/corpus/<target>; crashes to build-fuzz/findings/<target>.
# Keep a finding as a regression case by copying it into fuzz/corpus/<target>.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
TWIN_NEED_CLANG=1 ./scripts/deps.sh
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DTWIN_FUZZ=ON -DTWIN_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j "$(nproc 2>/dev/null || echo 2)"
status=0
for target in config number mail_address text_lines colour_writer user_record similar; do
  mkdir -p "build-fuzz/corpus/$target" "build-fuzz/findings/$target"
  echo "== $target: ${seconds}s"
  if ! "build-fuzz/fuzz_$target" -max_total_time="$seconds" -max_len=8192 -timeout=10 \
      -artifact_prefix="build-fuzz/findings/$target/" -print_final_stats=1 \
      "build-fuzz/corpus/$target" "fuzz/corpus/$target" 2>"build-fuzz/$target.log"; then
    tail -40 "build-fuzz/$target.log"
    status=1
  else
    grep -E 'stat::number_of_executed_units|Done' "build-fuzz/$target.log" | tail -2
  fi
done
exit $status
