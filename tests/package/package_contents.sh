#!/usr/bin/env bash
# The package as a user gets it: its control fields, its file list (dpkg-deb -c), and the
# programs extracted from it (dpkg-deb -x) giving the project's version and converting an image
# exactly as the build tree's cfconv-cli does.
#   package_contents.sh DEB VERSION WRITE_IMAGE BUILD_CFCONV_CLI PROGRAM...
set -u
deb=$1
version=$2
write_image=$3
build_cli=$4
shift 4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = cfconv ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), not $version"
[ "$(field Architecture)" = amd64 ] || fail "Architecture: $(field Architecture)"
# dpkg-shlibdeps found the shared libraries the programs link.
for library in libc6 libstdc++6 libqt6widgets6 libunicorn2; do
  field Depends | grep -q "\b$library\b" || fail "Depends lacks $library: $(field Depends)"
done
for tool in gcc-mipsel-linux-gnu binutils-mipsel-linux-gnu; do
  field Recommends | grep -q "\b$tool\b" || fail "Recommends lacks $tool"
done

dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's:^\./:/:' >"$work/list"
expected=(
  /usr/share/applications/cfconv.desktop
  /usr/share/icons/hicolor/scalable/apps/cfconv.svg
  /usr/share/icons/hicolor/48x48/apps/cfconv.png
  /usr/share/icons/hicolor/256x256/apps/cfconv.png
  /usr/share/doc/cfconv/copyright
  /usr/share/doc/cfconv/changelog.gz
  /usr/share/doc/cfconv/LICENSE
  /usr/share/doc/cfconv/writing-cfunctions.md
  /usr/include/cfunction/cfunction.h
  /usr/include/cfunction/math.h
  /usr/lib/cmake/CFunction/CFunctionConfig.cmake
  /usr/share/lintian/overrides/cfconv
)
for program in "$@"; do
  name=$(basename "$program")
  expected+=(/usr/bin/$name /usr/share/man/man1/$name.1.gz)
done
for path in "${expected[@]}"; do
  grep -qx -- "$path" "$work/list" || fail "the package lacks $path"
done
grep -q '^/usr/share/metainfo/.*\.metainfo\.xml$' "$work/list" || fail "the package lacks the metadata"
grep -q '^/usr/share/doc/cfconv/examples/.*/CMakeLists.txt$' "$work/list" || fail "the package lacks the examples"
for name in cfconv-cli cfsim; do
  grep -qx "/usr/share/bash-completion/completions/$name" "$work/list" ||
    fail "the package lacks the completion of $name"
done

dpkg-deb -x "$deb" "$work/root" || { echo "FAIL: dpkg-deb -x"; exit 1; }
for program in "$@"; do
  name=$(basename "$program")
  # Without a display: the window program answers --version all the same.
  got=$(env -u DISPLAY -u WAYLAND_DISPLAY "$work/root/usr/bin/$name" --version 2>&1)
  [ "$got" = "$name $version" ] || fail "extracted $name --version says '$got'"
done

"$write_image" "$work/touch.elf" || { echo "FAIL: cannot write the image"; exit 1; }
mkdir "$work/installed" "$work/built"
SOURCE_DATE_EPOCH=0 "$work/root/usr/bin/cfconv-cli" --merge "$work/touch.elf" "$work/installed/touch" ||
  fail "the extracted cfconv-cli did not convert"
SOURCE_DATE_EPOCH=0 "$build_cli" --merge "$work/touch.elf" "$work/built/touch" || fail "the build's cfconv-cli"
cmp "$work/installed/touch.bas" "$work/built/touch.bas" || fail "the extracted cfconv-cli converts differently"
grep -q $'^CFunction touch\r$' "$work/installed/touch.bas" || fail "no CFunction block in the listing"
[ "$failed" = 0 ] && echo "package: fields, files, version $version and a conversion"
exit "$failed"
