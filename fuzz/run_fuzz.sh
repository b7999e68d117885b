#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each one for a fixed number of
# inputs from a fixed seed, so that a run is repeatable and bounded:
#   fuzz/run_fuzz.sh ZUV [RUNS]
# ZUV is the built packer; it makes the starting inputs of the archive
# target (stored, compressed, garbled, sealed and text members, a
# directory, a default-switch line). Each run starts afresh, from the seeds
# alone: the corpus and the findings of an earlier run are removed first.
# A failing input of this run is left in build-fuzz/found, named after its
# target, and reported; every target runs, and the script fails at the end
# when any of them found one.
set -euo pipefail
cd "$(dirname "$0")/.."
zuv=$(realpath "$1")
runs=${2:-20000}
build=$PWD/build-fuzz  # absolute: the targets change their working directory

cmake -S fuzz -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null
ninja -C "$build"

seeds="$build/seeds"
rm -rf "$seeds" "$build/work" "$build/corpus" "$build/found" && mkdir -p "$seeds/archive" "$seeds/decoder" "$build/work/in/SUB" "$build/found"
"$build/decoder_seeds" "$seeds/decoder"
(
  cd "$build/work/in"
  printf 'line one\nline two\n' > README.TXT
  head -c 3000 /dev/zero | tr '\0' 'a' > SUB/RUNS.BIN
  seq 1 400 > SUB/NUMBERS.TXT
  z() { "$zuv" --date "1996-07-05 17:22:24" "$@"; }
  out="$seeds/archive"
  z --method 0 "$out/stored.exe" README.TXT
  z "$out/compressed.exe" README.TXT SUB
  z --method 3 --password KEY "$out/garbled.exe" SUB/NUMBERS.TXT
  z --seal "Fuzz seal" --text-ext .TXT "$out/sealed.exe" README.TXT SUB
  z --comment '))-y -i OUT\' --member-comment README.TXT=note "$out/switches.exe" README.TXT
  # A bare archive as well: a small input mutates faster.
  z --archive-only "$out/bare.zuv" README.TXT SUB
)

for target in fuzz_archive fuzz_archive_dos_limits fuzz_decoder fuzz_command_line; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  inputs=("$corpus")
  case $target in
    fuzz_archive*) inputs+=("$seeds/archive") ;;
    fuzz_decoder) inputs+=("$seeds/decoder") ;;
  esac
  echo "== $target: $runs inputs"
  (cd "$build/work" && "$build/$target" -runs="$runs" -seed=1 -max_len=32768 -timeout=10 \
     -artifact_prefix="$build/found/$target-" "${inputs[@]}" 2>&1 | grep -E "^Done|ERROR|SUMMARY" || true)
done

findings=$(find "$build/found" -type f | sort)
if [ -n "$findings" ]; then
  echo "fuzz: failing inputs found in this run:" >&2
  printf '  %s\n' $findings >&2
  exit 1
fi
