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
