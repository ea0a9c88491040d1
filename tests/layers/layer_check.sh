#!/usr/bin/env bash
# layer_check.sh COMPILER PROBE CASES: for each case, the probe must compile with the allowed header and fail
# with the forbidden one because the file cannot be found from that layer.
set -u
cxx=$1 probe=$2 cases=$3
failures=0
probe() {  # probe TARGET ALLOWED FORBIDDEN INCLUDE_DIRS (colon-separated)
  local target=$1 allowed=$2 forbidden=$3 flags=() dir out
  IFS=: read -ra dirs <<<"$4"
  for dir in "${dirs[@]}"; do flags+=("-I$dir"); done
  if ! out=$("$cxx" -std=c++2b -fsyntax-only "${flags[@]}" "-DPROBE_HEADER=\"$allowed\"" "$probe" 2>&1); then
    echo "FAIL $target: including $allowed should build:"; echo "$out" | head -n 5; failures=$((failures + 1))
  fi
  if out=$("$cxx" -std=c++2b -fsyntax-only "${flags[@]}" "-DPROBE_HEADER=\"$forbidden\"" "$probe" 2>&1); then
    echo "FAIL $target: including $forbidden built, but it is a layer above"; failures=$((failures + 1))
  elif ! grep -q "$forbidden: No such file" <<<"$out"; then
    echo "FAIL $target: including $forbidden failed for another reason:"; echo "$out" | head -n 5
    failures=$((failures + 1))
  else
    echo "ok   $target: $allowed builds, $forbidden is out of reach"
  fi
}
. "$cases"
exit $((failures > 0))
