#!/usr/bin/env bash
# Sets everything up, builds, and starts the app. Without AUTH_API_URL and RECORD_API_URL it first starts
# the local reference backend and points the app at it; its sign-in page grants demo@example.com and the
# addresses in TARNWICK_REFERENCE_ACCOUNTS (space-separated). Without a display it runs the window under Xvfb
# and writes a screenshot.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
. scripts/lib/display.sh

pids=()
cleanup() {
  set +e
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  return 0
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if [ -z "${AUTH_API_URL:-}" ] && [ -z "${RECORD_API_URL:-}" ] && [ -x build/tarnwick-reference-backend ]; then
  data="${XDG_DATA_HOME:-$HOME/.local/share}/tarnwick-reference-backend"
  mkdir -p "$data"
  urls="$data/urls"
  rm -f "$urls"
  accounts=()
  read -ra listed <<<"${TARNWICK_REFERENCE_ACCOUNTS:-}"
  for account in "${listed[@]}"; do accounts+=(--account "$account"); done
  build/tarnwick-reference-backend --data "$data" "${accounts[@]}" >"$urls" 2>"$data/backend.log" &
  pids+=($!)
  wait_for_line "$urls" '^READY=1$' 30 || { echo "the reference backend did not start; see $data/backend.log"; exit 1; }
  # Its lines are the app's own settings: AUTH_API_URL, RECORD_API_URL, TARNWICK_GOOGLE_*, TARNWICK_EXTRA_CA_CERTS.
  set -a
  . "$urls"
  set +a
  echo "run: reference backend at $AUTH_API_URL (data in $data)"
  echo "run: it is a local stand-in: every process of this machine that reaches 127.0.0.1 can sign in through it" \
       "as demo@example.com${TARNWICK_REFERENCE_ACCOUNTS:+ or $TARNWICK_REFERENCE_ACCOUNTS} (see tools/reference-backend/README.md)"
fi

if [ -z "${DISPLAY:-}" ]; then
  start_xvfb
  pids+=("$XVFB_PID")
  log=build/run-window.log
  TARNWICK_LOG="${TARNWICK_LOG:-info,quorvel_lib::bridge=debug}" build/tarnwick >"$log" 2>&1 &
  app=$!
  pids+=("$app")
  wait_for_line "$log" 'command invoked' 60 || { echo "the window did not come up; see $log"; exit 1; }
  sleep 2  # let the first answers paint before the picture is taken
  screenshot build/screenshot.png >/dev/null
  echo "run: no display, so the window runs under Xvfb ($DISPLAY); screenshot written to build/screenshot.png"
  echo "run: log in $log; press Ctrl-C to stop"
  wait "$app"
else
  build/tarnwick
fi
