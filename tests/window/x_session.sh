# Shared by the end-to-end window scripts, sourced after their arguments are read:
#   . x_session.sh NAME
# It skips the test (exit 77) when the X tools are missing, makes the work folder $work, ends
# cfconv ($cfconv_pid) and Xvfb and removes $work on exit, starts Xvfb on a free display, and
# gives fail, wait_for, window_named, has_window and clipboard.

for tool in Xvfb xdotool xclip; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "skipped: $tool is not installed"
    exit 77
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/$1-XXXXXX")
xvfb_pid=""
cfconv_pid=""
cleanup() {
  [ -n "$cfconv_pid" ] && kill "$cfconv_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  [ -f "$work/cfconv.err" ] && sed 's/^/cfconv: /' "$work/cfconv.err"
  exit 1
}

# wait_for SECONDS COMMAND...: retries the command until it succeeds or the time is up.
wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@" >/dev/null 2>&1; do
    [ "$SECONDS" -ge "$deadline" ] && return 1
    sleep 0.1
  done
}

# The id of the one visible window with exactly this title.
window_named() {
  xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | tail -n 1
}
has_window() { [ -n "$(window_named "$1")" ]; }

clipboard() { timeout 5 xclip -o -selection clipboard; }

# Xvfb picks a free display number itself and writes it to descriptor 3.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
wait_for 10 test -s "$work/display" || fail "Xvfb did not start"
export DISPLAY=":$(head -n 1 "$work/display")"
unset WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb
