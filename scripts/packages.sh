# The Debian packages that the project's scripts need, and the one function
# that installs those missing. Sourced by run_tests.sh and demo.sh (and so by
# CI), so that a fresh machine needs nothing done by hand.

# To build the programs and the tests; libdeflate's CRC-32 serves the
# native programs, and the tests read zuv's JSON with nlohmann's parser.
ZEDEVU_BUILD_PACKAGES=(cmake ninja-build g++ libgtest-dev libdeflate-dev nlohmann-json3-dev)
# The benchmarks' peers, which the build compiles too.
ZEDEVU_BENCH_PACKAGES=(zlib1g-dev libdeflate-dev)
# The DOS tests run the stub under DOSBox; the fuzz targets need clang's
# libFuzzer.
ZEDEVU_DOS_PACKAGES=(dosbox)
ZEDEVU_FUZZ_PACKAGES=(clang)
# The page in the browser: Debian's emscripten builds the engine to
# WebAssembly (its optimizer needs node-acorn), python3 puts the page
# together; the browser tests drive Debian's chromium from Node.js, whose
# npm installs the one package they use (puppeteer-core, pinned in
# tests/web/package-lock.json), and check downloaded zips with Python's
# zipfile.
ZEDEVU_WEB_BUILD_PACKAGES=(emscripten node-acorn nodejs g++ cmake ninja-build python3)
ZEDEVU_WEB_TEST_PACKAGES=(chromium nodejs python3)
# To build the Debian package, check it and try its binfmt registration.
ZEDEVU_DEB_PACKAGES=(dpkg-dev debhelper fakeroot lintian binfmt-support man-db)

# ensure_packages PACKAGE...: installs with apt-get those not installed.
ensure_packages() {
    local missing=() package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
            missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ] || ! command -v apt-get >/dev/null; then
        echo "missing packages: ${missing[*]}" >&2
        echo "install them as root: apt-get install ${missing[*]}" >&2
        return 1
    fi
    echo "installing: ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
}

# ensure_npm: npm comes with some builds of nodejs and is Debian's npm
# package beside Debian's own; installed only where no npm runs.
ensure_npm() {
    command -v npm >/dev/null && return 0
    ensure_packages npm
}
