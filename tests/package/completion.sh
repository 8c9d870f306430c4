#!/usr/bin/env bash
# Bash completion as a user meets it: with bash-completion loaded, TAB after "-" offers every
# long option that the program's --help lists, and the values and files complete.
#   completion.sh COMPLETION_FOLDER PROGRAM...
# Exit 77 (skipped) without bash-completion.
set -u
folder=$1
shift
main=/usr/share/bash-completion/bash_completion
[ -f "$main" ] || { echo "skipped: bash-completion is not installed"; exit 77; }
. "$(dirname "$0")/help_options.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
touch "$work/touch.elf" "$work/touch.bas"

# complete WORD...: what TAB offers for the last word, one a line, in a fresh bash.
complete_words() {
  bash -c '
    . "$1"; . "$2/$(basename "$3")"
    PATH=$(dirname "$3"):$PATH
    shift 2
    COMP_WORDS=("$(basename "$1")" "${@:2}")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="${COMP_WORDS[*]}"
    COMP_POINT=${#COMP_LINE}
    function=$(complete -p "${COMP_WORDS[0]}" | sed -n "s/.*-F \([^ ]*\).*/\1/p")
    "$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}" 2>/dev/null
    printf "%s\n" "${COMPREPLY[@]}"
  ' completion "$main" "$folder" "$@"
}

failed=0
fail() { echo "FAIL: $*"; failed=1; }

for program in "$@"; do
  name=$(basename "$program")
  [ -f "$folder/$name" ] || { fail "no completion for $name"; continue; }
  offered=$(complete_words "$program" -)
  for option in $(help_options "$program" | grep -- '^--'); do
    grep -qx -- "$option" <<<"$offered" || fail "$name: TAB does not offer $option"
  done
  case $name in
    cfconv | cfconv-cli)
      grep -qx -- "$work/touch.elf" <<<"$(complete_words "$program" "$work/touch.e")" ||
        fail "$name: TAB does not complete the image's name"
      [ -z "$(complete_words "$program" --name "$work/t")" ] || [ "$name" = cfconv ] ||
        fail "$name: --name offers files"
      [ "$name" = cfconv ] || [ "$(complete_words "$program" --into "$work/touch.")" = "$work/touch.bas" ] ||
        fail "$name: --into does not complete the program alone"
      ;;
    cfsim)
      [ "$(complete_words "$program" "$work/touch.")" = "$work/touch.bas" ] ||
        fail "cfsim: TAB does not complete the listing alone"
      [ "$(complete_words "$program" x.bas --device st)" = "stretch:" ] ||
        fail "cfsim: --device values do not complete"
      [ -z "$(complete_words "$program" x.bas --clock 4)" ] || fail "cfsim: --clock offers words"
      [ -z "$(complete_words "$program" x.bas --block "$work/t")" ] || fail "cfsim: --block offers files"
      [ "$(complete_words "$program" x.bas --vcd "$work/touch.")" = "" ] || fail "cfsim: --vcd offers other files"
      ;;
  esac
done
[ "$failed" = 0 ] && echo "completion: every option of --help, files and values"
exit "$failed"
