#!/usr/bin/env bash
# Installs a build into a temporary prefix and checks its systemd units with
# systemd-analyze verify.  Exit 77 (skipped) where verify cannot run here,
# with the reason.
#   units_test.sh CMAKE BUILD_DIR
set -euo pipefail
cmake_cmd=$1
build=$2
if ! command -v systemd-analyze >/dev/null; then
  echo "SKIP: systemd-analyze is not installed (scripts/deps.sh installs Debian's systemd)"
  exit 77
fi
prefix=$(mktemp -d /tmp/twin-units-XXXXXX)
trap 'rm -rf "$prefix"' EXIT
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
  [ -f "$units/$unit" ] || { echo "lib/systemd/system/$unit not installed" >&2; exit 1; }
done
grep -qx "ExecStart=$prefix/bin/twinwatch %f" "$units/twinwatch@.service" \
  || { echo "twinwatch@.service does not start the installed twinwatch" >&2; exit 1; }
# Templates are verified as an instance; every message is a finding.
cd "$units"
out=$(systemd-analyze verify --man=no ./twinwatch@.service ./twinroll@.service ./twinroll@.timer 2>&1) \
  || { echo "systemd-analyze verify failed: $out" >&2; exit 1; }
[ -z "$out" ] || { echo "systemd-analyze verify: $out" >&2; exit 1; }
echo "units verified"
