#!/usr/bin/env bash
# Times twinward and twinroll as whole processes on synthetic boards and
# prints a table: median wall time and peak resident memory of each, next to
# the median time of a plain read of the same USERFILE.DAT
# (cat USERFILE.DAT > /dev/null, the file in the page cache).
#
#   bench/run_bench.sh [--runs R] [--dupes PERCENT] [--bin DIR] [--work DIR]
#                      [--check] [--tty] [--keep] N...
#   bench/run_bench.sh --targets [--runs R] [--bin DIR] [--work DIR]
#   bench/run_bench.sh --similar [--runs R] [--bin DIR] [--work DIR]
#
#   --targets    the performance targets' rows instead: 1,000,000 accounts
#                with 1% and 10% duplicates (and 10% clustered on a few
#                accounts), 3,000,000 with 1%, 100,000 with a group of 4,000
#                blank real names (against dd writing as many bytes as the
#                report), the checker on 1,000,000 accounts half of which
#                share its blank real name, and the lister on a freshly
#                written file; about 3.2 GB in --work at the peak; then
#                twinhost similar's rows when similar_quality is built
#
#   --similar    only twinhost similar's rows of --targets
#
#   --runs R     runs of each program per board (default 5); the runs of the
#                three commands are interleaved, so drift hits all alike
#   --dupes P    share of planted duplicates in percent (default 1)
#   --bin DIR    where twinward, twinroll and make_board are (default build)
#   --work DIR   where the boards are made (default $TMPDIR or /tmp); a
#                board of N accounts takes N x 1048 bytes
#   --check      also run the straightforward lister (twinroll_reference)
#                once and require the same TWINROLL.TXT and final screen
#                (boards of at most 20,000 accounts)
#   --tty        also count the bytes twinroll sends to a terminal (under
#                script(1), a pseudo-terminal)
#   --keep       keep the boards
#
# twinward is run for the last account, a planted duplicate, as after a new
# caller's sign-up.  The peak memory comes from /usr/bin/time (package
# "time"); without it that column shows n/a.
set -euo pipefail

runs=5
dupes=1
bin=""
work="${TMPDIR:-/tmp}"
check=0
tty=0
keep=0
targets=0
similar_only=0
sizes=()
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --dupes) dupes="$2"; shift 2 ;;
    --bin) bin="$2"; shift 2 ;;
    --work) work="$2"; shift 2 ;;
    --check) check=1; shift ;;
    --tty) tty=1; shift ;;
    --keep) keep=1; shift ;;
    --targets) targets=1; shift ;;
    --similar) similar_only=1; shift ;;
    -h|--help) sed -n '2,38p' "$0"; exit 0 ;;
    -*) echo "run_bench.sh: unknown option $1" >&2; exit 2 ;;
    *) sizes+=("$1"); shift ;;
  esac
