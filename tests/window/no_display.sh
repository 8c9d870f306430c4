#!/usr/bin/env bash
# Without a display cfconv says so in one line on stderr and ends with status 1.
#   no_display.sh CFCONV
set -u
err=$(mktemp)
trap 'rm -f "$err"' EXIT
for display in "" ":1999"; do
  env -u WAYLAND_DISPLAY DISPLAY="$display" QT_QPA_PLATFORM=xcb timeout 20 "$1" </dev/null 2>"$err" >/dev/null
  status=$?
  lines=$(wc -l <"$err")
  if [ "$status" != 1 ] || [ "$lines" != 1 ] || ! grep -q "no display" "$err"; then
    echo "FAIL with DISPLAY='$display': status $status, stderr:"
    cat "$err"
    exit 1
  fi
done
echo "no display: status 1 and one line on stderr"
