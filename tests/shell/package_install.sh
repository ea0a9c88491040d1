#!/usr/bin/env bash
# The package left by package.sh, installed by dpkg into a throw-away root with a database of its own: the
# installed program answers --version and --help, and refuses an unknown option, without a display; its
# manual page renders cleanly and documents exactly the options --help lists.
#   tests/shell/package_install.sh BUILD_DIR
set -euo pipefail
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND (exit $?)"' ERR
build=$(cd "${1:?build dir}" && pwd)
deb=$(ls "$build"/package/tarnwick_*.deb)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

root=$work/root
mkdir -p "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/info"
touch "$root/var/lib/dpkg/status"
# The root holds no libraries: the program runs on this machine's, which is what Depends asks for. Only the
# package's own files go in; it has no maintainer scripts to run.
dpkg --root="$root" --admindir="$root/var/lib/dpkg" --force-depends --force-not-root --force-script-chrootless \
  --log=/dev/null --install "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; exit 1; }
dpkg --root="$root" --admindir="$root/var/lib/dpkg" --status tarnwick | grep -qx 'Status: install ok installed' ||
  fail "tarnwick not installed in the throw-away root"
program=$root/usr/bin/tarnwick
[ -x "$program" ] || fail "$program missing"

# No display of any kind: these must answer before one is looked for.
headless() { env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR "$@"; }
version=$(dpkg-deb --field "$deb" Version)
[ "$(headless "$program" --version)" = "tarnwick $version" ] || fail "--version: $(headless "$program" --version 2>&1)"
help=$(headless "$program" --help) || fail "--help exit status"
grep -q '^使い方: tarnwick' <<<"$help" || fail "--help: $help"
status=0
headless "$program" --no-such-option >"$work/out" 2>"$work/err" || status=$?
[ "$status" -eq 2 ] || fail "an unknown option exits $status"
[ ! -s "$work/out" ] || fail "an unknown option printed on standard output: $(cat "$work/out")"
grep -qx 'tarnwick: 不明なオプションです: --no-such-option' "$work/err" || fail "unknown option: $(cat "$work/err")"

# The manual page: no warnings from man, and its option entries (".TP" followed by the option's line) are the
# options --help lists, both ways.
page=$root/usr/share/man/man1/tarnwick.1.gz
LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" >"$work/man.txt" 2>"$work/man.err" || fail "man: $(cat "$work/man.err")"
[ ! -s "$work/man.err" ] || fail "man warns: $(cat "$work/man.err")"
options_of() { grep -o -- '--[a-z][a-z-]*' | sort -u; }
from_help=$(sed -n '/^オプション:/,/^$/p' <<<"$help" | options_of)
from_page=$(zcat "$page" | sed -n '/^\.TP/{n;p}' | sed 's/\\-/-/g' | options_of)
[ -n "$from_help" ] || fail "no options in --help"
[ "$from_help" = "$from_page" ] || fail "--help lists $(echo $from_help), the manual page $(echo $from_page)"
echo "installed package ok: $(echo $from_help) documented"
