#!/usr/bin/env bash
# Installs a build into a temporary prefix and runs the installed programs
# on a board made by the installed twinhost.
#   install_test.sh CMAKE BUILD_DIR
set -euo pipefail
cmake_cmd=$1
build=$2
prefix=$(mktemp -d /tmp/twin-install-XXXXXX)
trap 'rm -rf "$prefix"' EXIT

fail() { echo "install test: $*" >&2; exit 1; }

"$cmake_cmd" --install "$build" --prefix "$prefix" >/dev/null
for f in bin/twinward bin/twinroll bin/twinhost \
         share/man/man1/twinward.1 share/man/man1/twinroll.1 share/man/man1/twinhost.1 \
         share/doc/twinward/TWINWARD.CFG; do
  [ -f "$prefix/$f" ] || fail "$f not installed"
done
for p in twinward twinroll twinhost; do
  [ -x "$prefix/bin/$p" ] || fail "bin/$p is not executable"
done

# The programs are found on the PATH, as a sysop would run them.
export PATH="$prefix/bin:$PATH"
export TWINWARD_FAKE_TIME="1994-09-06 19:00:00.00"
unset TWINWARD_FAULT NO_COLOR
board="$prefix/board"
twinhost new "$board" --node 1701 >/dev/null
cmp -s "$board/TWINWARD.CFG" "$prefix/share/doc/twinward/TWINWARD.CFG" \
  || fail "the installed sample TWINWARD.CFG differs from the one twinhost writes"
printf '%s\n' 'handle,real name,voice phone,data phone,password,security level' \
  'SysOp,Sam Sysop,555-0001,555-0001,WIZARD,255' \
  'Alice,Alice Cole,555-0100,555-0101,APPLE,20' \
  'alice,Al Cole,555-0100,,PEAR,10' > "$prefix/accounts.csv"
twinhost import "$board" "$prefix/accounts.csv" >/dev/null

cd "$board"
screen=$(twinward 3) || fail "twinward ended with exit code $?"
grep -q 'User #3 Loaded' <<<"$screen" || fail "twinward did not load user 3: $screen"
twinroll >/dev/null || fail "twinroll ended with exit code $?"
[ -f DATA/TWINROLL.TXT ] || fail "twinroll wrote no DATA/TWINROLL.TXT"
mail=$(twinhost mail) || fail "twinhost mail failed"
grep -q 'Subject: Duplicate User Account Report' <<<"$mail" || fail "no sysop report in the mail: $mail"

# The manual pages are well-formed roff, where a formatter is at hand.
if command -v groff >/dev/null; then
  for page in twinward twinroll twinhost; do
    out=$(groff -man -Tutf8 -ww -z "$prefix/share/man/man1/$page.1" 2>&1) \
      || fail "$page.1 does not format"
    [ -z "$out" ] || fail "$page.1: $out"
  done
fi
echo "install test passed"
