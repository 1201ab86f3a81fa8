#!/usr/bin/env bash
# Compares twinhost similar of two builds on generated labelled boards of
# several seeds: the whole board as text, as JSON and with the exact pairs,
# and --account for a few accounts, on all cores and on one thread's
# worth of cores.  Every output must be the same byte for byte.  For
# checking that a change of the engine's execution changes no result.
#
#   bench/similar_same.sh OLD_BIN_DIR NEW_BIN_DIR [--accounts N] [--seeds S]
#
# The boards come from NEW_BIN_DIR/similar_quality --write.
set -euo pipefail

old="$1"
new="$2"
shift 2
accounts=20000
seeds=3
while [ $# -gt 0 ]; do
  case "$1" in
    --accounts) accounts="$2"; shift 2 ;;
    --seeds) seeds="$2"; shift 2 ;;
    *) echo "usage: similar_same.sh OLD_BIN_DIR NEW_BIN_DIR [--accounts N] [--seeds S]" >&2; exit 2 ;;
  esac
done
old=$(cd "$old" && pwd)
new=$(cd "$new" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/similar_same.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

differ=0
runs=0
for ((seed = 1; seed <= seeds; seed++)); do
  board="$scratch/board$seed"
  "$new/similar_quality" --write "$board" --accounts "$accounts" --first-seed "$seed" > /dev/null
  cd "$board"
  for args in "" "--json" "--all --json" "--min-score 0.3 --json" \
    "--account 1" "--account $((accounts / 2)) --json" "--account $accounts --all --json" \
    "--account $((accounts / 3)) --min-score 0.2 --json"; do
    # shellcheck disable=SC2086
    "$old/twinhost" similar $args > "$scratch/old" 2>&1 || true
    # shellcheck disable=SC2086
    "$new/twinhost" similar $args > "$scratch/new" 2>&1 || true
    # shellcheck disable=SC2086
    taskset -c 0 "$new/twinhost" similar $args > "$scratch/one" 2>&1 || true
    runs=$((runs + 1))
    if ! cmp -s "$scratch/old" "$scratch/new" || ! cmp -s "$scratch/old" "$scratch/one"; then
      echo "seed $seed, twinhost similar $args: the outputs differ" >&2
      differ=$((differ + 1))
    fi
  done
  cd "$scratch"
done
echo "$((runs - differ)) passed, $differ failed"
[ "$differ" = 0 ]
