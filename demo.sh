#!/usr/bin/env bash
# Builds everything, then the main job on a small demo: packs a folder into
# a self-extracting DOS file, lists, tests and extracts it with the native
# extractor, and compares what came out with what went in.
#   ./demo.sh              build here and use the programs of the build
#   ./demo.sh --installed  use the installed zuv and zedevu (found on PATH)
set -euo pipefail
cd "$(dirname "$0")"

if [ "${1:-}" = --installed ]; then
    zuv=$(command -v zuv) && zedevu=$(command -v zedevu) || {
        echo "demo: zuv and zedevu are not installed" >&2
        exit 1
    }
    demo=$PWD/build/demo-installed
else
    . scripts/packages.sh
    ensure_packages "${ZEDEVU_BUILD_PACKAGES[@]}"
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    ninja -C build
    zuv=$PWD/build/zuv zedevu=$PWD/build/zedevu demo=$PWD/build/demo
fi

rm -rf "$demo" && mkdir -p "$demo/IN/DOCS" "$demo/OUT"
cp README.md "$demo/IN/README.TXT"
cp src/control/run_driver.cpp "$demo/IN/DOCS/DRIVER.CPP"
head -c 100000 /dev/urandom > "$demo/IN/DOCS/NOISE.BIN"
seq 1 5000 > "$demo/IN/NUMBERS.TXT"

echo
echo "== zuv: packing $demo/IN into $demo/SETUP.EXE"
(cd "$demo/IN" && "$zuv" --upper --comment "ZEDEVU demo" ../SETUP.EXE README.TXT NUMBERS.TXT DOCS)
ls -l "$demo/SETUP.EXE"

echo
echo "== zedevu SETUP.EXE -v (verbose listing)"
(cd "$demo" && "$zedevu" SETUP.EXE -v)

echo
echo "== zedevu SETUP.EXE -t (test every member)"
(cd "$demo" && "$zedevu" SETUP.EXE -t)

echo
echo "== zedevu SETUP.EXE -x -y OUT\\ (extract with paths)"
(cd "$demo" && "$zedevu" SETUP.EXE -x -y 'OUT\')

echo
if diff -r "$demo/IN" "$demo/OUT" >/dev/null; then
    echo "demo: the extracted files are identical to the packed ones ($zuv, $zedevu)"
else
    echo "demo: the extracted files differ" >&2
    exit 1
fi
if [ -f build/ZEDEVU.EXE ] && [ "${1:-}" != --installed ]; then
    echo "demo: the DOS stub is build/ZEDEVU.EXE ($(stat -c %s build/ZEDEVU.EXE) bytes); $demo/SETUP.EXE runs under DOS or DOSBox as well"
fi
