#!/usr/bin/env bash
# desktop_session.sh [--display] PROGRAM [ARG...]: runs the program on a private session bus of its own
# (dbus-run-session) that activates no service of the machine's, so that only the test's own fakes answer
# there; with --display also under an Xvfb of its own. Both end with the program; its status is theirs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ "${1:-}" = --display ]; then
  shift
  . "$here/../../scripts/lib/display.sh"
  start_xvfb
  trap 'kill "$XVFB_PID" 2>/dev/null || true' EXIT
fi
# No accessibility bus either: GTK would ask the private bus to start one.
export NO_AT_BRIDGE=1
dbus-run-session --config-file="$here/private_session.conf" -- "$@"
