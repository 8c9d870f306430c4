#!/usr/bin/env bash
# Times "cfconv-cli --merge" against "objcopy -O ihex" (a tool that writes about as many bytes)
# and against the plain-C floor program bench/floor/listing_floor, as whole processes, over a
# table of images: the module, 2 KiB, 128 KiB and 512 KiB of compiled code (bench/code), 512 KiB
# of compiled code with about 3 000 warnings (division traps, calls out of a BAL's reach), 1 MiB
# and 16 MiB of random words, and 16 MiB of random words that are one function. Each round is
# one hyperfine run of the three commands, then one of cfconv-cli and objcopy with hyperfine
# pinned to two processors (taskset; they inherit it); a round's ratio is the median time of
# cfconv-cli over that of the other command, and the table shows the median of the rounds'
# ratios, so that a slow stretch of the machine hits both sides. It also shows each program's
# peak memory, and cfconv-cli's peak over the listing's size.
#   bench/cli_vs_objcopy.sh [BUILD_DIR [IMAGE_NAME...]]      ROUNDS=n sets the rounds (11),
#   CLI=PATH times another cfconv-cli than the build folder's, CPUS=a,b the two processors
#   (the first two the shell may use); TMPDIR=/dev/shm keeps the disk's own delays out of it;
#   MODE=join times "cfconv-cli --join" instead (the floor program still writes the Merge
#   listing, so its column is then only a guide).
set -euo pipefail
build=${1:-build}
shift || true
rounds=${ROUNDS:-11}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SOURCE_DATE_EPOCH=0

cli=${CLI:-$build/converter/cli/cfconv-cli}
mode=${MODE:-merge}
[[ $mode == merge || $mode == join ]] || { echo "MODE is merge or join, not $mode" >&2; exit 2; }
# The processors the shell may use, one a line ("0-3,8" as 0 1 2 3 8).
allowed() { taskset -cp $$ | sed 's/.*: //' | tr ',' '\n' | awk -F- '{for (c = $1; c <= ($2 == "" ? $1 : $2); ++c) print c}'; }
cpus=${CPUS:-$(allowed | head -n 2 | paste -sd,)}
floor="$build/bench/floor/listing_floor"
objcopy=$(command -v mipsel-linux-gnu-objcopy || command -v objcopy)
cmake --build "$build" --target cfconv-cli listing_floor make_bench_image >/dev/null
if cmake --build "$build" --target bench_code_images >/dev/null 2>&1; then have_code=1; else have_code=0; fi

# name, path, hyperfine runs per round
images=()
add() { [[ -f $2 ]] && images+=("$1 $2 $3") || echo "skipped $1: no $2" >&2; }
[[ -f $build/module/tapsense ]] && add module "$build/module/tapsense" 40
if ((have_code)); then
  add code-2k "$build/bench/code/code_2k.elf" 40
  add code-128k "$build/bench/code/code_128k.elf" 20
  add code-512k "$build/bench/code/code_512k.elf" 10
  add warn-512k "$build/bench/code/code_512k_warnings.elf" 10
fi
"$build/bench/core/make_bench_image" $((1 << 20)) "$work/random-1m.elf"
"$build/bench/core/make_bench_image" $((16 << 20)) "$work/random-16m.elf"
"$build/bench/core/make_bench_image" $((16 << 20)) "$work/one-16m.elf" 1
add random-1m "$work/random-1m.elf" 10
add random-16m "$work/random-16m.elf" 3
# One function, main: Join leaves main out, so that image has no Join listing.
[[ $mode == join ]] || add one-16m "$work/one-16m.elf" 3

wanted=" $* "
median() { sort -g | awk '{v[NR] = $1} END {print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
peak() { /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -n 1; }

echo "mode: $mode, two processors: $cpus"
printf '%-11s %9s %9s %9s %9s %7s %8s %9s %9s %9s %9s %9s %9s %8s\n' image text_KiB cli_ms objcopy_ms floor_ms \
  cli/obj cli/floor cli2_ms obj2_ms cli/obj2 cli_KiB obj_KiB floor_KiB cli/list
for entry in "${images[@]}"; do
  read -r name image runs <<<"$entry"
  [[ $wanted == "  " || $wanted == *" $name "* ]] || continue
  mkdir -p "$work/floor"
  : >"$work/ratios"
  for ((r = 0; r < rounds; ++r)); do
    hyperfine -N --style none --warmup 1 --runs "$runs" --export-json "$work/round.json" \
      "$cli --$mode $image $work/out.bas" \
      "$objcopy -O ihex $image $work/out.hex" \
      "$floor $image $work/floor/out.bas" >/dev/null 2>"$work/hyperfine.err" || { cat "$work/hyperfine.err" >&2; exit 1; }
    grep -o '"median": [0-9.e-]*' "$work/round.json" | awk '{print $2}' | tr '\n' ' ' >>"$work/ratios"
    taskset -c "$cpus" hyperfine -N --style none --warmup 1 --runs "$runs" --export-json "$work/round.json" \
      "$cli --$mode $image $work/out.bas" \
      "$objcopy -O ihex $image $work/out.hex" >/dev/null 2>"$work/hyperfine.err" || { cat "$work/hyperfine.err" >&2; exit 1; }
    grep -o '"median": [0-9.e-]*' "$work/round.json" | awk '{print $2}' | tr '\n' ' ' >>"$work/ratios"
    echo >>"$work/ratios"
  done
  [[ $mode == join ]] || cmp -s "$work/out.bas" "$work/floor/out.bas" || echo "$name: the floor program's listing differs" >&2
  cli_ms=$(awk '{print $1 * 1000}' "$work/ratios" | median)
  objcopy_ms=$(awk '{print $2 * 1000}' "$work/ratios" | median)
  floor_ms=$(awk '{print $3 * 1000}' "$work/ratios" | median)
  vs_objcopy=$(awk '{print $1 / $2}' "$work/ratios" | median)
  vs_floor=$(awk '{print $1 / $3}' "$work/ratios" | median)
  cli2_ms=$(awk '{print $4 * 1000}' "$work/ratios" | median)
  objcopy2_ms=$(awk '{print $5 * 1000}' "$work/ratios" | median)
  vs_objcopy2=$(awk '{print $4 / $5}' "$work/ratios" | median)
  cli_kib=$(peak "$cli" --"$mode" "$image" "$work/out.bas")
  objcopy_kib=$(peak "$objcopy" -O ihex "$image" "$work/out.hex")
  floor_kib=$(peak "$floor" "$image" "$work/floor/out.bas")
  listing_bytes=$(stat -c %s "$work/out.bas")
  text_hex=$(readelf -SW "$image" | sed -n 's/.*\] \.text *PROGBITS *[0-9a-f]* [0-9a-f]* \([0-9a-f]*\).*/\1/p' | head -n 1)
  text_bytes=$((16#$text_hex))
  awk -v n="$name" -v t="$text_bytes" -v c="$cli_ms" -v o="$objcopy_ms" -v f="$floor_ms" -v ro="$vs_objcopy" \
      -v rf="$vs_floor" -v c2="$cli2_ms" -v o2="$objcopy2_ms" -v r2="$vs_objcopy2" -v ck="$cli_kib" -v ok="$objcopy_kib" -v fk="$floor_kib" -v lb="$listing_bytes" 'BEGIN {
    printf "%-11s %9.1f %9.2f %9.2f %9.2f %7.2f %8.2f %9.2f %9.2f %9.2f %9d %9d %9d %8.2f\n",
           n, t / 1024, c, o, f, ro, rf, c2, o2, r2, ck, ok, fk, ck * 1024 / lb
  }'
done
