#!/usr/bin/env bash
# Builds the Debian package (scripts/package.sh), checks it with lintian,
# unpacks it into a scratch root and checks the unpacked tree and programs
# (scripts/check_installed.sh).  Exit code 77 (skipped) when the Debian tools
# are missing outside CI; in CI (CI set) that is a failure.
#   package_test.sh BUILD_DIR VERSION
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1
version=$2
fail() { echo "package test: $*" >&2; exit 1; }

for tool in lintian dpkg-deb dpkg-shlibdeps file; do
  if ! command -v "$tool" >/dev/null; then
    [ -n "${CI:-}" ] && fail "$tool is missing (scripts/deps.sh --test installs it)"
    echo "package test skipped: $tool is missing (scripts/deps.sh --test installs it)"
    exit 77
  fi
done

deb=$(bash "$here/package.sh" "$build")
arch=$(dpkg --print-architecture)
[ "${deb##*/}" = "twinward_${version}_${arch}.deb" ] || fail "the package is named ${deb##*/}"
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = twinward ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
# The dependencies are those dpkg-shlibdeps finds in the programs.
grep -q 'libc6 (>= ' <<<"$(field Depends)" || fail "Depends: $(field Depends) (no libc6 from shlibdeps)"

# No error and no warning.  Left, at level info:
#   spelling-error-in-binary proceedure: "new user sign-up proceedure." is
#   the board's own notice text, which the notices must keep byte for byte.
report=$(lintian --fail-on error,warning --display-info "$deb" 2>&1) && found=0 || found=$?
grep -v '^running with root privileges is not recommended!$' <<<"$report" || true
[ "$found" = 0 ] || fail "lintian found errors or warnings (above)"

root=$(mktemp -d /tmp/twin-package-XXXXXX)
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"
bash "$here/check_installed.sh" "$root/usr" "$version"

# The units' settings: a commented example that sets nothing, kept as the
# sysop's on upgrades.
defaults=$root/etc/default/twinward
[ -f "$defaults" ] || fail "/etc/default/twinward is not in the package"
! grep -qvE '^(#.*)?$' "$defaults" || fail "/etc/default/twinward sets something: $(grep -vE '^(#.*)?$' "$defaults")"
[ "$(dpkg-deb --info "$deb" conffiles)" = /etc/default/twinward ] \
  || fail "the conffiles are not /etc/default/twinward alone: $(dpkg-deb --info "$deb" conffiles)"

# The copyright file, in Debian's machine-readable form: the MIT licence
# (Expat) of LICENSE, word for word, and the package's maintainer.
copyright=$root/usr/share/doc/twinward/copyright
grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$copyright" \
  || fail "the copyright file is not in the machine-readable format"
grep -qx 'Copyright: 2026 The TwinWard authors' "$copyright" || fail "the copyright file names other holders"
grep -qx 'License: Expat' "$copyright" || fail "the copyright file does not grant the MIT (Expat) licence"
[ "$(sed -n 's/^Upstream-Contact: //p' "$copyright")" = "$(field Maintainer)" ] \
  || fail "the copyright file's contact is not the maintainer $(field Maintainer)"
licence=$(sed -n '/^License: Expat$/,/^$/p' "$copyright" | sed '1d; s/^ //; s/^\.$//')
[ "$licence" = "$(sed -n '/^Permission is hereby granted/,$p' "$here/../LICENSE")" ] \
  || fail "the licence text of the copyright file differs from LICENSE"
grep -qx 'Copyright (c) 2026 The TwinWard authors' "$here/../LICENSE" || fail "LICENSE names other holders"

# The systemd units are there and start the packaged programs.
units=$root/usr/lib/systemd/system
for unit in twinwatch@.service twinroll@.service twinroll@.timer; do
  [ -f "$units/$unit" ] || fail "/usr/lib/systemd/system/$unit is not in the package"
done
while IFS= read -r line; do
  program=${line#*:ExecStart=}
  program=${program%% *}
  [[ $program == /usr/bin/* && -x $root$program ]] || fail "${line#"$root"} starts no packaged program"
done < <(grep -H '^ExecStart=' "$units"/*)

# A packaged program is a release build: the fault-injection variable of the
# test builds does nothing.
board=$root/board
"$root/usr/bin/twinhost" new "$board" >/dev/null
printf '%s\n' 'handle,real name,voice phone,data phone,password,security level' \
  'SysOp,Sam Sysop,555-0001,555-0001,WIZARD,255' > "$root/accounts.csv"
"$root/usr/bin/twinhost" import "$board" "$root/accounts.csv" >/dev/null
(cd "$board" && TWINWARD_FAULT=1 "$root/usr/bin/twinroll" >/dev/null) \
  || fail "the packaged twinroll obeys TWINWARD_FAULT (built with the fault seam)"
echo "package test passed: ${deb##*/}"
