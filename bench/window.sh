#!/usr/bin/env bash
# Window benchmark: the WebKit baseline and the app's window under the same load, in the same run, each
# several times under Xvfb; prints the medians and the app/baseline ratios. Not a test: nothing here fails
# on a number.
#   bench/window.sh [runs] [round_trips]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
trips=${2:-2000}
. scripts/lib/display.sh

cmake --build build --target webkit-baseline tarnwick-window-bench >/dev/null
start_xvfb
trap 'kill "$XVFB_PID" 2>/dev/null' EXIT

measure() {  # measure NAME COMMAND...: one "NAME metric value" line per metric and run
  local name=$1
  shift
  for _ in $(seq "$runs"); do
    BENCH_ROUND_TRIPS=$trips "$@" 2>/dev/null | sed "s/^/$name /"
  done
}

results=$(mktemp)
measure baseline build/webkit-baseline "$trips" >"$results"
measure app build/tarnwick-window-bench >>"$results"

median() {  # median NAME METRIC
  awk -v k="$1 $2" '$1 " " $2 == k { print $3 }' "$results" | sort -g |
    awk '{ v[NR] = $1 } END { if (NR) print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}

printf "%-14s %12s %12s %8s   (median of %s runs, %s round trips)\n" metric baseline app ratio "$runs" "$trips"
for metric in ready_ms roundtrip_ms pss_kb; do
  b=$(median baseline $metric)
  a=$(median app $metric)
  awk -v m="$metric" -v b="${b:-0}" -v a="${a:-0}" 'BEGIN { printf "%-14s %12.3f %12.3f %8.2f\n", m, b, a, (b > 0 ? a / b : 0) }'
done
rm -f "$results"
