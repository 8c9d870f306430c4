#!/bin/sh
# gdb_sessions.sh CFSIM GDB IMAGE LISTING DIR [MODULE]: runs gdb in batch mode against cfsim
# --gdb, with the command files of DIR, and checks what gdb and cfsim said. IMAGE is linked at
# 0x9D000000, where the host's table lies: cfsim loads the code elsewhere, and gdb's symbols must
# follow. MODULE, the touch-panel module's image with its debugging records, adds a session on
# the I2C bus.
set -u
cfsim=$1
gdb=$2
image=$3
listing=$4
dir=$5
module=${6:-}
work=$(mktemp -d)
# KEEP=1 keeps the outputs for a look.
trap '[ -n "${KEEP:-}" ] && echo "outputs in $work" || rm -rf "$work"' EXIT
failures=0

# session NAME COMMANDS INPUT CFSIM-ARGS...: cfsim on INPUT (the image or the listing) on a free
# port, gdb with the command file; leaves NAME.gdb (gdb's output), NAME.out and NAME.err
# (cfsim's) and NAME.status (cfsim's exit status).
session() {
  name=$1
  commands=$2
  input=$3
  shift 3
  "$cfsim" "$input" "$@" --gdb 0 > "$work/$name.out" 2> "$work/$name.err" &
  pid=$!
  port=""
  tries=0
  while [ -z "$port" ] && [ $tries -lt 200 ]; do
    [ -f "$work/$name.err" ] &&
      port=$(sed -n 's/^cfsim: waiting for gdb on 127\.0\.0\.1:\([0-9]*\) .*/\1/p' "$work/$name.err")
    [ -n "$port" ] || sleep 0.05
    tries=$((tries + 1))
  done
  if [ -z "$port" ]; then
    echo "FAIL: $name: cfsim did not say where it waits"
    cat "$work/$name.err"
    kill $pid 2>/dev/null
    failures=$((failures + 1))
    return
  fi
  # gdb reads the symbols of the image cfsim runs, or of IMAGE beside a listing.
  symbols=$input
  case $input in *.bas) symbols=$image ;; esac
  sed -e "s|@PORT@|$port|" -e "s|@IMAGE@|$symbols|" "$dir/$commands" > "$work/$name.cmd"
  timeout 60 "$gdb" -nx -batch -x "$work/$name.cmd" > "$work/$name.gdb" 2>&1
  # cfsim ends by itself once gdb is done with it, whichever way.
  tries=0
  while kill -0 $pid 2>/dev/null && [ $tries -lt 200 ]; do
    sleep 0.05
    tries=$((tries + 1))
  done
  if kill -0 $pid 2>/dev/null; then
    echo "FAIL: $name: cfsim still runs after gdb ended"
    kill $pid
    failures=$((failures + 1))
  fi
  wait $pid
  echo $? > "$work/$name.status"
}

# expect NAME WHAT PATTERN: a line of NAME's output (gdb, out, err, status) matches the
# extended regular expression.
expect() {
  if ! grep -Eq -- "$3" "$work/$1.$2"; then
    echo "FAIL: $1: no line of the $2 output matches: $3"
    sed 's/^/  | /' "$work/$1.$2"
    failures=$((failures + 1))
  fi
}

# expect_not NAME WHAT PATTERN
expect_not() {
  if grep -Eq -- "$3" "$work/$1.$2"; then
    echo "FAIL: $1: a line of the $2 output matches: $3"
    sed 's/^/  | /' "$work/$1.$2"
    failures=$((failures + 1))
  fi
}

# same_report NAME INPUT CFSIM-ARGS...: the report of the session is the one cfsim makes without
# a debugger: stopping, stepping and going on again leave times and counts as they were.
same_report() {
  name=$1
  shift
  "$cfsim" "$@" > "$work/$name.plain" 2>/dev/null
  if ! cmp -s "$work/$name.plain" "$work/$name.out"; then
    echo "FAIL: $name: the report differs from the run without a debugger"
    diff "$work/$name.plain" "$work/$name.out" | sed 's/^/  | /'
    failures=$((failures + 1))
  fi
}

# The calls of one run in one session: breakpoint, bt, finish with a 64-bit result, watchpoints
# on a BASIC argument and a port register, steps through delay slots, a fault, the exit.
session calls calls.gdb "$image" --call main 5 0 --call blink 2 --call branchy --call-basic high_word 0 \
  --call main 99 0
expect calls gdb '^start pc=0x9d03[0-9a-f]{4} a0=0x80000100 a1=0x800001[0-9a-f]{2}$'
expect calls gdb '^Value = 5$'
expect calls gdb '^Breakpoint 2, scale \(v=5, k=0\) at .*debug_target\.c:[0-9]+$'
expect calls gdb '^#1  0x9d03[0-9a-f]{4} in main \(a=0x80000100, b=0x800001[0-9a-f]{2}\) at .*debug_target\.c:[0-9]+$'
expect calls gdb '^Value returned is \$[0-9]+ = 1$'
expect calls gdb '^New value = 18$'
expect calls gdb '^Value returned is \$[0-9]+ = 4294967314$'
expect calls gdb '^Old value = 0$'
expect calls gdb '^New value = 32$'
expect calls gdb '^Old value = 32$'
test "$(grep -c '^New value = 32$' "$work/calls.gdb")" = 2 ||
  { echo "FAIL: calls: LATB should change to 32 twice (the second LATBSET changes nothing)"; failures=$((failures + 1)); }
