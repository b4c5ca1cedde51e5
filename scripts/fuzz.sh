#!/usr/bin/env bash
# Builds the fuzz targets with clang 14 in their own tree (build-fuzz/, or
# $ORVO_FUZZ_BUILD_DIR), where the libraries under test are instrumented too,
# and runs each target for a bounded number of runs over its seed corpus.
# The mutation seed is fixed (ORVO_FUZZ_SEED, default 1) so that a CI run can
# be repeated; long exploratory runs should pass another seed.
#   scripts/fuzz.sh [runs]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${ORVO_FUZZ_BUILD_DIR:-$root/build-fuzz}
runs=${1:-10000}

if ! ls "$root"/fuzz/*_fuzzer.cpp >/dev/null 2>&1; then
  echo "fuzz: no fuzz targets yet"
  exit 0
fi

cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORVO_FUZZ=ON -DORVO_BUILD_TESTS=OFF -DORVO_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target fuzzers -j"$(nproc)"

status=0
while read -r target; do
  [ -n "$target" ] || continue
  corpus="$root/fuzz/corpus/$target"
  work="$build/corpus/$target"
  mkdir -p "$work"
  # A target may need other limits (fuzz/<target>.options, given last so they
  # win). The mesh-library target only replays its seeds here: Debian's Assimp
  # 5.2 crashes and allocates gigabytes inside its own parsers on some mutated
  # files, which no caller of it can prevent.
  options=()
  if [ -f "$root/fuzz/$target.options" ]; then
    read -r -a options < "$root/fuzz/$target.options"
  fi
  echo "fuzz: $target, $runs runs"
  # New inputs go to the scratch corpus; the committed seeds stay untouched.
  if ! (cd "$build" && "./fuzz/$target" -runs="$runs" -max_len=65536 -rss_limit_mb=2048 \
        -timeout=10 -seed="${ORVO_FUZZ_SEED:-1}" "${options[@]}" "$work" "$corpus" 2>&1 | tail -n 5); then
    echo "fuzz: $target FAILED" >&2
    status=1
  fi
done < "$build/fuzzers.txt"
exit $status
