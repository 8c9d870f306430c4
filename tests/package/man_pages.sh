#!/usr/bin/env bash
# The manual pages render without a warning from man (all of groff's warnings on), carry the project's version, and
# describe the options that the program's --help lists, no more and no fewer; each program's --version prints the same
# version; cfsim's page and the README describe every field of its JSON.
#   man_pages.sh VERSION MAN_FOLDER PROGRAM...
set -u
version=$1
pages=$2
shift 2
. "$(dirname "$0")/help_options.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# json_fields CFSIM PAGE_TEXT: every field that cfsim --json writes is described in the page's
# JSON OUTPUT section and in the README's JSON table. The calls pass every BASIC type and ask for
# pulses; the module's listing, when built, adds host calls and bus transfers.
json_fields() {
  local listing=$work/fields.bas readme
  readme=$(dirname "$0")/../../README.md
  printf 'CFunction fields\r\n    00000000\r\n    03E00008 00000000\r\nEnd CFunction\r\n' >"$listing"
  "$1" "$listing" --pulses RB5 --json "$work/fields.json" --call fields 1 1.5 '"ab"' '[1.5,2]' \
    --call fields '[1,2]' --call-plain fields 7 >/dev/null 2>&1 || fail "cfsim --json: the calls failed"
  local module=$pages/../../module/tapsense-merge.bas
  if [ -f "$module" ]; then
    "$1" "$module" --json "$work/module.json" --call main 3 4 --call FT6206_Read_Reg 0xA3 0 \
      >/dev/null 2>&1 || fail "cfsim --json: the module's calls failed"
  fi
  sed -n '/^JSON OUTPUT$/,/^[A-Z]/p' "$2" >"$work/json-page.txt"
  sed -n '/^### JSON/,/^## /p' "$readme" >"$work/json-readme.txt"
  [ -s "$work/json-page.txt" ] || fail "cfsim: the page has no JSON OUTPUT section"
  for field in $(cat "$work"/*.json | grep -oE '"[A-Za-z_0-9]+": ' | tr -d '": ' | sort -u); do
    has_word "$work/json-page.txt" "$field" || fail "cfsim --json writes $field, the page's JSON OUTPUT does not describe it"
    has_word "$work/json-readme.txt" "$field" || fail "cfsim --json writes $field, README's JSON table does not describe it"
  done
}

for program in "$@"; do
  name=$(basename "$program")
  page="$pages/$name.1"
  [ -f "$page" ] || { fail "$name: no manual page $page"; continue; }
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=w -E UTF-8 -l "$page" >"$work/$name.txt" 2>"$work/$name.err"
  if [ -s "$work/$name.err" ]; then
    fail "$name: man reports:"
    cat "$work/$name.err"
  fi
  grep -q "cfconv $version" "$work/$name.txt" || fail "$name: the page does not carry version $version"
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" ENVIRONMENT EXAMPLES "SEE ALSO"; do
    grep -q "^$section\$" "$work/$name.txt" || fail "$name: no $section section"
  done

  options=$(help_options "$program")
  [ -n "$options" ] || fail "$name: no options found in --help"
  for option in $options; do
    has_word "$work/$name.txt" "$option" || fail "$name: --help lists $option, the page does not"
  done
  # And the other way round: each option the OPTIONS section describes is one --help lists.
  described=$(sed -n '/^OPTIONS$/,/^[A-Z]/p' "$work/$name.txt" | grep -E '^ {7}-' |
    grep -oE '(^|[ ,])--?[A-Za-z0-9][A-Za-z0-9-]*' | sed 's/^[ ,]*//' | sort -u)
  for option in $described; do
    grep -qx -- "$option" <<<"$options" || fail "$name: the page describes $option, --help does not list it"
  done

  [ "$name" = cfsim ] && json_fields "$program" "$work/$name.txt"

  got=$(env -u DISPLAY -u WAYLAND_DISPLAY "$program" --version 2>&1)
  [ "$got" = "$name $version" ] || fail "$name --version says '$got', not '$name $version'"
done
[ "$failed" = 0 ] && echo "manual pages: no warnings, every option, version $version"
exit "$failed"
