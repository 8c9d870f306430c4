#!/usr/bin/env bash
# Times whole cfsim runs of the calls that are long on the chip or never end: a wait for a port
# pin nothing drives (while (!(PORTB & 1 << 8)) {}), the same with a counter in the loop, a
# register read of the module while the device holds SCL low (35 time-outs of 5 s), and two
# runaway loops that the instruction budget ends (one toggling a pin through the host's
# services, one reading PORTB and counting). Prints the wall time and the line that ended each.
#   bench/sim/long_calls.sh [BUILD_DIR]      CFSIM=PATH times another cfsim than the build's
set -euo pipefail
build=${1:-build}
cfsim=${CFSIM:-$build/sim/cfsim}
module=$build/module/tapsense-merge.bas
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

block() {  # NAME WORDS...: a listing of one block entered at its first word
  local name=$1
  shift
  printf 'CFunction %s\n  00000000\n  %s\nEnd CFunction\n' "$name" "$*" >"$work/$name.bas"
}
block portb 3C08BF88 8D096120 31290100 1120FFFD 00000000 03E00008 00000000
block count 3C08BF88 8D096120 25290001 1000FFFD 00000000
block toggle 3C109D00 8E19001C 24040005 0320F809 2405FFFD 8E19001C 24040005 0320F809 2405FFFE 1000FFF7 00000000
block runaway 3C08BF88 8D096120 254A0001 1000FFFD 00000000

run() {  # LABEL ARGS...
  local label=$1 start end
  shift
  start=$(date +%s.%N)
  local out
  out=$("$cfsim" "$@" 2>&1 || true)
  end=$(date +%s.%N)
  printf '%-28s %8.2f s  %s\n' "$label" "$(awk "BEGIN { print $end - $start }")" \
    "$(grep -E 'ERROR|result' <<<"$out" | tail -n 1 | sed 's/^ *//' | cut -c1-110)"
}
run "PORTB wait" "$work/portb.bas" --call portb
run "PORTB wait with a counter" "$work/count.bas" --call count
if [[ -f $module ]]; then
  run "read with SCL held low" "$module" --device hold --call main 3 4 --call FT6206_Read_Reg 0xA3 0
fi
run "runaway: toggling a pin" "$work/toggle.bas" --pins 5,6 --no-services --max-records 100 --call toggle
run "runaway: reading PORTB" "$work/runaway.bas" --call runaway
