#!/usr/bin/env bash
# Installs a build into a temporary prefix and checks its systemd units:
# systemd-analyze verify finds nothing in them, alone and with a drop-in as
# the README shows; systemd-analyze security rates both services below 5;
# and the installed programs, at work on a board, make only the system calls
# the units allow (traced with strace; left out for a sanitizer build, whose
# runtime makes its own calls).  Exit 77 (skipped) where verify cannot run
# here, or strace is missing, with the reason.
#   units_test.sh CMAKE BUILD_DIR [SANITIZED (1 or 0)]
set -euo pipefail
cmake_cmd=$1
build=$2
sanitized=${3:-0}
fail() { echo "units test: $*" >&2; exit 1; }
if ! command -v systemd-analyze >/dev/null; then
  echo "SKIP: systemd-analyze is not installed (scripts/deps.sh --test installs Debian's systemd)"
  exit 77
fi
prefix=$(mktemp -d /tmp/twin-units-XXXXXX)
watcher=
tracer=
trap 'for p in $watcher $tracer; do kill "$p" 2>/dev/null || true; done; rm -rf "$prefix"' EXIT
# A unit that must pass shows whether verify works in this container at all.
mkdir -p "$prefix/probe"
printf '[Service]\nType=oneshot\nExecStart=/bin/true\n' > "$prefix/probe/twinprobe.service"
if ! out=$(systemd-analyze verify --man=no "$prefix/probe/twinprobe.service" 2>&1) || [ -n "$out" ]; then
  echo "SKIP: systemd-analyze verify does not work here even on a trivial unit: $out"
  exit 77
fi
"$cmake_cmd" --install "$build" --prefix "$prefix" >/dev/null
units=$prefix/lib/systemd/system
for unit in twinwatch@.service twinroll@.service twinroll@.timer; do
  [ -f "$units/$unit" ] || fail "lib/systemd/system/$unit not installed"
done
# Both the preparation and the watcher are the installed twinwatch, with the
# drop-in's options; both services may write the board folder.
grep -qx "ExecStartPre=$prefix/bin/twinwatch --prepare \$TWINWATCH_OPTIONS %f" "$units/twinwatch@.service" \
  || fail "twinwatch@.service does not prepare the board with the installed twinwatch"
grep -qx "ExecStart=$prefix/bin/twinwatch \$TWINWATCH_OPTIONS %f" "$units/twinwatch@.service" \
  || fail "twinwatch@.service does not start the installed twinwatch"
for unit in twinwatch@.service twinroll@.service; do
  grep -qx 'ReadWritePaths=%f' "$units/$unit" || fail "$unit may not write the board folder"
done

# Verifies the given units in the current folder; every message is a finding.
verify() {
  local out
  out=$(systemd-analyze verify --man=no "$@" 2>&1) || fail "systemd-analyze verify failed: $out"
  [ -z "$out" ] || fail "systemd-analyze verify: $out"
}

# Checks that systemd-analyze rates the service's exposure below 5.
check_exposure() {
  local report level
  report=$(systemd-analyze security --offline=yes "./$1" 2>&1) || fail "systemd-analyze security $1: $report"
  level=$(sed -n 's/^→ Overall exposure level for [^:]*: \([0-9.]*\) .*/\1/p' <<<"$report")
  [ -n "$level" ] || fail "systemd-analyze security $1 gave no overall level: $report"
  awk -v l="$level" 'BEGIN { exit !(l < 5) }' || fail "$1 is rated $level$2, not below 5: $report"
  echo "$1$2: exposure $level"
}

# Templates are verified and rated as an instance.
cd "$units"
verify ./twinwatch@.service ./twinroll@.service ./twinroll@.timer
check_exposure twinwatch@.service ""
check_exposure twinroll@.service ""

# The drop-in the README shows: the board's user, an option, a folder
# outside the board.
mkdir twinwatch@.service.d twinroll@.service.d
printf '%s\n' '[Service]' 'User=bbs' 'Group=bbs' 'Environment=TWINWATCH_OPTIONS="--settle 3"' \
  'ReadWritePaths=/srv/dosbox/d/MAIL' 'StateDirectory=' 'StateDirectory=twinward-bbs' \
  > twinwatch@.service.d/board.conf
