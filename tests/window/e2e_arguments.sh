#!/usr/bin/env bash
# cfconv started on files, as a file manager or a shell starts it: no dialog is shown, the pane
# holds the lines of "New", and "Merge" writes the destination named on the command line (".bas"
# appended, relative to the working folder). Exit 77 (skipped) when the X tools are missing.
#   e2e_arguments.sh CFCONV HELPER
set -u
cfconv=$1
helper=$2

. "$(dirname "$0")/x_session.sh" cfconv-args

"$helper" image "$work/touch.elf" || fail "cannot write the image"
mkdir "$work/out"
(cd "$work" && exec "$cfconv" touch.elf out/driver) >"$work/cfconv.out" 2>"$work/cfconv.err" &
cfconv_pid=$!

wait_for 15 has_window VavovaDevuzo || fail "no main window"
main=$(window_named VavovaDevuzo)
sleep 0.5
has_window '\.ELF file' && fail "the source dialog opened although SOURCE was given"
has_window '\.BAS file' && fail "the destination dialog opened although DESTINATION was given"

xdotool mousemove --sync --window "$main" 75 17 click 1
destination="$work/out/driver.bas"
wait_for 10 test -s "$destination" || fail "Merge wrote no $destination"
wait_for 10 bash -c "timeout 5 xclip -o -selection clipboard | cmp -s - '$destination'" ||
  fail "the clipboard differs from the file"
grep -q $'^CFunction driver\r$' "$destination" || fail "no CFunction driver block"

# The pane's first lines, read the way a user copies them.
xdotool mousemove --sync --window "$main" 300 300 click 1
xdotool key ctrl+a ctrl+c
wait_for 5 bash -c "timeout 5 xclip -o -selection clipboard | grep -q 'Using merge Mode'" ||
  fail "the pane text did not reach the clipboard"
timeout 5 xclip -o -selection clipboard >"$work/pane.txt"
[ "$(sed -n 1p "$work/pane.txt")" = "'  processing $work/touch.elf" ] || fail "pane line 1"
[ "$(sed -n 2p "$work/pane.txt")" = "'  saving to  $destination" ] || fail "pane line 2"

"$helper" close "$main" || fail "cannot send the close request"
wait_for 10 bash -c "! kill -0 $cfconv_pid" || fail "cfconv still runs after the close request"
wait "$cfconv_pid"
status=$?
cfconv_pid=""
[ "$status" = 0 ] || fail "exit status $status"
echo "cfconv on the command line's files: no dialog, Merge wrote $destination"
