#!/usr/bin/env bash
# The desktop entry and the AppStream metadata pass Debian's validators, and they agree with
# each other and with the icon.
#   desktop_files.sh DESKTOP_FILE METAINFO_FILE ICON_SVG
set -u
desktop=$1
metainfo=$2
icon=$3
failed=0
fail() { echo "FAIL: $*"; failed=1; }

desktop-file-validate "$desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate --no-net"

entry() { sed -n "s/^$1=//p" "$desktop"; }
[ "$(entry Icon)" = "$(basename "$icon" .svg)" ] || fail "Icon= does not name the icon $(basename "$icon")"
[ "$(entry Exec)" = "cfconv %f" ] || fail "Exec= is '$(entry Exec)'"
grep -q "<launchable type=\"desktop-id\">$(basename "$desktop")</launchable>" "$metainfo" ||
  fail "the metadata does not launch $(basename "$desktop")"
grep -q "<icon type=\"stock\">$(entry Icon)</icon>" "$metainfo" || fail "the metadata names another icon"
id=$(sed -n 's:.*<id>\(.*\)</id>.*:\1:p' "$metainfo")
[ "$(basename "$metainfo")" = "$id.metainfo.xml" ] || fail "the metadata file is not named after its id $id"
grep -q '<screenshot type="default">' "$metainfo" || fail "no screenshot"
[ "$failed" = 0 ] && echo "desktop entry and metadata: valid and in agreement"
exit "$failed"
