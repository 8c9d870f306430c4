#!/usr/bin/env bash
# What cfsim --gdb costs a run: the same calls without a debugger, with gdb attached and no
# breakpoint set, and with one breakpoint set that is never hit (in code that does not run: the
# module's FT6206_Write_Reg, statistics' "return 0"), on two workloads long enough for the
# emulation to dominate: the module's
# register read with every wait run instruction by instruction (--no-skip, a clock stretch of
# 2 s), and examples/statistics called 100 times on 2000 FLOATs. The plain run's wall time is the
# whole process's; a gdb run's from gdb's "continue" to its seeing the exit, so that gdb's own
# start-up is left out. Beside it, cfsim's processor time (user and system, the whole process),
# which a busy machine does not blur. Prints the median of ROUNDS runs (5) of each, and the
# ratios to the plain run.
#   bench/sim/gdb_overhead.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
rounds=${ROUNDS:-5}
cfsim=$build/sim/cfsim
gdb=$(command -v gdb-multiarch)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --build "$build" --target cfsim tapsense_listings statistics_cfunction >/dev/null

now() { date +%s.%N; }

# cpu: the processor seconds /usr/bin/time wrote to $work/cpu.
cpu() { awk '{print $1 + $2}' "$work/cpu"; }

# plain ARGS...: "WALL CPU" seconds of one whole run.
plain() {
  local t0 t1
  t0=$(now)
  /usr/bin/time -o "$work/cpu" -f "%U %S" "$cfsim" "$@" >/dev/null
  t1=$(now)
  echo "$(echo "$t1 - $t0" | bc -l) $(cpu)"
}

# attached IMAGE BREAK ARGS...: "WALL CPU" seconds, the wall time from "continue" to the exit
# seen by gdb, with IMAGE loaded and a breakpoint at BREAK (a gdb location) or none ("-").
attached() {
  local image=$1 where=$2
  shift 2
  rm -f "$work/err" "$work/t0" "$work/t1"
  /usr/bin/time -o "$work/cpu" -f "%U %S" "$cfsim" "$@" --gdb 0 >/dev/null 2>"$work/err" &
  local pid=$! port=""
  while [ -z "$port" ]; do
    [ -f "$work/err" ] && port=$(sed -n 's/^cfsim: waiting for gdb on 127\.0\.0\.1:\([0-9]*\) .*/\1/p' "$work/err")
    [ -n "$port" ] || sleep 0.02
  done
  {
    echo "file $image"
    echo "target remote :$port"
    [ "$where" = - ] || echo "break $where"
    echo "python import time; open('$work/t0', 'w').write(repr(time.time()))"
    echo "continue"
    echo "python import time; open('$work/t1', 'w').write(repr(time.time()))"
  } > "$work/cmd"
  "$gdb" -nx -batch -x "$work/cmd" >/dev/null 2>&1
  wait $pid || true
  echo "$(echo "$(cat "$work/t1") - $(cat "$work/t0")" | bc -l) $(cpu)"
}

# median COLUMN: the median of that column of the lines read.
median() { awk -v c="$1" '{print $c}' | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

# row NAME IMAGE BREAK ARGS...: the three timings of one workload, and their ratios to the
# plain run.
row() {
  local name=$1 image=$2 where=$3
  shift 3
  : > "$work/plain"
  : > "$work/none"
  : > "$work/break"
  for _ in $(seq "$rounds"); do
    plain "$@" >> "$work/plain"
    attached "$image" - "$@" >> "$work/none"
    attached "$image" "$where" "$@" >> "$work/break"
  done
  local line="" pw pc w c
  pw=$(median 1 < "$work/plain")
  pc=$(median 2 < "$work/plain")
  line=$(printf '%-24s %6.3f s %6.3f s' "$name" "$pw" "$pc")
  for kind in none break; do
    w=$(median 1 < "$work/$kind")
    c=$(median 2 < "$work/$kind")
    line+=$(printf '   %6.3f s (%4.2fx) %6.3f s (%4.2fx)' "$w" "$(echo "$w / $pw" | bc -l)" "$c" "$(echo "$c / $pc" | bc -l)")
  done
  echo "$line"
}

printf '%-24s %17s   %-34s   %-34s\n' "" "plain: wall, cpu" "--gdb, no breakpoint: wall, cpu" "--gdb, one breakpoint: wall, cpu"
row "module register read" "$build/module/tapsense" FT6206_Write_Reg "$build/module/tapsense-merge.bas" \
  --elf "$build/module/tapsense" --no-skip --device stretch:2000000 --call main 3 4 --call FT6206_Read_Reg 0xA3 0
values="[$(seq -s, 1 2000)]"
calls=()
for _ in $(seq 100); do calls+=(--call main "$values" 2000 0.0 0.0); done
# The first word objdump gives to line 29 ("return 0"), which no call with a count runs.
stats=$build/examples/statistics/statistics
unrun=$(mipsel-linux-gnu-objdump -d -l "$stats" | awk '/statistics\.c:29$/ {getline; sub(":", "", $1); print "*0x" $1; exit}')
row "statistics, 100 calls" "$stats" "$unrun" \
  "$build/examples/statistics/statistics.bas" --elf "$build/examples/statistics/statistics" "${calls[@]}"
