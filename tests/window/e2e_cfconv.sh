#!/usr/bin/env bash
# The real cfconv under a virtual X server, used as a user would: both dialogs answered by
# typing paths, "Merge" then "Join" clicked, the .bas file, the clipboard and the pane checked,
# then the window closed. Exit 77 (skipped) when the X tools are missing.
#   e2e_cfconv.sh CFCONV HELPER OUTPUT_FOLDER
set -u
cfconv=$1
helper=$2
out=$3

. "$(dirname "$0")/x_session.sh" cfconv-e2e

source_path="$work/touch.elf"
"$helper" image "$source_path" || fail "cannot write the image"
mkdir "$work/out"
chosen="$work/out/touch"  # no extension: ".bas" is appended
destination="$chosen.bas"

(cd "$work" && exec "$cfconv") >"$work/cfconv.out" 2>"$work/cfconv.err" &
cfconv_pid=$!

# answer DIALOG_TITLE PATH: types the path into the dialog's file name field and presses Enter.
answer() {
  wait_for 15 has_window "$1" || fail "no dialog titled '$1'"
  local id
  id=$(window_named "$1")
  xdotool windowfocus --sync "$id" 2>/dev/null
  sleep 0.3
  [ -n "${3:-}" ] && command -v import >/dev/null 2>&1 && import -window root "$out/$3" 2>/dev/null
  xdotool type --delay 15 "$2"
  sleep 0.2
  xdotool key Return
  wait_for 10 bash -c "! xdotool search --onlyvisible --name '^$1\$' >/dev/null 2>&1" ||
    fail "dialog '$1' did not close"
}
mkdir -p "$out"
answer '\.ELF file' "$source_path" cfconv-e2e-source-dialog.png
answer '\.BAS file' "$chosen"

wait_for 10 has_window VavovaDevuzo || fail "no main window"
main=$(window_named VavovaDevuzo)
eval "$(xdotool getwindowgeometry --shell "$main")"
[ "$WIDTH" = 780 ] && [ "$HEIGHT" = 640 ] || fail "window is ${WIDTH}x$HEIGHT, not 780x640"

# click X Y: a left click at client coordinates of the main window.
click() { xdotool mousemove --sync --window "$main" "$1" "$2" click 1; }

crlf_end='End CFunction'$'\r'
run_and_check() {  # BUTTON_X MODE_LINE
  rm -f "$work/previous"
  [ -f "$destination" ] && cp "$destination" "$work/previous"
  click "$1" 17
  wait_for 10 test -s "$destination" || fail "$2: no destination file"
  wait_for 10 bash -c "! cmp -s '$destination' '$work/previous'" || fail "$2: file not rewritten"
  wait_for 10 bash -c "timeout 5 xclip -o -selection clipboard | cmp -s - '$destination'" ||
    fail "$2: clipboard differs from the file"
  head -n 1 "$destination" | grep -q "^'  File touch.bas  written " || fail "$2: first line"
  [ "$(tail -n 1 "$destination")" = "$crlf_end" ] || fail "$2: last line"
}
run_and_check 75 merge
grep -q $'^CFunction touch\r$' "$destination" || fail "merge: no CFunction touch block"
# The window alone after a Merge: the picture the AppStream metadata shows.
command -v import >/dev/null 2>&1 && import -window "$main" "$out/cfconv-screenshot.png" 2>/dev/null
cp "$destination" "$work/merge.bas"
run_and_check 220 join
grep -q $'^CFunction TouchRead\r$' "$destination" || fail "join: no CFunction TouchRead block"
grep -q $'^CFunction main\r$' "$destination" && fail "join: main is in the output"

mkdir -p "$out"
if command -v import >/dev/null 2>&1; then
  import -window root "$out/cfconv-e2e.png" 2>/dev/null || echo "note: no screenshot"
elif command -v xwd >/dev/null 2>&1; then
  xwd -root -silent -out "$out/cfconv-e2e.xwd" || echo "note: no screenshot"
fi

# "Help" shows its box over the window; Enter closes it.
click 520 17
wait_for 10 has_window 'Help:' || fail "no help box"
sleep 0.3
command -v import >/dev/null 2>&1 && import -window root "$out/cfconv-e2e-help.png" 2>/dev/null
xdotool key Return
wait_for 10 bash -c "! xdotool search --onlyvisible --name '^Help:\$' >/dev/null 2>&1" ||
  fail "the help box did not close"

# The pane, read the way a user would copy it: click into it, select all, copy.
click 300 300
xdotool key ctrl+a ctrl+c
wait_for 5 bash -c "timeout 5 xclip -o -selection clipboard | grep -q 'Using join Mode'" ||
  fail "the pane text did not reach the clipboard"
clipboard >"$work/pane.txt"
[ "$(sed -n 1p "$work/pane.txt")" = "'  processing $source_path" ] || fail "pane line 1"
[ "$(sed -n 2p "$work/pane.txt")" = "'  saving to  $destination" ] || fail "pane line 2"
[ "$(sed -n 4p "$work/pane.txt")" = "'  Using join Mode" ] || fail "pane line 4"
[ "$(grep -c "^'  processing" "$work/pane.txt")" = 1 ] || fail "pane not cleared between runs"
tr -d '\r' <"$destination" >"$work/listing.txt"
while IFS= read -r line; do
  grep -qxF -- "$line" "$work/pane.txt" || fail "pane lacks the listing line '$line'"
done <"$work/listing.txt"

# The close request, as the title bar's close button sends it, ends the program with status 0.
"$helper" close "$main" || fail "cannot send the close request"
for _ in $(seq 100); do
  kill -0 "$cfconv_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$cfconv_pid" 2>/dev/null && fail "cfconv still runs after the close request"
wait "$cfconv_pid"
status=$?
cfconv_pid=""
[ "$status" = 0 ] || fail "exit status $status"
echo "end-to-end run passed; screenshot in $out"
