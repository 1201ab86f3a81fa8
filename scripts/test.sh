#!/usr/bin/env bash
# Builds with warnings as errors and runs the tests twice: a normal build and
# an AddressSanitizer + UndefinedBehaviorSanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 4 ] && jobs=4
for variant in normal sanitize; do
  dir=build-ci-$variant
  flags=(-DTWIN_WERROR=ON -DTWIN_BENCH=ON)
  [ "$variant" = sanitize ] && flags+=(-DTWIN_SANITIZE=ON)
  cmake -S . -B "$dir" "${flags[@]}" >/dev/null
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest --output-on-failure -j "$jobs")
done
# Every fuzz target for a short, fixed time (TWIN_FUZZ_SECONDS=0 skips).
fuzz_seconds=${TWIN_FUZZ_SECONDS:-30}
if [ "$fuzz_seconds" -gt 0 ]; then
  ./scripts/fuzz.sh "$fuzz_seconds"
fi
