#!/usr/bin/env bash
# The real window driven by WebKit's WebDriver under Xvfb (the rig the UI's end-to-end tests build on): the
# program starts only with --automation, shows its first command's answer, opens links meant for the
# browser through BROWSER, and ends with the session.
set -euo pipefail
build=${1:?build dir}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../scripts/lib/display.sh"

work=$(mktemp -d)
out="$build/smoke"
mkdir -p "$out"
cleanup() {
  set +e
  [ -n "${DRIVER_PID:-}" ] && kill "$DRIVER_PID" 2>/dev/null && wait "$DRIVER_PID" 2>/dev/null
  [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null
  rm -rf "$work"
  return 0
}
trap cleanup EXIT

start_xvfb
port=$(node -e 'const s=require("net").createServer().listen(0,"127.0.0.1",()=>{console.log(s.address().port);s.close()})')
# The "browser" writes down what it was asked to open.
printf '#!/bin/sh\necho "$1" >>"%s/opened"\n' "$work" >"$work/browser"
chmod +x "$work/browser"
# The driver starts the program with its own environment: no backend, no update service, a fresh home.
HOME="$work" NO_COLOR=1 AUTH_API_URL=https://127.0.0.1:9 RECORD_API_URL=https://127.0.0.1:9 BROWSER="$work/browser" \
  TARNWICK_UPDATER_ENDPOINT='https://127.0.0.1:9/update?target={{target}}&arch={{arch}}&current_version={{current_version}}' \
  WebKitWebDriver --port="$port" >"$out/webdriver.log" 2>&1 &
DRIVER_PID=$!
for _ in $(seq 100); do
  node -e "fetch('http://127.0.0.1:$port/status').then(r=>process.exit(r.ok?0:1),()=>process.exit(1))" && break
  sleep 0.1
done
timeout 120 node "$here/webdriver_smoke.mjs" "http://127.0.0.1:$port" "$(cd "$build" && pwd)/tarnwick" "$out/webdriver.png" \
  "$work/opened"
# The program's own output is the driver's: GLib reports a handler given the wrong arguments as CRITICAL.
if grep -q 'CRITICAL' "$out/webdriver.log"; then
  echo "FAIL: the program reported a CRITICAL:"
  grep 'CRITICAL' "$out/webdriver.log"
  exit 1
fi
