#!/usr/bin/env bash
# Sets everything up, builds, and measures what users feel against baselines measured in the same run on
# this machine (a bare WebKitGTK window, one curl process): prints a table and writes
# build/bench/results.json. Benchmarks are not tests: the exit code says only whether the run completed.
#   BENCH_RUNS=N  start-up runs (default 10)    BENCH_QUICK=1  a short run to try the bench itself
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake --build build --target webkit-baseline tarnwick-bridge-driver >/dev/null
command -v curl >/dev/null || { echo "bench: curl is needed for the HTTPS baseline" >&2; exit 1; }
exec node bench/run.mjs
