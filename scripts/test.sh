#!/usr/bin/env bash
# Sets everything up, builds, and runs every test suite: the C++ tests and the window smoke test (ctest),
# a short run of each fuzz target (ctest in build-fuzz), the stdio host's and the task runner's tests under
# ThreadSanitizer (ctest in build-tsan) and the UI's tests (Vitest). Exits non-zero on any
# failure; the last line sums up.
set -uo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh || { echo "setup or build failed"; echo "0 passed, 1 failed"; exit 1; }

mkdir -p build/test-results
ctest --test-dir build --output-on-failure -j"$(nproc)" 2>&1 | tee build/test-results/ctest.log
ctest_rc=${PIPESTATUS[0]}

# The fuzz targets, each for a few seconds, in an instrumented build of their own (configured once).
if [ ! -f build-fuzz/build.ninja ]; then
  CC=clang-16 CXX=clang++-16 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWICK_FUZZ=ON >/dev/null
fi
cmake --build build-fuzz -j"$(nproc)" --target fuzz_all 2>&1 | grep -vE '^(\[[0-9]+/[0-9]+\] |ninja: no work to do)'
fuzz_rc=${PIPESTATUS[0]}
if [ "$fuzz_rc" -eq 0 ]; then
  ctest --test-dir build-fuzz --output-on-failure 2>&1 | tee build/test-results/fuzz.log
  fuzz_rc=${PIPESTATUS[0]}
else
  echo "fuzz build failed" > build/test-results/fuzz.log
fi

# The stdio host and the task runner under ThreadSanitizer, in a build of their own (configured once): a race
# between the host's reader and its workers garbles an answer only now and then, and only the sanitizer sees
# it every time. Only the programs and tests those need are built, and only their tests run.
if [ ! -f build-tsan/build.ninja ]; then
  cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS=-fsanitize=thread \
    -DCMAKE_C_FLAGS=-fsanitize=thread -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread >/dev/null
fi
cmake --build build-tsan -j"$(nproc)" --target tarnwick-bridge unit_bridge unit_hosts_stdio integration_bridge 2>&1 |
  grep -vE '^(\[[0-9]+/[0-9]+\] |ninja: no work to do)'
tsan_rc=${PIPESTATUS[0]}
if [ "$tsan_rc" -eq 0 ]; then
  TSAN_OPTIONS="halt_on_error=1 exitcode=66" ctest --test-dir build-tsan --output-on-failure -j"$(nproc)" \
    -R '^(StdioHost|Inputs/StdioHost|TaskRunner|Table/Contract|Contract|Table/Logging)' 2>&1 | tee build/test-results/tsan.log
  tsan_rc=${PIPESTATUS[0]}
else
  echo "ThreadSanitizer build failed" > build/test-results/tsan.log
fi

(cd ui && ./node_modules/.bin/svelte-check --tsconfig ./tsconfig.json --threshold error --output human | tail -n 1)
check_rc=$?

(cd ui && ./node_modules/.bin/vitest run --reporter=default --reporter=json --outputFile=../build/test-results/vitest.json)
vitest_rc=$?

read -r c_total c_failed < <(sed -nE 's/.*tests passed, ([0-9]+) tests failed out of ([0-9]+).*/\2 \1/p' \
  build/test-results/ctest.log | tail -n1)
read -r f_total f_failed < <(sed -nE 's/.*tests passed, ([0-9]+) tests failed out of ([0-9]+).*/\2 \1/p' \
  build/test-results/fuzz.log | tail -n1)
read -r t_total t_failed < <(sed -nE 's/.*tests passed, ([0-9]+) tests failed out of ([0-9]+).*/\2 \1/p' \
  build/test-results/tsan.log | tail -n1)
read -r v_passed v_failed < <(node -e '
  try { const r = require("./build/test-results/vitest.json"); console.log(r.numPassedTests, r.numFailedTests); }
  catch { console.log("0 1"); }')
passed=$(( ${c_total:-0} - ${c_failed:-0} + ${f_total:-0} - ${f_failed:-0} + ${t_total:-0} - ${t_failed:-0} + v_passed ))
failed=$(( ${c_failed:-0} + ${f_failed:-0} + ${t_failed:-0} + v_failed ))
if [ "$ctest_rc" -ne 0 ] || [ "$fuzz_rc" -ne 0 ] || [ "$tsan_rc" -ne 0 ] || [ "$vitest_rc" -ne 0 ] || [ "$check_rc" -ne 0 ]; then
  [ "$failed" -gt 0 ] || failed=1
fi
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
