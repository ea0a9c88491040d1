#!/usr/bin/env bash
# The Debian package builds from the build tree, holds the program with its desktop entry, icon, manual page,
# metainfo, copyright and changelog, and passes the distribution's checks: lintian, desktop-file-validate and
# appstreamcli. Its dependencies are the packages of the libraries the program loads, nothing listed by hand.
# `cmake --install` into a prefix lays out the same files. The package is left in BUILD_DIR/package/ for
# package_install.sh.   tests/shell/package.sh BUILD_DIR
set -euo pipefail
# A step that fails under `set -e` would otherwise end the test without a word: name it.
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND (exit $?)"' ERR
build=$(cd "${1:?build dir}" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
out=$build/package
rm -rf "$out"
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

(cd "$out" && cpack -G DEB --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$out"/tarnwick_*.deb)
contents=$(dpkg-deb --contents "$deb")
echo "$contents"
id=$(sed -n "s/^TARNWICK_IDENTIFIER:STRING=//p" "$build/CMakeCache.txt")
files=(usr/bin/tarnwick usr/share/applications/$id.desktop usr/share/icons/hicolor/scalable/apps/$id.svg
       usr/share/metainfo/$id.metainfo.xml usr/share/man/man1/tarnwick.1.gz usr/share/doc/tarnwick/copyright
       usr/share/doc/tarnwick/changelog.gz)
for path in "${files[@]}"; do
  # A here-string, not a pipe: under pipefail, grep -q leaving at its match could fail the echo feeding it.
  grep -q " ./$path\$" <<<"$contents" || fail "$path missing from $deb"
done

# One version: the project's, the package's and the newest changelog entry's.
version=$(dpkg-deb --field "$deb" Version)
[ "$version" = "$(sed -n "s/^CMAKE_PROJECT_VERSION:STATIC=//p" "$build/CMakeCache.txt")" ] || fail "package version $version"
newest=$(dpkg-parsechangelog -l "$root/packaging/changelog" -S Version)
[ "$newest" = "$version" ] || fail "packaging/changelog's newest entry is $newest, the package is $version: add an entry"

# The distribution's checks, on the package and on its files as installed.
lintian_status=0
lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 || lintian_status=$?
grep -v '^running with root privileges' "$work/lintian.log" || true
[ "$lintian_status" -eq 0 ] || fail "lintian"
tree=$work/tree
dpkg-deb -x "$deb" "$tree"
desktop-file-validate "$tree/usr/share/applications/$id.desktop" || fail "desktop-file-validate"
# Offline: the check of the screenshot's URL is the one below.
appstreamcli validate --no-net --pedantic "$tree/usr/share/metainfo/$id.metainfo.xml" || fail "appstreamcli validate"
appstreamcli validate-tree --no-net "$tree" || fail "appstreamcli validate-tree"
grep -q "<release version=\"$version\"" "$tree/usr/share/metainfo/$id.metainfo.xml" || fail "no release $version in the metainfo"
# Each screenshot the metainfo names is one of packaging/screenshots/, where it is published from.
for shot in $(sed -n 's|.*<image[^>]*>.*/screenshots/\([^<]*\)</image>.*|\1|p' "$tree/usr/share/metainfo/$id.metainfo.xml"); do
  [ -f "$root/packaging/screenshots/$shot" ] || fail "screenshot $shot is not in packaging/screenshots/"
done
zcat "$tree/usr/share/doc/tarnwick/changelog.gz" | cmp -s - "$root/packaging/changelog" || fail "changelog.gz"

# Depends: the package of every library the program names, or a name that package provides; nothing else.
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
owners=()
for soname in $(readelf -d "$tree/usr/bin/tarnwick" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
  owner=$( (dpkg -S "*/$multiarch/$soname" 2>/dev/null || true) | sed 's/[:,].*//' | sort -u)
  [ -n "$owner" ] || fail "no package holds $soname"
  owners+=("$owner" $(dpkg-query -W -f='${Provides}' "$owner" | sed 's/([^)]*)//g; s/,/ /g'))
done
depends=$(dpkg-deb --field "$deb" Depends)
echo "Depends: $depends"
for dep in $(sed 's/([^)]*)//g; s/,/ /g' <<<"$depends"); do
  printf '%s\n' "${owners[@]}" | grep -qx "$dep" || fail "Depends names $dep, which holds no library the program loads"
done
# A library the program is linked to but does not use still makes a dependency; say so, as dpkg-shlibdeps does.
mkdir -p "$work/shlibdeps/debian"
printf 'Source: tarnwick\n\nPackage: tarnwick\nArchitecture: any\n' >"$work/shlibdeps/debian/control"
(cd "$work/shlibdeps" && dpkg-shlibdeps -O "$tree/usr/bin/tarnwick" 2>&1 >/dev/null) |
  sed -n 's/.*package could avoid a useless dependency if .* was not linked against \(.*\) (.*/note: the program uses none of \1 but is linked to it/p' || true

cmake --install "$build" --prefix "$work/prefix" --strip >"$work/install.log" 2>&1 || { cat "$work/install.log"; exit 1; }
for path in "${files[@]}"; do
  [ -f "$work/prefix/${path#usr/}" ] || fail "${path#usr/} not installed"
done
grep -qx 'Name=ターンウィック' "$work/prefix/share/applications/$id.desktop" || fail "desktop name"
echo "package ok: $(basename "$deb")"
