#!/usr/bin/env bash
# The project's test command. Installs the packages it needs when they are
# missing, builds everything and runs each stage, then prints one summary:
#   release   the unit, end-to-end and DOSBox tests of the Release build
#   web       the page built to WebAssembly and tested in headless chromium
#             on archives the release build's zuv packs
#   sanitize  the native tests (no DOS build, so no DOSBox tests) under
#             AddressSanitizer and UndefinedBehaviorSanitizer, halting on
#             the first report
#   dos-limits  the same again, with the DOS build's limits natively (its
#             plain decoding loop, table CRC and small buffers)
#   fuzz      each fuzz target for a fixed number of inputs, from its seeds
#             alone
#   install   cmake --install into build/install-root, the installed man
#             pages, and the demo's round trip with the installed programs
#   package   with --package (CI): the Debian package built from a clean
#             copy of the tree, lintian, dpkg -i, the same checks, the
#             binfmt registration, and dpkg --purge
#
#   ./run_tests.sh [--package]
# A machine that cannot run the DOS tests, the browser tests or the fuzz
# targets fails, unless ZEDEVU_SKIP_DOS=1, ZEDEVU_SKIP_WEB=1 or
# ZEDEVU_SKIP_FUZZ=1 leaves them out (the summary says so).
# ZEDEVU_FUZZ_RUNS sets the inputs per fuzz target (default 20000).
set -uo pipefail
cd "$(dirname "$0")"
jobs=$(nproc)
with_package=0
[ "${1:-}" = --package ] && with_package=1
skip_dos=${ZEDEVU_SKIP_DOS:-0}
skip_fuzz=${ZEDEVU_SKIP_FUZZ:-0}
skip_web=${ZEDEVU_SKIP_WEB:-0}

. scripts/packages.sh
needed=("${ZEDEVU_BUILD_PACKAGES[@]}" "${ZEDEVU_BENCH_PACKAGES[@]}")
[ "$skip_dos" = 1 ] || needed+=("${ZEDEVU_DOS_PACKAGES[@]}")
[ "$skip_fuzz" = 1 ] || needed+=("${ZEDEVU_FUZZ_PACKAGES[@]}")
[ "$skip_web" = 1 ] || needed+=("${ZEDEVU_WEB_BUILD_PACKAGES[@]}" "${ZEDEVU_WEB_TEST_PACKAGES[@]}")
[ "$with_package" = 1 ] && needed+=("${ZEDEVU_DEB_PACKAGES[@]}")
ensure_packages "${needed[@]}" || exit 1

summary=()
notes=()
total_passed=0
total_failed=0
# record STAGE PASSED FAILED
record() {
    summary+=("$1: $2 passed, $3 failed")
    total_passed=$((total_passed + $2))
    total_failed=$((total_failed + $3))
}

# ctest_stage STAGE BUILD_DIR [CTEST_ARGUMENT...]: runs the tests of a built
# tree and records ctest's own count.
ctest_stage() {
    local stage=$1 dir=$2 log counts
    shift 2
    log=$dir/ctest.log
    (cd "$dir" && ASAN_OPTIONS=halt_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
        ctest --output-on-failure -j "$jobs" "$@") 2>&1 | tee "$log"
    counts=$(sed -n 's/.*tests passed, \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\).*/\1 \2/p' "$log")
    if [ -z "$counts" ]; then
        record "$stage" 0 1
        notes+=("$stage: ctest ran no test")
    else
        set -- $counts
        record "$stage" $(($2 - $1)) "$1"
    fi
}

echo "== release: build and tests"
if cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null && ninja -C build; then
    dos_registered=$(ctest --test-dir build -N -R '^dos_tests$' | grep -c '^ *Test *#')
    if [ "$skip_dos" = 1 ]; then
        ctest_stage release build -E '^dos_tests$'
        notes+=("DOS tests not run: ZEDEVU_SKIP_DOS=1")
    else
        ctest_stage release build
        if [ "$dos_registered" = 0 ]; then
            record dos 0 1
            notes+=("DOS tests cannot run: dosbox not found (ZEDEVU_SKIP_DOS=1 leaves them out)")
        fi
    fi
else
    record release 0 1
    notes+=("release: the build failed")
fi

# The browser tests count as Node's test runner counts them; a page that
# cannot be built or a browser that cannot start is a failure.
echo "== web: the page in WebAssembly, tested in headless chromium"
if [ "$skip_web" = 1 ]; then
    notes+=("browser tests not run: ZEDEVU_SKIP_WEB=1")
else
    mkdir -p build-web
    ./tests/web/run.sh build 2>&1 | tee build-web/test.log
    web_status=${PIPESTATUS[0]}
    web_passed=$(sed -n 's/^# pass \([0-9]*\)$/\1/p' build-web/test.log | tail -1)
    web_failed=$(sed -n 's/^# fail \([0-9]*\)$/\1/p' build-web/test.log | tail -1)
    if [ -z "$web_passed" ]; then
        record web 0 1
        notes+=("browser tests cannot run: see build-web/test.log (ZEDEVU_SKIP_WEB=1 leaves them out)")
    else
        [ "$web_status" = 0 ] || [ "$web_failed" != 0 ] || web_failed=1
        record web "$web_passed" "$web_failed"
    fi
fi

echo "== sanitize: build and tests under ASan and UBSan"
if cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZEDEVU_SANITIZE=ON -DZEDEVU_DOS=OFF >/dev/null &&
    ninja -C build-sanitize; then
    ctest_stage sanitize build-sanitize
else
    record sanitize 0 1
    notes+=("sanitize: the build failed")
fi

echo "== dos-limits: build and tests with the DOS build's limits, under ASan and UBSan"
if cmake -S . -B build-dos-limits -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZEDEVU_SANITIZE=ON -DZEDEVU_DOS=OFF \
    -DZEDEVU_DOS_LIMITS=ON >/dev/null && ninja -C build-dos-limits; then
    ctest_stage dos-limits build-dos-limits
else
    record dos-limits 0 1
    notes+=("dos-limits: the build failed")
fi

# The fuzz targets (clang's libFuzzer), each for a fixed number of inputs
# from a fixed seed.
echo "== fuzz"
if [ "$skip_fuzz" = 1 ]; then
    notes+=("fuzz targets not run: ZEDEVU_SKIP_FUZZ=1")
elif ! command -v clang++ >/dev/null; then
    record fuzz 0 1
    notes+=("fuzz targets cannot run: clang++ not found (ZEDEVU_SKIP_FUZZ=1 leaves them out)")
else
    mkdir -p build-fuzz
    ./fuzz/run_fuzz.sh build/zuv "${ZEDEVU_FUZZ_RUNS:-20000}" 2>&1 | tee build-fuzz/run.log
    fuzz_status=${PIPESTATUS[0]}
    record fuzz "$(grep -c '^Done' build-fuzz/run.log)" $((fuzz_status != 0))
fi

# install_stage STAGE ARGUMENT...: scripts/install_test.sh and its count.
install_stage() {
    local stage=$1 log
    shift
    log=$(mktemp)
    ./scripts/install_test.sh "$@" 2>&1 | tee "$log"
    record "$stage" "$(grep -c '^install: ok' "$log")" "$(grep -c '^install: FAILED' "$log")"
    rm -f "$log"
}

echo "== install: cmake --install, and the installed programs"
install_stage install cmake build

if [ "$with_package" = 1 ]; then
    echo "== package: the Debian package"
    install_stage package deb
fi

echo
echo "== summary"
printf '%s\n' "${summary[@]}" "${notes[@]}"
echo "total: $total_passed passed, $total_failed failed"
[ "$total_failed" = 0 ]
