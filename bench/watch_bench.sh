#!/usr/bin/env bash
# Measures twinwatch on a synthetic board: the delay from the end of the
# settle time to the end of the check of a new account (target under 1 s),
# and the CPU time an idle watcher uses (target under 0.1 s a minute).
# It prints the figures; it does not fail on them.
#
#   bench/watch_bench.sh [--bin DIR] [--work DIR] [--signups K] [--settle S]
#                        [--idle SECONDS] [N]
#
#   --bin DIR      where twinwatch, twinward and make_board are (default build)
#   --work DIR     where the board is made (default $TMPDIR or /tmp)
#   --signups K    accounts appended one at a time (default 5)
#   --settle S     the watcher's settle time (default 2)
#   --idle S       how long the idle watcher is measured (default 60)
#   N              accounts on the board (default 10000)
#
# Each signup appends a copy of the board's last account, so each check
# finds duplicates and mails, as after a real repeated sign-up.
set -euo pipefail

bin=""
work="${TMPDIR:-/tmp}"
signups=5
settle=2
idle=60
count=10000
while [ $# -gt 0 ]; do
  case "$1" in
    --bin) bin="$2"; shift 2 ;;
    --work) work="$2"; shift 2 ;;
    --signups) signups="$2"; shift 2 ;;
    --settle) settle="$2"; shift 2 ;;
    --idle) idle="$2"; shift 2 ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) count="$1"; shift ;;
  esac
done
here=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "${bin:-$here/build}" && pwd)
dir=$(mktemp -d "$work/twin-watch-bench-XXXXXX")
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT

"$bin/make_board" "$dir/board" "$count" >/dev/null
users=$(find "$dir/board" -iname USERFILE.DAT | head -n 1)
now() { date +%s.%N; }
# Waits up to 60 s for a log line holding $1; prints the time it showed.
wait_for() {
  local deadline=$(( $(date +%s) + 60 ))
  until grep -qF -- "$1" "$dir/log"; do
    [ "$(date +%s)" -lt "$deadline" ] || { echo "no \"$1\" in the log:" >&2; cat "$dir/log" "$dir/err" >&2; exit 1; }
    sleep 0.005
  done
  now
}
# User and system CPU seconds of the watcher so far.
cpu() { awk -v t="$(getconf CLK_TCK)" '{ printf "%.3f", ($14 + $15) / t }' "/proc/$pid/stat"; }

TWINWATCH_TWINWARD="$bin/twinward" "$bin/twinwatch" --settle "$settle" --state "$dir/state" "$dir/board" \
  >"$dir/log" 2>"$dir/err" &
pid=$!
wait_for "following " >/dev/null

tail -c 1048 "$users" >"$dir/record"
delays=()
for ((i = 1; i <= signups; i++)); do
  n=$(( $(stat -c %s "$users") / 1048 + 1 ))
  start=$(now)
  cat "$dir/record" >>"$users"
  done_at=$(wait_for "user $n \"")
  delays+=("$(awk -v a="$done_at" -v b="$start" -v s="$settle" 'BEGIN { printf "%.3f", a - b - s }')")
done
sorted=$(printf '%s\n' "${delays[@]}" | sort -g)
median=$(sed -n "$(( (signups + 1) / 2 ))p" <<<"$sorted")
worst=$(tail -n 1 <<<"$sorted")

sleep 1
before=$(cpu)
sleep "$idle"
after=$(cpu)

printf 'board of %d accounts, settle %s s, %d signups\n' "$count" "$settle" "$signups"
printf 'delay from the settle time to the end of the check: median %.3f s, worst %.3f s (target under 1 s)\n' \
  "$median" "$worst"
printf 'CPU time of the idle watcher over %s s: %.3f s (target under %.3f s)\n' \
  "$idle" "$(awk -v a="$after" -v b="$before" 'BEGIN { print a - b }')" "$(awk -v i="$idle" 'BEGIN { print 0.1 * i / 60 }')"