printf '%s\n' '[Service]' 'User=bbs' 'Group=bbs' 'ReadWritePaths=/srv/dosbox/d/MAIL' \
  > twinroll@.service.d/board.conf
verify ./twinwatch@.service ./twinroll@.service
check_exposure twinwatch@.service " with the drop-in"
check_exposure twinroll@.service " with the drop-in"
echo "units verified"

if [ "$sanitized" = 1 ]; then
  echo "system calls not traced: a sanitizer build"
  exit 0
fi
if ! command -v strace >/dev/null; then
  echo "SKIP: the system calls are not traced: strace is not installed (scripts/deps.sh --test installs it)"
  exit 77
fi

# Every system call of the units' allow list, with its groups expanded.
expand() {
  local word
  for word in $(systemd-analyze syscall-filter "$1" | sed -n '2,$p' | sed 's/#.*//'); do
    case $word in
      @*) expand "$word" ;;
      *) echo "$word" ;;
    esac
  done
}
filter=$(sed -n 's/^SystemCallFilter=//p' twinwatch@.service)
[ "$filter" = "$(sed -n 's/^SystemCallFilter=//p' twinroll@.service)" ] \
  || fail "the two services allow different system calls"
allowed=$prefix/allowed
for group in $filter; do expand "$group"; done | sort -u > "$allowed"

# The installed programs at work on a board, each traced with its children:
# the preparation, a check, the lister and the watcher checking a signup.
bin=$prefix/bin
board=$prefix/board
export TERM=dumb STATE_DIRECTORY=$prefix/state
unset TWINWARD_FAULT
mkdir "$STATE_DIRECTORY"
"$bin/twinhost" new "$board" >/dev/null
printf '%s\n' 'handle,real name,voice phone,data phone,password,security level' \
  'SysOp,Sam Sysop,555-0001,555-0001,WIZARD,255' \
  'Alice,Alice Cole,555-0100,555-0101,APPLE,20' \
  'alice,Al Cole,555-0100,,PEAR,10' > "$prefix/accounts.csv"
"$bin/twinhost" import "$board" "$prefix/accounts.csv" >/dev/null
cd "$board"
trace() { local name=$1; shift; strace -f -qq -o "$prefix/trace.$name" "$@"; }
trace prepare "$bin/twinwatch" --prepare . >/dev/null || fail "twinwatch --prepare failed"
trace twinward "$bin/twinward" 3 >/dev/null || fail "twinward 3 failed"
trace twinroll "$bin/twinroll" >/dev/null || fail "twinroll failed"
strace -f -qq -o "$prefix/trace.twinwatch" "$bin/twinwatch" --settle 0.2 --poll 0.5 . >"$prefix/watch.log" 2>&1 &
tracer=$!
for _ in $(seq 100); do grep -q 'following' "$prefix/watch.log" && break; sleep 0.1; done
# The watcher itself is the first process of the trace.
watcher=$(head -n 1 "$prefix/trace.twinwatch" | cut -d ' ' -f 1)
tail -c 1048 DATA/USERFILE.DAT >> DATA/USERFILE.DAT
for _ in $(seq 200); do grep -q 'user 4 ' "$prefix/watch.log" && break; sleep 0.1; done
kill -TERM "$watcher"
wait "$tracer" || fail "twinwatch did not end cleanly: $(cat "$prefix/watch.log")"
watcher=
tracer=
grep -q 'user 4 .*exit 0' "$prefix/watch.log" || fail "twinwatch did not check user 4: $(cat "$prefix/watch.log")"
used=$(cat "$prefix"/trace.* | sed -E 's/^[0-9]+ +//' | sed -nE 's/^([a-z0-9_]+)\(.*/\1/p' | sort -u)
refused=$(comm -23 <(printf '%s\n' "$used") "$allowed")
[ -z "$refused" ] || fail "the programs make system calls the units refuse: $(echo $refused)"
echo "system calls: the $(wc -w <<<"$used") the programs make are all allowed"
