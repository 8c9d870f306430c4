#!/usr/bin/env bash
# Times cfconv-cli on a 16 MiB text section against objcopy -O ihex on the same image, as whole
# processes, and reports the peak memory of each.   bench/cli_vs_objcopy.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/core/make_bench_image" $((16 << 20)) "$work/big.elf"
cli="$build/converter/cli/cfconv-cli"
objcopy=$(command -v mipsel-linux-gnu-objcopy || command -v objcopy)

hyperfine -N --warmup 2 --runs 15 --export-json "$work/times.json" \
  "env SOURCE_DATE_EPOCH=0 $cli --merge $work/big.elf $work/big.bas" \
  "$objcopy -O ihex $work/big.elf $work/big.hex"

peak() { /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -n 1; }
cli_kib=$(peak "$cli" --merge "$work/big.elf" "$work/big.bas")
objcopy_kib=$(peak "$objcopy" -O ihex "$work/big.elf" "$work/big.hex")
listing_bytes=$(stat -c %s "$work/big.bas")
means=$(grep -o '"mean": [0-9.e-]*' "$work/times.json" | awk '{print $2}' | tr '\n' ' ')
read -r cli_mean objcopy_mean <<<"$means"
awk -v c="$cli_mean" -v o="$objcopy_mean" -v ck="$cli_kib" -v ok="$objcopy_kib" -v lb="$listing_bytes" 'BEGIN {
  printf "cfconv-cli %.3f s, objcopy %.3f s: ratio %.2f\n", c, o, c / o
  printf "peak memory: cfconv-cli %d KiB, objcopy %d KiB; listing %d KiB; cfconv-cli peak / listing = %.2f\n",
         ck, ok, lb / 1024, ck * 1024 / lb
}'
