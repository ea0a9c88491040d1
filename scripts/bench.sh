#!/usr/bin/env bash
# Sets everything up, builds, and measures what users feel against baselines measured in the same run on
# this machine (a bare WebKitGTK window, one curl process, Debian's Chromium in app mode showing the same UI):
# prints a table and writes build/bench/results.json. Benchmarks are not tests: the exit code says only
# whether the run completed.
#   BENCH_RUNS=N  start-up runs (default 10)    BENCH_QUICK=1  a short run to try the bench itself
#   BENCH_ONLY=a,b  some figures only            BENCH_LONG=1  also the memory session (20 minutes)
#   BENCH_SESSION_MIN=N  the memory session's minutes (default 20)
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh

# What only the bench needs: the peer it compares the window with.
as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
if [[ $(dpkg-query -W -f='${Status}' chromium 2>/dev/null) != 'install ok installed' ]]; then
  echo "bench: installing chromium (the peer of the window)"
  as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends chromium >/dev/null
fi

cmake --build build --target webkit-baseline tarnwick-bridge-driver fb-watch >/dev/null
command -v curl >/dev/null || { echo "bench: curl is needed for the HTTPS baseline" >&2; exit 1; }
exec node bench/run.mjs
