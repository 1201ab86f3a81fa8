#!/usr/bin/env bash
# Installs a build into a temporary prefix and checks the installed tree
# (scripts/check_installed.sh).
#   install_test.sh CMAKE BUILD_DIR VERSION
set -euo pipefail
cmake_cmd=$1
build=$2
version=$3
prefix=$(mktemp -d /tmp/twin-install-XXXXXX)
trap 'rm -rf "$prefix"' EXIT
# The install builds what is missing, as after a build of some targets
# only: the generated sample settings file here.
rm -f "$build/TWINWARD.CFG"
"$cmake_cmd" --install "$build" --prefix "$prefix" >/dev/null
bash "$(dirname "$0")/check_installed.sh" "$prefix" "$version"
[ -f "$prefix/etc/default/twinward" ] || { echo "etc/default/twinward not installed" >&2; exit 1; }
echo "install test passed"
