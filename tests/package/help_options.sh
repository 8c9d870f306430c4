# Sourced by the tests of this folder.
# help_options PROGRAM: the options that PROGRAM --help lists, one a line: the -x and --xyz words
# at the head of each line of the option list (the words before the description). No display is
# given: the help of every program, the window's too, must come without one.
help_options() {
  env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$1" --help </dev/null |
    sed -n 's/^[[:space:]]\{1,\}\(-[^[:space:]].*\)$/\1/p' |
    sed 's/[[:space:]]\{2,\}.*//' |
    grep -oE '(^|[[:space:],|[(])--?[A-Za-z0-9][A-Za-z0-9-]*' |
    sed 's/^[[:space:],|[(]//' |
    sort -u
}

# has_word FILE WORD: FILE holds WORD with no letter, digit or hyphen right before or after it.
has_word() {
  grep -qE -- "(^|[^A-Za-z0-9-])$2([^A-Za-z0-9-]|\$)" "$1"
}
