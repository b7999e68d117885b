#!/usr/bin/env bash
# Rebuilds the reference corpus of the benchmarks byte for byte from the
# pinned Debian packages of bench/corpus/packages.txt:
#   text16.bin    16 MiB  C and C++ headers and sources, man pages
#   bin16.bin     16 MiB  ELF executables and shared libraries
#   incomp16.bin  16 MiB  data compressed already (.jar, .png, .gz ...)
#   mix64.bin     64 MiB  the three kinds mixed
# Each file is the concatenation of the pieces that bench/corpus/manifest.tsv
# lists (a package file, gunzipped where the row says so, cut to a length);
# every piece and every result is checked against its SHA-256.
#
#   bench/rebuild_corpus.sh [OUTDIR [WORKDIR]]
# OUTDIR defaults to build/corpus; WORKDIR (the downloaded and unpacked
# packages, kept for the next run) to build/corpus-work. Needs apt-get's
# package lists (apt-get update) but not root: packages are only
# downloaded and unpacked, never installed.
set -euo pipefail
. "$(dirname "$0")/help.sh"
here=$(cd "$(dirname "$0")" && pwd)
data=$here/corpus
out=$(realpath -m "${1:-$here/../build/corpus}")
work=$(realpath -m "${2:-$here/../build/corpus-work}")
mkdir -p "$out" "$work/debs" "$work/root"

echo "== downloading the pinned packages into $work/debs"
(
    cd "$work/debs"
    missing=()
    while IFS= read -r pinned; do
        name=${pinned%%=*} version=${pinned#*=}
        # dpkg leaves the epoch out of file names and writes it as %3a.
        compgen -G "${name}_${version#*:}_*.deb" >/dev/null || missing+=("$pinned")
    done < "$data/packages.txt"
    [ ${#missing[@]} -eq 0 ] || apt-get download -q "${missing[@]}"
)
if [ ! -f "$work/root/.unpacked" ]; then
    for deb in "$work"/debs/*.deb; do dpkg-deb -x "$deb" "$work/root"; done
    touch "$work/root/.unpacked"
fi

echo "== cutting the corpus files into $out"
piece=$work/piece
rm -f "$out"/*.bin
pieces=0
while IFS=$'\t' read -r corpus _ _ package version transform path bytes_used _ sha256 _; do
    [[ $corpus == \#* ]] && continue
    source=$work/root$path
    if [ "$transform" = gunzip ]; then
        gzip -dc "$source" > "$piece"
        source=$piece
    fi
    if [ "$(sha256sum < "$source")" != "$sha256  -" ]; then
        echo "rebuild_corpus: $path of $package $version is not the pinned content" >&2
        exit 1
    fi
    head -c "$bytes_used" "$source" >> "$out/$corpus.bin"
    pieces=$((pieces + 1))
done < "$data/manifest.tsv"
rm -f "$piece"

(cd "$out" && sha256sum --check --quiet "$data/SHA256SUMS")
echo "rebuild_corpus: $pieces pieces; $(cd "$out" && ls -- *.bin | tr '\n' ' ')in $out, all as pinned"
