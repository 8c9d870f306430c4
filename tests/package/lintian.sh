#!/usr/bin/env bash
# Debian's package checker finds no error in the package; its other tags are printed.
#   lintian.sh DEB
set -u
# The tools' temporary files (lintian leaves some) go into a folder of the script's own.
TMPDIR=$(mktemp -d) && export TMPDIR && trap 'rm -rf "$TMPDIR"' EXIT
command -v lintian >/dev/null || { echo "skipped: lintian is not installed"; exit 77; }
# lintian's own notice about running as root, as CI does, is left out.
lintian --fail-on error --display-info "$1" 2> >(grep -v 'root privileges' >&2)
status=$?
[ "$status" = 0 ] || { echo "FAIL: lintian reports errors"; exit 1; }
echo "lintian: no errors"
