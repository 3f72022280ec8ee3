#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UBSan in
# build-test/, runs every test, then runs each fuzzer briefly (clang build in
# build-fuzz/). Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"
./tools/deps.sh

jobs=$(nproc)
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DAIRLOCK_SANITIZE=ON -DAIRLOCK_BENCH=OFF
cmake --build build-test -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-test --output-on-failure -j "$jobs" --timeout 300

# Fuzzers: a few seeded seconds each, so a crash in a reader fails the run.
if [ -f tests/fuzz/CMakeLists.txt ] && grep -q airlock_fuzzer\( tests/fuzz/CMakeLists.txt; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DAIRLOCK_FUZZ=ON
  cmake --build build-fuzz -j "$jobs"
  for f in build-fuzz/bin/fuzz_*; do
    [ -x "$f" ] || continue
    echo "fuzzing $(basename "$f")"
    # A fuzzer named fuzz_AREA_... starts from tests/AREA/corpus when there
    # is one; what it finds goes to build-fuzz/corpus, never into the tree.
    seeds=()
    area=$(basename "$f" | cut -d_ -f2)
    if [ -d "tests/$area/corpus" ]; then
      mkdir -p "build-fuzz/corpus/$(basename "$f")"
      seeds=("build-fuzz/corpus/$(basename "$f")" "tests/$area/corpus")
    fi
    "$f" -seed=1 -max_total_time="${FUZZ_SECONDS:-5}" -rss_limit_mb=2048 "${seeds[@]}" > "build-fuzz/$(basename "$f").log" 2>&1 \
      || { tail -40 "build-fuzz/$(basename "$f").log"; exit 1; }
  done
fi
echo "all tests passed"
