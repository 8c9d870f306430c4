#!/usr/bin/env bash
# Makes the Debian package from the built tree, as scripts/dev package does, into OUT_FOLDER.
#   package_build.sh CPACK BUILD_FOLDER OUT_FOLDER EXPECTED_FILE_NAME
set -u
# The tools' temporary files (lintian leaves some) go into a folder of the script's own.
TMPDIR=$(mktemp -d) && export TMPDIR && trap 'rm -rf "$TMPDIR"' EXIT
cpack=$1
build=$2
out=$3
expected=$4
rm -rf "$out"
if ! "$cpack" --config "$build/CPackConfig.cmake" -B "$out" >"$out.log" 2>&1; then
  cat "$out.log"
  echo "FAIL: cpack"
  exit 1
fi
debs=$(cd "$out" && ls -- *.deb 2>/dev/null)
[ "$debs" = "$expected" ] || { echo "FAIL: cpack made '$debs', not $expected"; exit 1; }
echo "made $out/$expected"
