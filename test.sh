#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UBSan in
# build-test/ (the bench programs too, compiled but not run), runs every test,
# then runs each fuzzer briefly from its seed corpus (clang build in
# build-fuzz/). Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"
./tools/deps.sh

jobs=$(nproc)
# The bench programs are built too (not run), so they cannot rot unseen.
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DAIRLOCK_SANITIZE=ON -DAIRLOCK_BENCH=ON
cmake --build build-test -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-test --output-on-failure --no-tests=error -j "$jobs" --timeout 300

# Fuzzers: a few seeded seconds each, so a crash in a reader fails the run.
# Each starts from a seed corpus of real inputs (make_fuzz_seeds) in a fresh
# working corpus; a crash file goes to build-fuzz/crashes/<fuzzer>/.
if [ -f tests/fuzz/CMakeLists.txt ] && grep -q airlock_fuzzer\( tests/fuzz/CMakeLists.txt; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DAIRLOCK_FUZZ=ON
  cmake --build build-fuzz -j "$jobs"
  build-fuzz/bin/make_fuzz_seeds build-fuzz/seeds .
  for f in build-fuzz/bin/fuzz_*; do
    [ -x "$f" ] || continue
    name=$(basename "$f")
    seeds="build-fuzz/seeds/${name#fuzz_}"
    [ -d "$seeds" ] || { echo "no seed corpus for $name"; exit 1; }
    rm -rf "build-fuzz/corpus/$name"
    mkdir -p "build-fuzz/corpus/$name" "build-fuzz/crashes/$name"
    echo "fuzzing $name"
    "$f" -seed=1 -max_total_time="${FUZZ_SECONDS:-5}" -rss_limit_mb=2048 \
      -artifact_prefix="build-fuzz/crashes/$name/" "build-fuzz/corpus/$name" "$seeds" > "build-fuzz/$name.log" 2>&1 \
      || { tail -40 "build-fuzz/$name.log"; exit 1; }
  done
fi
echo "all tests passed"
