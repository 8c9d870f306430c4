#!/usr/bin/env bash
# Code size and instructions of the two compilers add_cfunction offers, on the examples and the
# float fixtures: each is built twice from the installed toolkit (COMPILER GCC, COMPILER CLANG),
# and each listing's words are counted and a call of it run under cfsim. A Markdown table on
# stdout.
#   bench/compilers/gcc_vs_clang.sh [BUILD_DIR]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SOURCE_DATE_EPOCH=0

cmake --build "$build" >/dev/null
cmake --install "$build" --prefix "$work/prefix" >/dev/null
cfsim="$work/prefix/bin/cfsim"

# name | sources | cfsim arguments of the measured call
cases=(
  "addints|examples/add/addints.c|--call main 40 2"
  "divmod|examples/divide/divmod.c|--call main 1000000000007 1000 0"
  "lcm|examples/calls/lcm.c examples/calls/gcd.c|--call main 1071 462"
  "dayofyear|examples/table/dayofyear.c|--call main 31 12 2000"
  "reverse|examples/reverse/reverse.c|--call main '\"PIC32\"'"
  "calibrate|examples/calibrate/calibrate.c|--option TOUCH_XSCALE=0.125 --option TOUCH_YSCALE=0.25 --call main 100 200 0.0 0.0"
  "statistics|examples/statistics/statistics.c|--call main [0.1,0.2,0.3,1e-3,12345.678] 5 0.0 0.0"
  "pulses|examples/pulses/pulses.c|--call main 20 2000 3000"
  "softi2c|examples/softi2c/softi2c.c|--i2c-pins RB8,RB9 --call main 0x38 0xA3"
  "floatconstants|tests/toolkit/fixtures/float_constants.c|--call-basic measure 254 9"
  "floatprobe|tests/toolkit/fixtures/float_probe.c|"
)

project="$work/project"
mkdir -p "$project"
{
  echo "cmake_minimum_required(VERSION 3.25)"
  echo "project(compilers LANGUAGES NONE)"
  echo "find_package(CFunction REQUIRED)"
  for c in "${cases[@]}"; do
    IFS='|' read -r name sources _ <<<"$c"
    paths=""
    for s in $sources; do paths+=" $root/$s"; done
    for compiler in GCC CLANG; do
      echo "add_cfunction(${name}_${compiler} SOURCES$paths COMPILER $compiler)"
    done
  done
} >"$project/CMakeLists.txt"
cmake -S "$project" -B "$project/build" -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
# A CFunction that one compiler cannot build shows as such in the table.
cmake --build "$project/build" -j8 -- -k >/dev/null 2>&1 || true

words() { sed -n 's/.*block [^:]*: \([0-9]*\) words.*/\1/p' | head -n 1; }
instructions() { sed -n 's/.*), \([0-9]*\) instructions.*/\1/p' | head -n 1; }

echo "| CFunction | GCC words | clang words | GCC instructions | clang instructions | call |"
echo "|---|---:|---:|---:|---:|---|"
for c in "${cases[@]}"; do
  IFS='|' read -r name _ call <<<"$c"
  row="| $name"
  sizes="" counts=""
  for compiler in GCC CLANG; do
    listing="$project/build/${name}_${compiler}.bas"
    if [ ! -f "$listing" ]; then
      sizes+=" | does not build"
      counts+=" | "
      continue
    fi
    out=$(eval "\"$cfsim\" \"$listing\" ${call:---call main 0 0}" 2>&1 || true)
    sizes+=" | $(words <<<"$out")"
    if [ -n "$call" ]; then counts+=" | $(instructions <<<"$out")"; else counts+=" | "; fi
  done
  echo "$row$sizes$counts | ${call:-(size only)} |"
done
