#!/usr/bin/env bash
# Installs what is missing, builds everything (libraries, tests, benchmarks and
# the corpus replay of every fuzz target), optionally runs the whole suite again
# in an address+undefined sanitizer build (the tests that need an OpenGL context,
# label "gl", under a virtual display), and finally the whole test suite under a
# virtual display (tests labelled "gl" need one), ending with CTest's summary.
# Every fuzz target's corpus, seeds and committed findings, is replayed as a
# test (label "fuzz") in both passes; fuzzing itself is scripts/fuzz.sh.
#   ORVO_SANITIZE_TESTS=1 adds the sanitizer build.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${ORVO_BUILD_DIR:-$root/build}
jobs=$(nproc)

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" -DORVO_BUILD_TESTS=ON -DORVO_BUILD_BENCH=ON

status=0

# Tests labelled "waits" spend their time waiting on the simulated service, a
# time-out or another process and run beside the rest; every other test takes
# one of the cores while it runs (a "cores" resource of one slot per core,
# described in cores.json). ctest runs up to four tests a core in all.
cores="$build/cores.json"
printf '{"version": {"major": 1, "minor": 0}, "local": [{"cores": [{"id": "0", "slots": %d}]}]}\n' \
  "$jobs" > "$cores"
run_tests=(ctest --output-on-failure -j"$((jobs * 4))" --resource-spec-file "$cores")

if [ "${ORVO_SANITIZE_TESTS:-0}" != 0 ]; then
  asan=${ORVO_SANITIZE_BUILD_DIR:-$root/build-asan}
  ORVO_BUILD_DIR=$asan "$root/scripts/build.sh" \
    -DORVO_SANITIZE=ON -DORVO_BUILD_TESTS=ON -DORVO_BUILD_BENCH=OFF
  echo "test: non-GL tests under AddressSanitizer and UndefinedBehaviorSanitizer"
  (cd "$asan" && UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=$root/scripts/ubsan.supp \
     ASAN_OPTIONS=detect_leaks=1 \
     "${run_tests[@]}" -LE 'gl|install' --timeout 1800) || status=$?
  # Every GL, GUI and framework test too (the framework's gadget walks and
  # subscriptions fail as use-after-free, which only the sanitizers show), under
  # a virtual display. No leak check here: once a frame is drawn, llvmpipe
  # leaves 112 bytes allocated from a library it has unloaded by then, so the
  # report cannot name it for a suppression; the half above keeps the check for
  # everything without GL. The link-order check is off because the process
  # probes start the framework under apitrace or libfaketime, preloaded first.
  echo "test: GL tests under AddressSanitizer and UndefinedBehaviorSanitizer"
  (cd "$asan" && UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=$root/scripts/ubsan.supp \
     ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0 \
     xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" \
     "${run_tests[@]}" -L gl --timeout 1800) || status=$?
fi

# -noreset: a bare server resets whenever its last client leaves, and a test
# that connects or draws while it does so fails to open the display or dies of
# SIGPIPE; tests that change the server's resources use a server of their own.
cd "$build"
xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" \
  "${run_tests[@]}" || status=$?
exit $status
