#!/usr/bin/env bash
# Times cfsim with --profile and with --coverage against the same run without them, as whole
# processes under hyperfine: examples/statistics (eight FLOATs, soft-float helpers) and the
# module's register read (FT6206_Read_Reg after main binds the pins, the bus at work), each once
# and with the call made CALLS times in one run, so that the run's own work outweighs the
# start. Prints each command's mean and the ratio to the plain run.
#   bench/sim/profile_cost.sh [BUILD_DIR]     CALLS=n (200), RUNS=n hyperfine runs (30)
set -euo pipefail
build=${1:-build}
calls=${CALLS:-200}
runs=${RUNS:-30}
cfsim=$build/sim/cfsim
statistics=$build/examples/statistics/statistics
module=$build/module/tapsense_debug
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

repeat() {  # repeat N WORDS...: the words N times
  local n=$1
  shift
  for ((i = 0; i < n; ++i)); do printf '%s ' "$@"; done
}
stats_call="--call statistics [2.,4,4,4,5,5,7,9] 8 0. 0."
read_call="--call-plain FT6206_Read_Reg 0xA3 0"
declare -A cases=(
  ["statistics, 1 call"]="$statistics $stats_call"
  ["statistics, $calls calls"]="$statistics $(repeat "$calls" $stats_call)"
  ["register read, 1 call"]="$module --call main 3 4 $read_call"
  ["register read, $calls calls"]="$module --call main 3 4 $(repeat "$calls" $read_call)"
)
printf '%-28s %12s %12s %12s %8s %8s\n' case plain profile coverage "prof/x" "cov/x"
for name in "statistics, 1 call" "statistics, $calls calls" "register read, 1 call" "register read, $calls calls"; do
  base="$cfsim ${cases[$name]}"
  hyperfine -N -w 3 -r "$runs" --export-json "$work/t.json" \
    "$base" "$base --profile $work/p.out" "$base --coverage $work/c.info" > /dev/null
  python3 - "$name" "$work/t.json" <<'PY'
import json, sys
r = [x["mean"] for x in json.load(open(sys.argv[2]))["results"]]
print(f"{sys.argv[1]:<28} {r[0]*1e3:9.2f} ms {r[1]*1e3:9.2f} ms {r[2]*1e3:9.2f} ms {r[1]/r[0]:8.2f} {r[2]/r[0]:8.2f}")
PY
done
