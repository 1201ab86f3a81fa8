#!/usr/bin/env bash
# Checks an installed tree (a `cmake --install` prefix, or the usr/ folder of
# the unpacked package): every program, its manual page with the version,
# the documentation, and the programs at work on a board made by the
# installed twinhost.
#   check_installed.sh PREFIX VERSION
set -euo pipefail
prefix=$(cd "$1" && pwd)
version=$2
work=$(mktemp -d /tmp/twin-installed-XXXXXX)
trap 'rm -rf "$work"' EXIT

fail() { echo "installed tree $prefix: $*" >&2; exit 1; }

doc=$prefix/share/doc/twinward
for f in bin/twinward bin/twinroll bin/twinhost \
         share/doc/twinward/TWINWARD.CFG share/doc/twinward/copyright share/doc/twinward/changelog.gz; do
  [ -f "$prefix/$f" ] || fail "$f not installed"
done
zcat "$doc/changelog.gz" | head -n 1 | grep -qF "twinward ($version) " \
  || fail "the changelog does not start with version $version"

# Every program is executable, tells the version and has a manual page whose
# title line shows it; every manual page formats without a warning.
for program in "$prefix"/bin/*; do
  name=${program##*/}
  [ -x "$program" ] || fail "bin/$name is not executable"
  [ "$("$program" --version)" = "$name $version" ] || fail "bin/$name --version does not say $name $version"
  pages=("$prefix"/share/man/man[1-8]/"$name".[1-8].gz)
  [ -f "${pages[0]}" ] || fail "bin/$name has no manual page"
done
for page in "$prefix"/share/man/man[1-8]/*; do
  [[ $page == *.gz ]] || fail "${page#"$prefix"/} is not compressed"
  title=$(zcat "$page" | head -n 1)
  [[ $title =~ ^\.TH\ [A-Z]+\ [1-8]\ \"[^\"]*\"\ \"[a-z]+\ $version\" ]] \
    || fail "${page#"$prefix"/}: the title line does not show version $version: $title"
  if command -v groff >/dev/null; then
    out=$(zcat "$page" | groff -man -Tutf8 -ww -z 2>&1) || fail "${page#"$prefix"/} does not format"
    [ -z "$out" ] || fail "${page#"$prefix"/}: $out"
  fi
done

# The programs are found on the PATH, as a sysop would run them.
export PATH="$prefix/bin:$PATH"
export TWINWARD_FAKE_TIME="1994-09-06 19:00:00.00"
unset TWINWARD_FAULT NO_COLOR
board="$work/board"
twinhost new "$board" --node 1701 >/dev/null
cmp -s "$board/TWINWARD.CFG" "$doc/TWINWARD.CFG" \
  || fail "the installed sample TWINWARD.CFG differs from the one twinhost writes"
printf '%s\n' 'handle,real name,voice phone,data phone,password,security level' \
  'SysOp,Sam Sysop,555-0001,555-0001,WIZARD,255' \
  'Alice,Alice Cole,555-0100,555-0101,APPLE,20' \
  'alice,Al Cole,555-0100,,PEAR,10' > "$work/accounts.csv"
twinhost import "$board" "$work/accounts.csv" >/dev/null

cd "$board"
screen=$(twinward 3) || fail "twinward ended with exit code $?"
grep -q 'User #3 Loaded' <<<"$screen" || fail "twinward did not load user 3: $screen"
twinroll >/dev/null || fail "twinroll ended with exit code $?"
grep -q '#2 Alice' DATA/TWINROLL.TXT 2>/dev/null || fail "twinroll did not list Alice in DATA/TWINROLL.TXT"
mail=$(twinhost mail) || fail "twinhost mail failed"
grep -q 'Subject: Duplicate User Account Report' <<<"$mail" || fail "no sysop report in the mail: $mail"
