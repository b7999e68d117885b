#!/usr/bin/env bash
# Builds everything and runs all the tests twice: as released, and again
# under AddressSanitizer and UndefinedBehaviorSanitizer (halting on the
# first report); then the fuzz targets for a bounded run.
set -euo pipefail
cd "$(dirname "$0")"
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C build
(cd build && ctest --output-on-failure -j "$jobs")

cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZEDEVU_SANITIZE=ON -DZEDEVU_DOS=OFF >/dev/null
ninja -C build-sanitize
(cd build-sanitize &&
  ASAN_OPTIONS=halt_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --output-on-failure -j "$jobs")

# The fuzz targets (clang's libFuzzer), each for a fixed number of inputs
# from a fixed seed.
if command -v clang++ >/dev/null; then
  ./fuzz/run_fuzz.sh build/zuv 20000
else
  echo "clang++ not installed: fuzz targets not run" >&2
fi