done
[ ${#sizes[@]} -gt 0 ] || [ "$targets" = 1 ] || [ "$similar_only" = 1 ] || { echo "usage: run_bench.sh [options] N..." >&2; exit 2; }
[ -n "$bin" ] || bin="$(cd "$(dirname "$0")/.." && pwd)/build"
bin="$(cd "$bin" && pwd)"
for exe in twinward twinroll make_board $([ "$check" = 1 ] && echo twinroll_reference); do
  [ -x "$bin/$exe" ] || { echo "run_bench.sh: $bin/$exe not found (build with -DTWIN_BENCH=ON)" >&2; exit 2; }
done
have_time=0
[ -x /usr/bin/time ] && have_time=1

scratch="$(mktemp -d "$work/twinbench-XXXXXX")"
cleanup() { [ "$keep" = 1 ] || rm -rf "$scratch"; }
trap cleanup EXIT

# Runs a command in the current directory, its standard output going to
# the file named first; prints its wall time in microseconds and its peak
# resident memory in KiB (or n/a).  A failing command ends the benchmark.
measure() {
  local t0 t1 rss=n/a out="$1"
  shift
  t0=$(date +%s%N)
  if [ "$have_time" = 1 ]; then
    /usr/bin/time -f %M -o "$scratch/rss" "$@" >"$out" 2>"$scratch/err" || {
      echo "run_bench.sh: $* failed:" >&2; cat "$scratch/err" >&2; exit 1; }
    rss=$(tail -n 1 "$scratch/rss")
  else
    "$@" >"$out" 2>"$scratch/err" || {
      echo "run_bench.sh: $* failed:" >&2; cat "$scratch/err" >&2; exit 1; }
  fi
  t1=$(date +%s%N)
  echo "$(( (t1 - t0) / 1000 )) $rss"
}

# The median of the numbers on standard input.
median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
# The largest of the numbers on standard input, or n/a.
largest() { sort -n | tail -n 1 | awk '{ print ($1 == "n/a" ? "n/a" : $1) }'; }
# Microseconds as milliseconds with one decimal.
ms() { awk -v u="$1" 'BEGIN { printf "%.1f", u / 1000 }'; }
# KiB as MiB with one decimal.
mib() { [ "$1" = n/a ] && echo n/a || awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
# a / b with two decimals.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

# One row of the targets' table: builds the board with the make_board
# options given, times the plain read, twinward for its last account and
# twinroll; with "fresh" the user file is modified just before each lister
# run, with "dd" the time of dd writing as many bytes as the report into
# the same folder is measured too; with "ward" only twinward runs; with "dry"
# the lister's dry run is measured against its real run.
target_row() {
  local label="$1" target="$2" mode="$3" n="$4"
  shift 4
  local board="$scratch/board"
  rm -rf "$board"
  "$bin/make_board" "$board" "$n" "$@" > /dev/null
  touch -d '10 seconds ago' "$board/DATA/USERFILE.DAT"
  cd "$board"
  cat DATA/USERFILE.DAT > /dev/null
  : > "$scratch/cat" ; : > "$scratch/ward" ; : > "$scratch/roll" ; : > "$scratch/dd"
  for ((r = 1; r <= runs; r++)); do
    measure /dev/null cat DATA/USERFILE.DAT >> "$scratch/cat"
    measure "$scratch/screen" "$bin/twinward" "$n" >> "$scratch/ward"
    [ "$mode" = fresh ] && touch DATA/USERFILE.DAT
    # A group of 500,000 would make a report of 250,000 million lines.
    if [ "$mode" = dry ]; then
      measure "$scratch/screen" "$bin/twinroll" >> "$scratch/dd"
      measure "$scratch/screen" "$bin/twinroll" --dry-run >> "$scratch/roll"
    fi
    [ "$mode" = ward ] || [ "$mode" = dry ] || measure "$scratch/screen" "$bin/twinroll" >> "$scratch/roll"
    if [ "$mode" = dd ]; then
      local mib=$(( $(stat -c %s DATA/TWINROLL.TXT) / 1048576 ))
      measure /dev/null dd if=/dev/zero of=DATA/dd.out bs=1M count="$mib" status=none >> "$scratch/dd"
      rm -f DATA/dd.out
    fi
  done
  local catMs wardMs rollMs base
  catMs=$(cut -d' ' -f1 "$scratch/cat" | median)
  wardMs=$(cut -d' ' -f1 "$scratch/ward" | median)
  rollMs=$(cut -d' ' -f1 "$scratch/roll" | median)
  if [ "$mode" = ward ]; then
    echo "| $label | $(ms "$catMs") | $(ms "$wardMs") | $(ratio "$wardMs" "$catMs") | $(mib "$(cut -d' ' -f2 "$scratch/ward" | largest)") | – | – | – | – | $target |"
    cd "$scratch"
    rm -rf "$board"
    return
  fi
  base=$catMs
  local baseName="read"
  if [ "$mode" = dd ]; then base=$(cut -d' ' -f1 "$scratch/dd" | median); baseName="dd"; fi
  if [ "$mode" = dry ]; then
    base=$(cut -d' ' -f1 "$scratch/dd" | median)
    baseName="real run, $(mib "$(cut -d' ' -f2 "$scratch/dd" | largest)") MiB"
  fi
  echo "| $label | $(ms "$catMs") | $(ms "$wardMs") | $(ratio "$wardMs" "$catMs") | $(mib "$(cut -d' ' -f2 "$scratch/ward" | largest)") | $(ms "$rollMs") | $(ratio "$rollMs" "$base") ($baseName) | $(mib "$(cut -d' ' -f2 "$scratch/roll" | largest)") | $(awk -v b="$(stat -c %s DATA/TWINROLL.TXT)" 'BEGIN { printf "%.0f", b / 1048576 }') | $target |"
  rollAt[$label]=$rollMs
  cd "$scratch"
  rm -rf "$board"
}

# The rows of twinhost similar on labelled boards (similar_quality --write
# with 1% second accounts): the whole board and one account against the
# plain read, the growth from 100,000 to 1,000,000 accounts, crowds of
# 20,000 sharing a surname or a blank real name, and one core against all.
similar_row() {
  local label="$1" target="$2" n="$3" cores="$4"
  shift 4
  local board="$scratch/similar"
  rm -rf "$board"
  "$bin/similar_quality" --write "$board" --accounts "$n" "$@" > /dev/null
  cd "$board"
  cat DATA/USERFILE.DAT > /dev/null
  : > "$scratch/cat" ; : > "$scratch/sim" ; : > "$scratch/one"
  local pin=()
  [ "$cores" = 1 ] && command -v taskset > /dev/null && pin=(taskset -c 0)
  for ((r = 1; r <= runs; r++)); do
    measure /dev/null cat DATA/USERFILE.DAT >> "$scratch/cat"
    measure /dev/null "${pin[@]}" "$bin/twinhost" similar >> "$scratch/sim"
    measure /dev/null "$bin/twinhost" similar --account "$((n / 2))" >> "$scratch/one"
  done
  local catMs simMs oneMs
  catMs=$(cut -d' ' -f1 "$scratch/cat" | median)
  simMs=$(cut -d' ' -f1 "$scratch/sim" | median)
  oneMs=$(cut -d' ' -f1 "$scratch/one" | median)
  simAt[$label]=$simMs
  echo "| $label | $(ms "$catMs") | $(ms "$simMs") | $(ratio "$simMs" "$catMs") | $(mib "$(cut -d' ' -f2 "$scratch/sim" | largest)") | $(ms "$oneMs") | $(ratio "$oneMs" "$catMs") | $target |"
  cd "$scratch"
  rm -rf "$board"
}

similar_rows() {
  declare -gA simAt
  echo
  echo "| twinhost similar | plain read ms | similar ms | similar / read | similar RSS MiB | --account ms | --account / read | target |"
  echo "|---|---:|---:|---:|---:|---:|---:|---|"
  similar_row "100k, 1%" "(for the growth)" 100000 all
  similar_row "1M, 1%" "<= 40x read, <= 1024 MiB; --account <= 3x" 1000000 all
  echo "| growth | | $(ratio "${simAt["1M, 1%"]}" "${simAt["100k, 1%"]}") (T(1M) / T(100k)) | | | | | <= 12 |"
  similar_row "1M, 1%, one core" "<= 8x the row above" 1000000 1
  echo "| one core | | $(ratio "${simAt["1M, 1%, one core"]}" "${simAt["1M, 1%"]}") (one core / all) | | | | | <= 8 |"
  similar_row "100k, 20,000 share a surname" "within the growth" 100000 all --surname-crowd 20000
  similar_row "100k, 20,000 blank real names" "within the growth" 100000 all --blank-crowd 20000
}

if [ "$similar_only" = 1 ]; then
  similar_rows
  exit 0
fi

if [ "$targets" = 1 ]; then
  declare -A rollAt
  echo "| board | plain read ms | twinward ms | twinward / read | twinward RSS MiB | twinroll ms | twinroll / base | twinroll RSS MiB | report MiB | target |"
  echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|---|"
  target_row "100k, 1%" "(for the growth)" plain 100000 --dupes 1
  target_row "1M, 1%" "twinroll <= 3x read, <= 128 MiB; twinward <= 1.35x, <= 16 MiB" plain 1000000 --dupes 1
  echo "| growth | | | | | $(ratio "${rollAt["1M, 1%"]}" "${rollAt["100k, 1%"]}") (T(1M) / T(100k)) | | | | <= 11 |"
  target_row "1M, 10%" "twinroll <= 10x read" plain 1000000 --dupes 10
  target_row "1M, 10% clustered" "twinroll <= 10x read" plain 1000000 --dupes 10 --cluster 5000
  target_row "3M, 1%" "linear" plain 3000000 --dupes 1
  target_row "100k, a group of 4,000" "twinroll <= 5x dd" dd 100000 --dupes 1 --blank-names 4000
  target_row "1M, 500,000 share the checked name" "twinward <= 40x read, <= 256 MiB" ward 1000000 --dupes 1 --blank-names 500000
  target_row "1M, 1%, freshly written" "twinroll as on the settled file" fresh 1000000 --dupes 1
  target_row "300k, 40% clustered, twinroll --dry-run" "dry run <= 1.5x the real run, RSS as the real run's" dry \
    300000 --dupes 40 --cluster 1500
  [ -x "$bin/similar_quality" ] && [ -x "$bin/twinhost" ] && similar_rows
  exit 0
fi

echo "| N | USERFILE.DAT MiB | plain read ms | twinward ms | twinward / read | twinward RSS MiB | twinroll ms | twinroll / twinward | twinroll RSS MiB | twinroll vs N/10 | report lines |"
echo "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
declare -A rollAt
for n in "${sizes[@]}"; do
  board="$scratch/board-$n"
  "$bin/make_board" "$board" "$n" --dupes "$dupes" > /dev/null
  # A settled user file: one modified within the last two seconds makes the
  # lister look at it once more (its changes could hide behind an equal
  # time stamp).
  touch -d '10 seconds ago' "$board/DATA/USERFILE.DAT"
  cd "$board"
  cat DATA/USERFILE.DAT > /dev/null
  : > "$scratch/cat" ; : > "$scratch/ward" ; : > "$scratch/roll"
  for ((r = 1; r <= runs; r++)); do
    measure /dev/null cat DATA/USERFILE.DAT >> "$scratch/cat"
    measure "$scratch/screen" "$bin/twinward" "$n" >> "$scratch/ward"
    measure "$scratch/screen" "$bin/twinroll" >> "$scratch/roll"
  done
  catMs=$(cut -d' ' -f1 "$scratch/cat" | median)
  wardMs=$(cut -d' ' -f1 "$scratch/ward" | median)
  wardRss=$(cut -d' ' -f2 "$scratch/ward" | largest)
  rollMs=$(cut -d' ' -f1 "$scratch/roll" | median)
  rollRss=$(cut -d' ' -f2 "$scratch/roll" | largest)
  rollAt[$n]=$rollMs
  vsTenth="-"
  if [ $((n % 10)) = 0 ] && [ -n "${rollAt[$((n / 10))]:-}" ]; then
    vsTenth=$(ratio "$rollMs" "${rollAt[$((n / 10))]}")
  fi
  lines=$(wc -l < DATA/TWINROLL.TXT)
  echo "| $n | $(awk -v b="$(stat -c %s DATA/USERFILE.DAT)" 'BEGIN { printf "%.0f", b / 1048576 }') | $(ms "$catMs") | $(ms "$wardMs") | $(ratio "$wardMs" "$catMs") | $(mib "$wardRss") | $(ms "$rollMs") | $(ratio "$rollMs" "$wardMs") | $(mib "$rollRss") | $vsTenth | $lines |"

  if [ "$check" = 1 ] && [ "$n" -le 20000 ]; then
    "$bin/twinroll" > "$scratch/fast.screen"
    cp DATA/TWINROLL.TXT "$scratch/fast.txt"
    "$bin/twinroll_reference" > "$scratch/ref.screen"
    if ! cmp -s "$scratch/fast.txt" DATA/TWINROLL.TXT || ! cmp -s "$scratch/fast.screen" "$scratch/ref.screen"; then
      echo "run_bench.sh: the indexed lister and the straightforward one differ on N=$n" >&2
      exit 1
    fi
    echo "(N=$n: the indexed lister's report and screen equal the straightforward lister's)"
  fi
  if [ "$tty" = 1 ]; then
    if command -v script > /dev/null; then
      bytes=$(TERM=xterm script -qec "$bin/twinroll" /dev/null | wc -c)
      echo "(N=$n: twinroll sent $bytes bytes to a terminal)"
    else
      echo "(script(1) not found: no terminal measurement)"
    fi
  fi
  cd "$scratch"
  [ "$keep" = 1 ] || rm -rf "$board"
done
