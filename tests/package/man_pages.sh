#!/usr/bin/env bash
# The manual pages render without a warning from man (all of groff's warnings on), carry the project's version, and
# describe the options that the program's --help lists, no more and no fewer; each program's --version prints the same
# version.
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

  got=$(env -u DISPLAY -u WAYLAND_DISPLAY "$program" --version 2>&1)
  [ "$got" = "$name $version" ] || fail "$name --version says '$got', not '$name $version'"
done
[ "$failed" = 0 ] && echo "manual pages: no warnings, every option, version $version"
exit "$failed"
