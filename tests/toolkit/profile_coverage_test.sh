#!/bin/sh
# profile_coverage_test.sh CFSIM IMAGE LISTING SOURCE [MODULE_IMAGE]: cfsim --profile and
# --coverage on the image of SOURCE, read by the viewers' own tools: callgrind_annotate's totals
# and lines, lcov's summary and merge, genhtml's pages. With the module's image, the profile of a
# run whose waits are jumped over is the profile of the run that runs them.
set -u
cfsim=$1
image=$2
listing=$3
source=$4
module=${5:-}
work=$(mktemp -d)
# KEEP=1 keeps the outputs for a look.
trap '[ -n "${KEEP:-}" ] && echo "outputs in $work" || rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
# The line of SOURCE whose comment says TEXT.
line_of() { grep -n "/\* $1 \*/" "$source" | cut -d: -f1; }
body=$(line_of "loop body")
never=$(line_of "never run")
square=$(line_of "square's body")

# run NAME N: the fixture's main with *n = N, its profile, coverage and JSON; cfsim's exit status.
run() {
  "$cfsim" "$image" --call profiled "$2" 0 --profile "$work/$1.out" --coverage "$work/$1.info" \
    --json "$work/$1.json" > "$work/$1.txt" 2> "$work/$1.err"
}
run four 4 || fail "cfsim on the image: $(cat "$work/four.err")"

# callgrind_annotate: the totals are the instructions cfsim reports, and main holds them all.
instructions=$(sed -n 's/.*"instructions": \([0-9]*\).*/\1/p' "$work/four.json")
callgrind_annotate "$work/four.out" > "$work/four.annotated" 2>&1 || fail "callgrind_annotate failed"
total=$(sed -n 's/^\([0-9,]*\) .*PROGRAM TOTALS/\1/p' "$work/four.annotated" | tr -d ,)
[ -n "$instructions" ] && [ "$total" = "$instructions" ] ||
  fail "callgrind_annotate's total is '$total', cfsim ran '$instructions' instructions"
callgrind_annotate --inclusive=yes "$work/four.out" > "$work/four.inclusive" 2>&1
grep -Eq "^[0-9,]+ \(100\.0%\) .*profiled\.c:main$" "$work/four.inclusive" || fail "main is not the whole run inclusive"
# Per line: the loop body calls square 4 times, the line never run has no cost.
grep -Eq "=> .*profiled\.c:square \(4x\)" "$work/four.annotated" || fail "no call of square (4x) under the loop body"
awk -v line="return refuse(*n);" 'index($0, line) && $1 != "." { bad = 1 } END { exit bad }' "$work/four.annotated" ||
  fail "the line never run has a cost"
awk 'index($0, "return x * x;") && $1 ~ /^[0-9,]+$/ { found = 1 } END { exit !found }' "$work/four.annotated" ||
  fail "square's body has no instructions"
grep -q "^summary: $instructions " "$work/four.out" || fail "the profile's summary is not the run's instructions"

# lcov: lines entered as gcov counts them, functions with their calls, what never ran counts 0.
grep -qx "DA:$body,4" "$work/four.info" || fail "the loop body is not entered 4 times: $(grep "DA:$body," "$work/four.info")"
grep -qx "DA:$square,4" "$work/four.info" || fail "square's body is not entered 4 times"
grep -qx "DA:$never,0" "$work/four.info" || fail "the line never run does not count 0"
grep -qx "FNDA:4,square" "$work/four.info" || fail "square is not called 4 times"
grep -qx "FNDA:1,main" "$work/four.info" || fail "main is not called once"
grep -qx "FNDA:0,refuse" "$work/four.info" || fail "the function never called does not count 0"
lcov --summary "$work/four.info" > "$work/four.summary" 2>&1 || fail "lcov --summary failed: $(cat "$work/four.summary")"
grep -Eq "functions\.*: 66\.7% \(2 of 3 functions\)" "$work/four.summary" || fail "lcov's function summary: $(cat "$work/four.summary")"
grep -Eq "lines\.*: [0-9.]+% \([0-9]+ of [0-9]+ lines\)" "$work/four.summary" || fail "lcov's line summary: $(cat "$work/four.summary")"

# lcov -a merges runs: the counts add up.
run two 2 || fail "cfsim on the image with 2"
lcov -q -a "$work/four.info" -a "$work/two.info" -o "$work/merged.info" > "$work/merge.txt" 2>&1 ||
  fail "lcov -a failed: $(cat "$work/merge.txt")"
grep -qx "DA:$body,6" "$work/merged.info" || fail "the merged loop body is not 6: $(grep "DA:$body," "$work/merged.info")"
grep -qx "FNDA:6,square" "$work/merged.info" || fail "the merged calls of square are not 6"

# genhtml renders the merged file with the source.
genhtml -q "$work/merged.info" -o "$work/html" > "$work/genhtml.txt" 2>&1 || fail "genhtml failed: $(cat "$work/genhtml.txt")"
page=$(find "$work/html" -name 'profiled.c.gcov.html' | head -n 1)
[ -n "$page" ] && grep -q "loop body" "$page" || fail "genhtml wrote no page of profiled.c"

# Without the image there are no C lines: a usage error that says so, and no file.
"$cfsim" "$listing" --call profiled 4 0 --profile "$work/none.out" > /dev/null 2> "$work/none.err"
status=$?
[ $status -eq 2 ] || fail "--profile without the image exits $status, not 2"
grep -q "only the image has: give it with --elf IMAGE" "$work/none.err" || fail "no word of the image: $(cat "$work/none.err")"
[ ! -e "$work/none.out" ] || fail "a profile was written without the image"
# With it as --elf the listing's run is the image's.
"$cfsim" "$listing" --elf "$image" --call profiled 4 0 --coverage "$work/elf.info" > /dev/null 2>&1 ||
  fail "--coverage with --elf failed"
cmp -s "$work/elf.info" "$work/four.info" || fail "--elf's coverage differs from the image's"
# A file that cannot be written fails the run and leaves what was there.
mkdir "$work/locked"
echo kept > "$work/locked/profile"
chmod a-w "$work/locked"
"$cfsim" "$image" --call profiled 4 0 --profile "$work/locked/profile" > /dev/null 2> "$work/denied.err"
status=$?
chmod u+w "$work/locked"
if [ "$(id -u)" != 0 ]; then
  [ $status -eq 1 ] || fail "an unwritable profile exits $status, not 1"
  grep -q "cannot write $work/locked/profile" "$work/denied.err" || fail "no word of the unwritable file: $(cat "$work/denied.err")"
  [ "$(cat "$work/locked/profile")" = kept ] || fail "the file there was changed"
fi

# The module: its waits on the core timer jumped over or run, the same profile and coverage.
if [ -n "$module" ]; then
  for skip in "" --no-skip; do
    "$cfsim" "$module" --call main 3 4 --call-plain FT6206_Read_Reg 0xA3 0 --clock 200000000 $skip \
      --profile "$work/module$skip.out" --coverage "$work/module$skip.info" > /dev/null 2>&1 ||
      fail "cfsim on the module $skip"
  done
  cmp -s "$work/module.out" "$work/module--no-skip.out" || fail "the module's profile differs when its waits run"
  cmp -s "$work/module.info" "$work/module--no-skip.info" || fail "the module's coverage differs when its waits run"
  callgrind_annotate "$work/module.out" 2>&1 | grep -q "???:HostPinDrive" || fail "no host service in the module's profile"
fi

[ $failures -eq 0 ] && echo "profile and coverage: all passed"
exit $failures
