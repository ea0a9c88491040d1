#!/usr/bin/env bash
# End-to-end tests of the real window: Node's test runner over ui/e2e/*.e2e.mjs, one file at a time, each
# with its own display, reference backend and WebDriver (ui/e2e/rig.mjs). Screenshots and the logs of each
# file land in BUILD_DIR/e2e/.   tests/e2e/run.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?build dir}" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)

for program in tarnwick tarnwick-reference-backend tarnwick-test-browser; do
  [ -x "$build/$program" ] || { echo "e2e: $build/$program is missing: build first" >&2; exit 1; }
done
for tool in node Xvfb WebKitWebDriver; do
  command -v "$tool" >/dev/null || { echo "e2e: $tool is not installed (scripts/setup.sh installs it)" >&2; exit 1; }
done
[ -d "$root/ui/node_modules/selenium-webdriver" ] || { echo "e2e: the UI's npm packages are missing (npm ci in ui/)" >&2; exit 1; }

rm -rf "$build/e2e"
mkdir -p "$build/e2e"
cd "$root/ui"
shopt -s nullglob
files=(e2e/*.e2e.mjs)
[ ${#files[@]} -gt 0 ] || { echo "e2e: no e2e/*.e2e.mjs in ui/" >&2; exit 1; }

# The runner in a process group of its own, so that an interrupted run ends everything under it too.
TARNWICK_BUILD_DIR="$build" setsid node --test --test-reporter=spec --test-concurrency=1 --test-timeout=120000 \
  "${files[@]}" &
runner=$!
trap 'kill -TERM -- "-$runner" 2>/dev/null; wait "$runner" 2>/dev/null; exit 130' INT TERM
set +e
wait "$runner"
rc=$?
set -e
if [ "$rc" -ne 0 ]; then
  for log in "$build"/e2e/logs/*/*.log; do
    echo "--- last lines of $log"
    tail -n 25 "$log"
  done
fi
exit "$rc"
