#!/usr/bin/env bash
# Installs what is missing, builds everything (libraries, tests, benchmarks),
# runs the whole test suite under a virtual display (tests labelled "gl" need
# one), then runs each fuzz target for a bounded number of runs.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${ORVO_BUILD_DIR:-$root/build}

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" -DORVO_BUILD_TESTS=ON -DORVO_BUILD_BENCH=ON

status=0
"$root/scripts/fuzz.sh" "${ORVO_FUZZ_RUNS:-2000}" || status=$?

cd "$build"
xvfb-run -a -s "-screen 0 1920x1080x24" \
  ctest --output-on-failure -j"$(nproc)" || status=$?
exit $status
