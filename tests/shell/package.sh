#!/usr/bin/env bash
# The Debian package builds from the build tree and holds the program, its desktop entry and its icon;
# `cmake --install` into a prefix lays out the same files.
set -euo pipefail
# A step that fails under `set -e` would otherwise end the test without a word: name it.
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND (exit $?)"' ERR
build=${1:?build dir}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" >cpack.log 2>&1) || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/tarnwick_*.deb)
contents=$(dpkg-deb --contents "$deb")
echo "$contents"
for path in ./usr/bin/tarnwick ./usr/share/applications/com.brovane.tarnwick.desktop \
            ./usr/share/icons/hicolor/scalable/apps/com.brovane.tarnwick.svg; do
  # A here-string, not a pipe: under pipefail, grep -q leaving at its match could fail the echo feeding it.
  grep -q " $path\$" <<<"$contents" || { echo "FAIL: $path missing from $deb"; exit 1; }
done
version=$(dpkg-deb --field "$deb" Version)
[ "$version" = "$(sed -n "s/^CMAKE_PROJECT_VERSION:STATIC=//p" "$build/CMakeCache.txt")" ] ||
  { echo "FAIL: package version $version"; exit 1; }

cmake --install "$build" --prefix "$work/prefix" --strip >"$work/install.log" 2>&1 || { cat "$work/install.log"; exit 1; }
for path in bin/tarnwick share/applications/com.brovane.tarnwick.desktop share/icons/hicolor/scalable/apps/com.brovane.tarnwick.svg; do
  [ -f "$work/prefix/$path" ] || { echo "FAIL: $path not installed"; exit 1; }
done
grep -qx 'Name=ターンウィック' "$work/prefix/share/applications/com.brovane.tarnwick.desktop" || { echo "FAIL: desktop name"; exit 1; }
echo "package ok: $(basename "$deb")"