expect calls gdb '^step 4 v0=0$'
expect calls gdb '^step 16 v0=1$'
expect calls gdb '^returned pc=0xbfc00000 v0=3$'
expect calls gdb '^New value = 21474836480$'
expect calls gdb 'store to 0x00000010, a null pointer'
expect calls gdb '^Program received signal SIGSEGV'
expect calls gdb '^#0  main \(a=0x80000100, b=0x800001[0-9a-f]{2}\) at .*debug_target\.c:21$'
expect calls gdb '^badvaddr: +0x10$'
expect calls gdb '^cause: +0x1c$'
expect calls gdb 'exited with code 01'
expect_not calls gdb "can't find the start of the function"
expect calls status '^1$'
expect calls out '^  result 4294967314 \(64-bit\), arguments after the call: 5, 18$'
expect calls out '^  result 3 '
expect calls out 'ERROR: .*store to 0x00000010'
same_report calls "$image" --call main 5 0 --call blink 2 --call branchy --call-basic high_word 0 --call main 99 0

# A breakpoint inside a wait on the core timer stops at every turn; Ctrl-C stops an endless
# loop; the monitor commands; kill ends the run.
session interrupt interrupt.gdb "$image" --call wait_ticks 100000 --call spin 1
test "$(grep -c '^Breakpoint 1, wait_ticks' "$work/interrupt.gdb")" = 2 ||
  { echo "FAIL: interrupt: the breakpoint in the wait should stop twice"; failures=$((failures + 1)); }
expect interrupt gdb '^simulated time [0-9]{1,2}\.[0-9]{3} us '
expect interrupt gdb 'mfc0[[:space:]]+[a-z0-9]+,c0_count'
expect interrupt gdb '^Value returned is \$[0-9]+ = 10000[0-9]$'
expect interrupt gdb '^Program received signal SIGINT'
expect interrupt gdb '^#0  .*spin \(x=1\) at .*debug_target\.c:[0-9]+$'
expect interrupt gdb '^simulated time [0-9]{5,}\.[0-9]{3} us \([0-9]+ cycles at 40000000 Hz\)'
expect interrupt gdb '^I2C lines: SCL high, SDA high'
expect interrupt gdb '^no I2C transfers so far$'
expect interrupt gdb '^  monitor pins '
expect interrupt gdb "^cfsim has no monitor command 'nonsense'"
expect interrupt status '^1$'
expect interrupt out 'ERROR: the debugger killed the run'

# Detached, the run goes on to its end as without a debugger. The listing with its image beside
# it, this time.
session detach detach.gdb "$listing" --elf "$image" --call main 5 0 --call blink 2
expect detach gdb '^main in section \.text$'
expect detach status '^0$'
same_report detach "$listing" --elf "$image" --call main 5 0 --call blink 2
expect detach out '^  result 2 '

# A debugger that goes away ends the running call and cfsim.
session gone gone.gdb "$image" --call spin 1
expect gone status '^1$'
expect gone out 'ERROR: the debugger went away'

# Join: one block per function, placed as the image lays them out.
session join join.gdb "$image" --join --call-plain blink 2 --call-plain blink 3
expect join gdb '^Breakpoint 1, blink \(n=2\) at .*debug_target\.c:[0-9]+$'
expect join gdb '^#0  blink \(n=2\) at .*debug_target\.c:[0-9]+$'
expect join gdb 'exited normally'
expect join status '^0$'
same_report join "$image" --join --call-plain blink 2 --call-plain blink 3

# Breakpoints on the words other hooks of the machine watch: a stack pointer move, a Count read.
session sites sites.gdb "$image" --call main 5 0 --call main 6 0 --call wait_ticks 1000
expect sites gdb '^second call: \*a=6$'
test "$(grep -c '^Breakpoint 2, .*count' "$work/sites.gdb")" = 2 ||
  { echo "FAIL: sites: the breakpoint on the Count read should stop twice"; failures=$((failures + 1)); }
expect sites gdb '^count calls seen$'
expect sites gdb 'exited normally'
same_report sites "$image" --call main 5 0 --call main 6 0 --call wait_ticks 1000

# Each kind of fault with its signal, at the faulting instruction.
session misaligned fault.gdb "$image" --call misaligned 0x80000100
expect misaligned gdb '^Program received signal SIGBUS'
expect misaligned gdb '^badvaddr: +0x80000101$'
expect misaligned gdb 'exited with code 01'
session illegal fault.gdb "$image" --call illegal
expect illegal gdb '^Program received signal SIGILL'
expect illegal gdb '^cause: +0x28$'
session guard fault.gdb "$image" --call poke 0xA0000010 1
expect guard gdb 'which is interpreter memory'
expect guard gdb '^Program received signal SIGSEGV'
expect guard gdb '^badvaddr: +0xa0000010$'
session trap fault.gdb "$image" --call trap
expect trap gdb '^Program received signal SIGTRAP'
expect trap gdb '^cause: +0x24$'

# The module reads the controller's chip register: the transfer is there to see mid-run.
if [ -n "$module" ]; then
  session module module.gdb "$module" --call main 3 4 --call FT6206_Read_Reg 0xA3 0
  expect module gdb '^Breakpoint 1, FT6206_Read_Reg '
  expect module gdb '^Value returned is \$1 = 6$'
  expect module gdb ' START 70\+ A3\+ RESTART 71\+ 06- STOP$'
  expect module gdb '^I2C lines: SCL high, SDA high$'
  expect module gdb 'exited normally'
  same_report module "$module" --call main 3 4 --call FT6206_Read_Reg 0xA3 0
fi

if [ $failures -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "all gdb sessions passed"
